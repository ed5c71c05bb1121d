// The run report as a reader meets it: opened in headless Chromium, it says
// nothing in the console, and stepping forward shows another picture.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "apps/topology/layout.h"
#include "apps/topology/topology.h"
#include "drawing/render.h"
#include "host/drawing_file.h"
#include "report/run_report.h"
#include "tests/drawing_run.h"
#include "tests/headless_page.h"
#include "sim/scenario.h"
#include "stp/path_cost.h"

namespace reporttest {
namespace {

const std::filesystem::path kExamples = std::filesystem::path(__FILE__).parent_path() / ".." / ".." / "examples";

using headless::Load;
using headless::PageLoad;

std::string Attribute(const std::string& dom, const std::string& name) {
  const std::regex re(name + "=\"([^\"]*)\"");
  std::smatch m;
  return std::regex_search(dom, m, re) ? std::string(m[1]) : "<none>";
}

// Appended to a copy of the report: steps with the keys a reader presses,
// zooms the timeline, and writes into the body what the network showed at
// each point: the step, the root labels of the bridges marked root, how
// many links are drawn blocked and how many alternate ports' bars show.
constexpr const char* kProbe = R"js(<script>
(function () {
  function key(k) { document.dispatchEvent(new KeyboardEvent('keydown', { key: k, bubbles: true })); }
  function marks() {
    var roots = Array.prototype.map.call(document.querySelectorAll('#network g.bridge.root'), function (g) {
      return Array.prototype.filter.call(g.querySelectorAll('text[id]'), function (t) {
        return /, 0$/.test(t.textContent);
      }).map(function (t) { return t.textContent; }).join('/');
    }).join(' ');
    var blocked = document.querySelectorAll('#network line.link.blocked').length;
    var bars = document.querySelectorAll('#network use[href="#mk25"]:not([display])').length;
    return document.body.dataset.step + '|' + roots + '|' + blocked + '|' + bars;
  }
  var timeline = document.getElementById('timeline');
  function span() { return timeline.dataset.lo + ' ' + timeline.dataset.hi; }
  var out = { open: marks() };
  key('Home');
  out.home = marks();
  key('ArrowRight');
  out.right = marks();
  out.where = document.getElementById('where').textContent;
  key('End');
  out.end = marks();
  out.whole = span();
  key('+');
  out.zoomed = span();
  var cursor = Number(document.getElementById('cursor').getAttribute('x1'));
  out.cursorInside = cursor >= Number(timeline.dataset.label) &&
                     cursor <= Number(timeline.dataset.label) + Number(timeline.dataset.chart);
  key('0');
  out.again = span();
  document.getElementById('scale-time').click();
  out.timeScale = timeline.dataset.mode + ' ' + span();
  document.body.setAttribute('data-probe', JSON.stringify(out).replace(/"/g, "'"));
})();
</script>
)js";

// The report of the worked example, built once: it pictures every step.
class ReportTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string error;
    if (!run.Open(kExamples / "worked_example.json", trace, error)) {
      openError = error;
      return;
    }
    figures = run.Calculate();
    html = run.Report(figures, "worked example");
    SetDefaultPathCost(kInitialDefaultPathCost);
  }
  void SetUp() override {
    ASSERT_EQ(openError, "");
    std::filesystem::create_directories(work);
  }
  void TearDown() override { std::filesystem::remove_all(work); }

  std::filesystem::path Write(const std::string& name, const std::string& text) const {
    const auto path = work / name;
    std::ofstream(path) << text;
    return path;
  }

