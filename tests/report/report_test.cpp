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

#include <unistd.h>

#include <gtest/gtest.h>

#include "drawing/render.h"
#include "report/run_report.h"
#include "tests/drawing_run.h"
#include "sim/scenario.h"
#include "stp/path_cost.h"

namespace reporttest {
namespace {

const std::filesystem::path kExamples = std::filesystem::path(__FILE__).parent_path() / ".." / ".." / "examples";

// chromium on PATH, or the browser RSTPSIM_CHROMIUM names.
std::string Browser() {
  if (const char* given = std::getenv("RSTPSIM_CHROMIUM")) return given;
  for (const char* name : {"chromium", "chromium-browser"}) {
    const std::string command = std::string("command -v ") + name + " >/dev/null 2>&1";
    if (std::system(command.c_str()) == 0) return name;
  }
  return {};
}

struct PageLoad {
  std::string dom;
  std::string console;  // the browser's console lines
  int status = -1;
};

// Loads the page headless and returns the DOM after its scripts ran.
PageLoad Load(const std::filesystem::path& page, const std::filesystem::path& work, const std::string& fragment = {}) {
  const std::string browser = Browser();
  EXPECT_FALSE(browser.empty()) << "no chromium (bash scripts/setup installs it)";
  PageLoad load;
  if (browser.empty()) return load;
  const auto profile = work / "profile", dom = work / "dom.html", log = work / "log.txt";
  std::filesystem::remove_all(profile);
  std::string command = "'" + browser +
                        "' --headless --disable-gpu --disable-quic --no-first-run --disable-background-networking"
                        " --disable-component-update --disable-sync --user-data-dir='" +
                        profile.string() + "'";
  if (::geteuid() == 0) command += " --no-sandbox";  // Chromium will not start as root otherwise
  command += " --enable-logging=stderr --v=0 --virtual-time-budget=2000 --dump-dom 'file://" + page.string() +
             fragment + "' >'" + dom.string() + "' 2>'" + log.string() + "'";
  load.status = std::system(command.c_str());
  std::ifstream d(dom), l(log);
  std::stringstream ds, ls;
  ds << d.rdbuf();
  load.dom = ds.str();
  for (std::string line; std::getline(l, line);)
    if (line.find("CONSOLE") != std::string::npos) load.console += line + "\n";
  return load;
}

std::string Attribute(const std::string& dom, const std::string& name) {
  const std::regex re(name + "=\"([^\"]*)\"");
  std::smatch m;
  return std::regex_search(dom, m, re) ? std::string(m[1]) : "<none>";
}

// Appended to a copy of the report: steps forward once with the page's own
// control and writes what was shown before and after into the body.
constexpr const char* kStepForward = R"js(<script>
(function () {
  function shown() {
    var figures = Array.prototype.filter.call(document.querySelectorAll('figure.step'), function (f) { return !f.hidden; });
    if (figures.length !== 1) return 'shown ' + figures.length;
    var src = figures[0].querySelector('img').src, h = 0;
    for (var i = 0; i < src.length; ++i) h = (h * 31 + src.charCodeAt(i)) | 0;
    return figures[0].dataset.step + ':' + h;
  }
  document.body.setAttribute('data-before', shown());
  document.getElementById('next').click();
  document.body.setAttribute('data-after', shown());
  document.body.setAttribute('data-where', document.getElementById('where').textContent);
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
  std::regex figure(R"re(<figure class="step" data-step="(\d+)")re");
  int count = 0;
  for (std::sregex_iterator it(html.begin(), html.end(), figure), end; it != end; ++it)
    EXPECT_EQ(std::stoi((*it)[1]), ++count);
  EXPECT_EQ(count, steps);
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
  std::regex span(R"re(<rect x="[^"]*" y="[^"]*" width="[^"]*" height="([^"]*)" fill="(#[0-9a-f]{6})"><title>([^:]*):)re");
  std::map<std::string, std::pair<std::string, std::string>> last;
  for (std::sregex_iterator it(html.begin(), html.end(), span), end; it != end; ++it)
    last[(*it)[3]] = {(*it)[2], (*it)[1]};
  EXPECT_EQ(last["111.01"], std::make_pair(std::string("#1f5fbf"), std::string("14")));
  EXPECT_EQ(last["111.02"], std::make_pair(std::string("#1f5fbf"), std::string("14")));
  EXPECT_EQ(last["222.01"], std::make_pair(std::string("#1a8a2e"), std::string("14")));
  EXPECT_EQ(last["222.02"], std::make_pair(std::string("#e07000"), std::string("3")));
  // Everything it shows is inside the file.
  EXPECT_FALSE(std::regex_search(html, std::regex(R"re((src|href)="(?!data:))re")));
  EXPECT_EQ(html.find("http"), std::string::npos);
}

TEST_F(ReportTest, OpensInChromiumWithoutConsoleErrorsAndStepsForward) {
  std::string error;
  ASSERT_TRUE(report::WriteReport(html, work / "out", error)) << error;
  std::ifstream in(work / "out" / "index.html");
  std::stringstream written;
  written << in.rdbuf();
  ASSERT_EQ(written.str(), html);

  std::string probed = html;
  probed.insert(probed.rfind("</body>"), kStepForward);
  const PageLoad load = Load(Write("probed.html", probed), work);
  ASSERT_EQ(load.status, 0);
  EXPECT_EQ(load.console, "") << "the console said something";
  const std::string before = Attribute(load.dom, "data-before"), after = Attribute(load.dom, "data-after");
  EXPECT_EQ(before.substr(0, 2), "1:") << before;
  EXPECT_EQ(after.substr(0, 2), "2:") << after;
  EXPECT_NE(before.substr(2), after.substr(2)) << "step 2 shows another picture";
  EXPECT_EQ(Attribute(load.dom, "data-where").rfind("Step 2 of " + std::to_string(run.StepCount()), 0), 0u);

  // A link to a step opens the report there.
  const PageLoad linked = Load(work / "probed.html", work, "#step=3");
  EXPECT_EQ(linked.console, "");
  EXPECT_EQ(Attribute(linked.dom, "data-before").substr(0, 2), "3:");
  EXPECT_EQ(Attribute(linked.dom, "data-after").substr(0, 2), "4:");

  // The console is really read: a page that fails is caught.
  const PageLoad broken = Load(Write("broken.html", "<html><body><script>noSuchFunction();</script></body></html>"), work);
  EXPECT_NE(broken.console.find("noSuchFunction"), std::string::npos) << broken.console;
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