  static inline fixture::DrawingRun run;
  static inline std::ostringstream trace;
  static inline report::RunFigures figures;
  static inline std::string html, openError;
  std::filesystem::path work = std::filesystem::temp_directory_path() / ("rstpsim_report_" + std::to_string(::getpid()));
};

TEST_F(ReportTest, HoldsEveryStepAndTheRunsFiguresAndNeedsNoNetwork) {
  const int steps = run.StepCount();
  ASSERT_GT(steps, 2);
  // The network drawn once; each step its time and changes as data.
  std::regex step(R"re("t":(\d+))re");
  int count = 0;
  const std::size_t data = html.find("id=\"report-data\">");
  ASSERT_NE(data, std::string::npos);
  const std::string json = html.substr(data, html.find("</script>", data) - data);
  for (std::sregex_iterator it(json.begin(), json.end(), step), end; it != end; ++it) {
    ++count;
    EXPECT_EQ(std::stoi((*it)[1]), run.scenario().StepTime(count)) << "step " << count;
  }
  EXPECT_EQ(count, steps);
  EXPECT_EQ(html.find("<svg id=\"network\""), html.rfind("<svg id=\"network\""));
  EXPECT_NE(html.find("<b id=\"steps\">" + std::to_string(steps) + "</b>"), std::string::npos);
  EXPECT_GT(figures.bpdusSent, 0);
  EXPECT_NE(html.find("<b id=\"bpdus\">" + std::to_string(figures.bpdusSent) + "</b>"), std::string::npos);
  EXPECT_EQ(figures.result.outcome, CalcOutcome::Settled);
  EXPECT_NE(html.find("<b id=\"settle\">" + drawing::TimeText(figures.result.timeMs) + " s</b>"), std::string::npos);
  // 111's two designated ports and 222's root port begin forwarding; the
  // alternate never does.
  EXPECT_NE(html.find("<b id=\"topology-changes\">3</b>"), std::string::npos);
  // One timeline row per listed port: both ports of both bridges.
  std::regex label(R"re(class="port">([^<]*)<)re");
  std::vector<std::string> rows;
  for (std::sregex_iterator it(html.begin(), html.end(), label), end; it != end; ++it) rows.push_back((*it)[1]);
  EXPECT_EQ(rows, (std::vector<std::string>{"111.01", "111.02", "222.01", "222.02"}));
  // The last span of each row: 111's ports forward as designated ports (blue,
  // full height), 222.01 forwards as root port (green), 222.02 discards as
  // an alternate (orange, a thin band).
  std::regex span(R"re(<rect x="[^"]*" y="[^"]*" width="[^"]*" height="([^"]*)" fill="(#[0-9a-f]{6})"[^>]*><title>([^:]*):)re");
  std::map<std::string, std::pair<std::string, std::string>> last;
  for (std::sregex_iterator it(html.begin(), html.end(), span), end; it != end; ++it)
    last[(*it)[3]] = {(*it)[2], (*it)[1]};
  EXPECT_EQ(last["111.01"], std::make_pair(std::string("#1f5fbf"), std::string("14")));
  EXPECT_EQ(last["111.02"], std::make_pair(std::string("#1f5fbf"), std::string("14")));
  EXPECT_EQ(last["222.01"], std::make_pair(std::string("#1a8a2e"), std::string("14")));
  EXPECT_EQ(last["222.02"], std::make_pair(std::string("#e07000"), std::string("3")));
  // Everything it shows is inside the file.
  EXPECT_FALSE(std::regex_search(html, std::regex(R"re((src|href)="(?!data:|#))re")));
  EXPECT_EQ(html.find("://"), std::string::npos) << "no address of anything outside";
}

// The worked example in Chromium, driven by its keys: it opens at its last
// step (it has no findings); at step 1 both bridges believe themselves
// root and no link is blocked; at the end 111 is the root and the link to
// 222's alternate port is blocked, its bar at that end.
TEST_F(ReportTest, StepsWithTheKeysAndShowsTheRootAndTheBlockedLink) {
  std::string error;
  ASSERT_TRUE(report::WriteReport(html, work / "out", error)) << error;
  std::ifstream in(work / "out" / "index.html");
  std::stringstream written;
  written << in.rdbuf();
  ASSERT_EQ(written.str(), html);

  std::string probed = html;
  probed.insert(probed.rfind("</body>"), kProbe);
  const PageLoad load = Load(Write("probed.html", probed), work);
  ASSERT_EQ(load.status, 0);
  EXPECT_EQ(load.console, "") << "the console said something";
  const std::string probe = Attribute(load.dom, "data-probe");
  const std::string last = std::to_string(run.StepCount());
  auto field = [&probe](const std::string& name) {
    std::smatch m;
    return std::regex_search(probe, m, std::regex("'" + name + "':('[^']*'|[a-z]+)")) ? std::string(m[1]) : "<none>";
  };
  EXPECT_EQ(field("open"), "'" + last + "|111, 0|1|1'") << probe;
  EXPECT_EQ(field("home"), "'1|111, 0 222, 0|0|0'") << probe;
  EXPECT_EQ(field("right").substr(0, 3), "'2|") << probe;
  EXPECT_EQ(field("where").rfind("'Step 2 of " + last + ", time ", 0), 0u) << probe;
  EXPECT_EQ(field("end"), field("open"));
  EXPECT_EQ(field("whole"), "'1 " + std::to_string(run.StepCount() + 1) + "'") << "a step per event, the whole run";
  EXPECT_NE(field("zoomed"), field("whole")) << "+ zooms in";
  EXPECT_EQ(field("cursorInside"), "true") << "zooming keeps the step shown in sight";
  EXPECT_EQ(field("again"), field("whole")) << "0 shows the whole run";
  EXPECT_EQ(field("timeScale").rfind("'time 0 ", 0), 0u) << probe;
  EXPECT_NE(Attribute(load.dom, "data-activity-lines"), "<none>") << "the packed activity list unpacked";
  EXPECT_NE(load.dom.find("<div class=\"line\" data-step=\"1\">"), std::string::npos);

  // A link to a step opens the report there.
  const PageLoad linked = Load(work / "probed.html", work, "#step=3");
  EXPECT_EQ(linked.console, "");
  EXPECT_NE(Attribute(linked.dom, "data-probe").find("'open':'3|"), std::string::npos) << Attribute(linked.dom, "data-probe");

  // The console is really read: a page that fails is caught.
  const PageLoad broken = Load(Write("broken.html", "<html><body><script>noSuchFunction();</script></body></html>"), work);
  EXPECT_NE(broken.console.find("noSuchFunction"), std::string::npos) << broken.console;
}

// The network of a report zoomed as a reader asks: fitted to the window at
// first, wider than it after zooming in (the window scrolling over it), at
// the drawing's own size, and fitted again.
constexpr const char* kZoomProbe = R"js(<script>
(function () {
  function key(k) { document.dispatchEvent(new KeyboardEvent('keydown', { key: k, bubbles: true })); }
  var box = document.getElementById('picture'), svg = document.getElementById('network');
  function seen() {
    return box.dataset.zoom + ' ' + Math.round(svg.getBoundingClientRect().width) + ' ' + box.clientWidth + ' ' +
           (box.scrollWidth > box.clientWidth ? 'scrolls' : 'whole');
  }
  var out = { fitted: seen() };
  key(']');
  out.zoomed = seen();
  document.getElementById('net-in').click();
  out.more = seen();
  key('1');
  out.actual = seen();
  out.natural = String(Math.round(svg.viewBox.baseVal.width));
  document.getElementById('net-fit').click();
  out.again = seen();
  document.body.setAttribute('data-probe', JSON.stringify(out).replace(/"/g, "'"));
})();
</script>
)js";

TEST(ReportZoom, TheNetworkFitsZoomsAndShowsItsOwnSize) {
  const auto work = std::filesystem::temp_directory_path() / ("rstpsim_zoom_" + std::to_string(::getpid()));
  std::filesystem::create_directories(work);
  const auto drawing = work / "grid.json";
  std::string error;
  ASSERT_EQ(host::WriteDrawing(*rstpsim::DrawTopology(rstpsim::MakeGrid(3, 8), "grid"), drawing, error), host::kOk) << error;
  fixture::DrawingRun run;
  std::ostringstream trace;
  ASSERT_TRUE(run.Open(drawing, trace, error)) << error;
  std::string html = run.Report(run.Calculate(), "grid");
  SetDefaultPathCost(kInitialDefaultPathCost);
  html.insert(html.rfind("</body>"), kZoomProbe);
  std::ofstream(work / "zoom.html") << html;
  const PageLoad load = Load(work / "zoom.html", work);
  ASSERT_EQ(load.status, 0);
  EXPECT_EQ(load.console, "") << "the console said something";
  const std::string probe = Attribute(load.dom, "data-probe");
  auto field = [&probe](const std::string& name) {
    std::smatch m;
    return std::regex_search(probe, m, std::regex("'" + name + "':'([^']*)'")) ? std::string(m[1]) : "<none>";
  };
  auto words = [](const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
  };
  const auto fitted = words(field("fitted")), zoomed = words(field("zoomed")), more = words(field("more")),
             actual = words(field("actual")), again = words(field("again"));
  ASSERT_EQ(fitted.size(), 4u) << probe;
  EXPECT_EQ(fitted[0], "fit");
  EXPECT_LE(std::abs(std::stoi(fitted[1]) - std::stoi(fitted[2])), 2) << "fitted to the window: " << probe;
  EXPECT_EQ(fitted[3], "whole");
  ASSERT_EQ(zoomed.size(), 4u) << probe;
  EXPECT_NE(zoomed[0], "fit");
  EXPECT_GT(std::stoi(zoomed[1]), std::stoi(fitted[1])) << probe;
  EXPECT_EQ(zoomed[3], "scrolls");
  ASSERT_EQ(more.size(), 4u) << probe;
  EXPECT_GT(std::stoi(more[1]), std::stoi(zoomed[1])) << "the button zooms on: " << probe;
  ASSERT_EQ(actual.size(), 4u) << probe;
  EXPECT_LE(std::abs(std::stoi(actual[1]) - std::stoi(field("natural"))), 2) << "the drawing's own size: " << probe;
  EXPECT_EQ(again, fitted) << probe;
  std::filesystem::remove_all(work);
}

// A front end that sees only the steps comes to the calculation's own figures.
TEST_F(ReportTest, FiguresFromTheStepsAgreeWithTheCalculation) {
  const report::RunFigures seen = report::FiguresOfSteps(run.scenario(), run.controller().m_backstopSecs, 7);
  EXPECT_EQ(seen.result.outcome, figures.result.outcome);
  EXPECT_EQ(seen.result.timeMs, figures.result.timeMs);
  EXPECT_EQ(seen.result.steps, run.StepCount());
  EXPECT_EQ(seen.bpdusSent, 7);
  EXPECT_EQ(report::FiguresOfSteps(run.scenario(), 10, 0).result.outcome, CalcOutcome::AtBackstop)
      << "a run that went on past its backstop did not settle";
}

TEST_F(ReportTest, AFolderThatCannotBeMadeIsAnError) {
  const auto file = Write("plain-file", "x");
  std::string error;
  EXPECT_FALSE(report::WriteReport(html, file / "report", error));
  EXPECT_NE(error.find("cannot make the folder"), std::string::npos) << error;
}

}  // namespace
}  // namespace reporttest
