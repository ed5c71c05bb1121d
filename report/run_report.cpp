#include "report/run_report.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>
#include <vector>

#include "drawing/render.h"
#include "picture/line_ends.h"
#include "picture/picture.h"
#include "picture/whole_file.h"
#include "sim/activity_log.h"
#include "sim/scenario.h"
#include "sim/world.h"
#include "stp/analysis.h"
#include "stp/bpdu.h"
#include "stp/bridge.h"
#include "stp/port.h"

namespace report {

namespace {

std::string Base64(const std::string& bytes) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    std::uint32_t n = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
    if (i + 1 < bytes.size()) n |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
    if (i + 2 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 2]);
    out += kDigits[(n >> 18) & 63];
    out += kDigits[(n >> 12) & 63];
    out += i + 1 < bytes.size() ? kDigits[(n >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kDigits[n & 63] : '=';
  }
  return out;
}

std::string Seconds(std::int32_t ms) { return drawing::TimeText(ms) + " s"; }

std::string Hex(std::uint32_t rgb) {
  char text[8];
  std::snprintf(text, sizeof text, "#%06x", rgb & 0xFFFFFF);
  return text;
}

// A port's role and state in one step, as the picture's looks tell them.
struct Look {
  int roleKey = 0, state = 0;
  friend bool operator==(const Look&, const Look&) = default;
};

// The colour of a role and the words for a role and state, from the looks
// the pictures use.
std::uint32_t RoleColour(int roleKey) {
  const drawing::ArrowLook look = drawing::NearEndLook(roleKey, 2, false, 2);
  const picture::LineEndLook* l = picture::FindLineEndLook(std::atoi(look.arrow));
  return l ? l->rgb : 0xd01c1c;
}

std::string LookWords(const Look& look) {
  static const char* const kRoles[] = {"unknown role", "disabled", "root port", "designated", "alternate", "backup",
                                       "not powered"};
  static const char* const kStates[] = {"learning", "forwarding", "discarding"};
  const int role = look.roleKey >= 0 && look.roleKey <= 6 ? look.roleKey : 0;
  if (role == 1 || role == 6) return kRoles[role];
  return std::string(kRoles[role]) + ", " + kStates[look.state];
}

// One listed port across the run: its looks from step to step.
struct PortRow {
  std::int32_t bridge = 0, port = 0;
  std::string label;
  std::vector<std::pair<std::int32_t, Look>> spans;  // start time, look
};

std::vector<PortRow> Timeline(const SimScenario& scenario) {
  std::map<std::pair<std::int32_t, int>, PortRow> rows;
  for (const SimWorld* w : scenario.Steps()) {
    for (StpBridge* b = w->bridges->next; b != w->bridges; b = b->next) {
      if (b->listedPortCount <= 0) continue;
      b->ForEachPort([&](StpPort* p) {
        if (!p->listed) return;
        PortRow& row = rows[{b->bridgeNumber, p->portNumber}];
        if (row.label.empty()) {
          row.bridge = b->bridgeNumber;
          row.port = p->portNumber;
          std::ostringstream label;
          WriteLinePrefix(label, *p);
          row.label = label.str();
        }
        const Look look{drawing::RoleKey(*p), drawing::StateIndex(*p)};
        if (row.spans.empty() || !(row.spans.back().second == look)) row.spans.emplace_back(w->Time(), look);
      });
    }
  }
  std::vector<PortRow> out;
  for (auto& [key, row] : rows) out.push_back(std::move(row));
  return out;
}

// Ports not at the edge that began forwarding: each starts a topology change.
std::int64_t TopologyChanges(const SimScenario& scenario) {
  std::int64_t count = 0;
  std::map<std::pair<std::int32_t, int>, bool> forwarding;
  for (const SimWorld* w : scenario.Steps())
    for (StpBridge* b = w->bridges->next; b != w->bridges; b = b->next)
      b->ForEachPort([&](StpPort* p) {
        bool& was = forwarding[{b->bridgeNumber, p->portNumber}];
        if (p->forwarding && !was && !p->operEdge) ++count;
        was = p->forwarding;
      });
  return count;
}

constexpr int kLabelWidth = 64, kChartWidth = 860, kRowHeight = 18;

// Whether a finding is about a row's port: named itself, or its bridge named
// without any of its ports.
bool FindingCovers(const analysis::Finding& f, const PortRow& row) {
  if (std::find(f.ports.begin(), f.ports.end(), analysis::PortName{row.bridge, row.port}) != f.ports.end()) return true;
  if (std::find(f.bridges.begin(), f.bridges.end(), row.bridge) == f.bridges.end()) return false;
  return std::none_of(f.ports.begin(), f.ports.end(), [&](const analysis::PortName& p) { return p.bridge == row.bridge; });
}

void WriteTimeline(std::ostream& os, const std::vector<PortRow>& rows, std::int32_t endMs,
                   const std::vector<std::int32_t>& changes, const std::vector<analysis::Finding>& findings) {
  const double span = std::max(endMs, 1);
  auto x = [&](std::int32_t t) { return kLabelWidth + kChartWidth * (static_cast<double>(t) / span); };
  const int height = static_cast<int>(rows.size()) * kRowHeight + 24;
  os << "<svg id=\"timeline\" width=\"" << kLabelWidth + kChartWidth + 10 << "\" height=\"" << height
     << "\" data-end-ms=\"" << endMs << "\" role=\"img\" aria-label=\"Roles and states of every port over time\">\n";
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const int top = static_cast<int>(r) * kRowHeight;
    os << "<text x=\"0\" y=\"" << top + 13 << "\" class=\"port\">" << picture::EscapeMarkup(rows[r].label) << "</text>\n";
    const auto& spans = rows[r].spans;
    for (std::size_t i = 0; i < spans.size(); ++i) {
      const std::int32_t from = spans[i].first, to = i + 1 < spans.size() ? spans[i + 1].first : endMs;
      const Look& look = spans[i].second;
      // Forwarding fills the row, learning half of it, discarding a thin band.
      const double h = look.state == 1 ? 14 : look.state == 0 ? 8 : 3;
      os << "<rect x=\"" << x(from) << "\" y=\"" << top + 2 + (14 - h) << "\" width=\""
         << std::max(x(to) - x(from), 0.8) << "\" height=\"" << h << "\" fill=\"" << Hex(RoleColour(look.roleKey))
         << "\"><title>" << picture::EscapeMarkup(rows[r].label + ": " + LookWords(look) + " from " + Seconds(from)) << "</title></rect>\n";
      if (i > 0) os << "<line x1=\"" << x(from) << "\" x2=\"" << x(from) << "\" y1=\"" << top << "\" y2=\"" << top + kRowHeight
                    << "\" class=\"tick\"/>\n";
    }
  }
  // Findings over the rows they are about, drawn last so that they show.
  for (std::size_t n = 0; n < findings.size(); ++n) {
    const analysis::Finding& f = findings[n];
    for (std::size_t r = 0; r < rows.size(); ++r) {
      if (!FindingCovers(f, rows[r])) continue;
      const std::int32_t to = std::min(std::max(f.toMs, f.fromMs), endMs);
      os << "<rect class=\"finding\" data-finding=\"" << n + 1 << "\" data-kind=\"" << analysis::FindingKindName(f.kind)
         << "\" x=\"" << x(f.fromMs) << "\" y=\"" << static_cast<int>(r) * kRowHeight << "\" width=\""
         << std::max(x(to) - x(f.fromMs), 2.0) << "\" height=\"" << kRowHeight << "\"><title>"
         << picture::EscapeMarkup(std::to_string(n + 1) + ". " + f.text) << "</title></rect>\n";
    }
  }
  const int bottom = static_cast<int>(rows.size()) * kRowHeight;
  for (std::int32_t t : changes)
    os << "<line x1=\"" << x(t) << "\" x2=\"" << x(t) << "\" y1=\"0\" y2=\"" << bottom
       << "\" class=\"change\"><title>Recorded change at " << Seconds(t) << "</title></line>\n";
  os << "<line id=\"cursor\" x1=\"" << kLabelWidth << "\" x2=\"" << kLabelWidth << "\" y1=\"0\" y2=\"" << bottom
     << "\"/>\n";
  os << "<text x=\"" << kLabelWidth << "\" y=\"" << bottom + 16 << "\" class=\"axis\">0 s</text>\n";
  os << "<text x=\"" << kLabelWidth + kChartWidth << "\" y=\"" << bottom + 16
     << "\" class=\"axis\" text-anchor=\"end\">" << Seconds(endMs) << "</text>\n";
  os << "</svg>\n";
}

constexpr const char* kStyle = R"css(
body { font-family: "DejaVu Sans", sans-serif; margin: 1.5em; color: #222; }
h1 { font-size: 1.4em; margin-bottom: 0.2em; }
h2 { font-size: 1.1em; margin-top: 1.6em; }
.figures { display: flex; gap: 2.5em; margin: 1em 0; }
.figures div { font-size: 0.85em; color: #555; }
.figures b { display: block; font-size: 1.6em; color: #222; }
.controls { display: flex; align-items: center; gap: 0.6em; margin: 0.5em 0; }
.controls input[type=range] { width: 24em; }
#where { font-family: "DejaVu Sans Mono", monospace; }
figure.step { margin: 0; }
figure.step img { max-width: 100%; border: 1px solid #ccc; }
pre { font-family: "DejaVu Sans Mono", monospace; font-size: 12px; background: #f7f7f7; padding: 0.6em; overflow: auto; }
#activity { max-height: 28em; }
#activity .line { white-space: pre; }
#activity .line.current { background: #fff3b0; }
#timeline text.port { font-family: "DejaVu Sans Mono", monospace; font-size: 11px; }
#timeline text.axis { font-size: 11px; fill: #555; }
#timeline line.tick { stroke: #222; stroke-width: 0.6; }
#timeline line.change { stroke: #d01c1c; stroke-width: 1.5; stroke-dasharray: 4 3; }
#timeline #cursor { stroke: #000; stroke-width: 1; }
#timeline rect.finding { fill: #d01c1c; fill-opacity: 0.18; stroke: #d01c1c; stroke-width: 1; }
#findings ol { margin: 0.3em 0; }
#findings .kind { font-family: "DejaVu Sans Mono", monospace; color: #d01c1c; }
)css";

constexpr const char* kScript = R"js(
(function () {
  var steps = Array.prototype.slice.call(document.querySelectorAll('figure.step'));
  var slider = document.getElementById('slider');
  var where = document.getElementById('where');
  var lines = Array.prototype.slice.call(document.querySelectorAll('#activity .line'));
  var activity = document.getElementById('activity');
  var timeline = document.getElementById('timeline');
  var cursor = document.getElementById('cursor');
  var current = 0;
  function show(index) {
    if (steps.length === 0) return;
    current = Math.max(0, Math.min(steps.length - 1, index));
    steps.forEach(function (figure, i) { figure.hidden = i !== current; });
    var figure = steps[current];
    slider.value = String(current + 1);
    where.textContent = 'Step ' + figure.dataset.step + ' of ' + steps.length + ', time ' + figure.dataset.time + ' s';
    var first = null;
    lines.forEach(function (line) {
      var on = line.dataset.step === figure.dataset.step;
      line.classList.toggle('current', on);
      if (on && first === null) first = line;
    });
    if (first !== null) activity.scrollTop = first.offsetTop - activity.offsetTop - 40;
    if (timeline && cursor) {
      var end = Number(timeline.dataset.endMs) || 1;
      var x = LABEL + CHART * Math.min(1, Number(figure.dataset.timeMs) / end);
      cursor.setAttribute('x1', x);
      cursor.setAttribute('x2', x);
    }
  }
  document.getElementById('first').addEventListener('click', function () { show(0); });
  document.getElementById('prev').addEventListener('click', function () { show(current - 1); });
  document.getElementById('next').addEventListener('click', function () { show(current + 1); });
  document.getElementById('last').addEventListener('click', function () { show(steps.length - 1); });
  slider.addEventListener('input', function () { show(Number(slider.value) - 1); });
  document.addEventListener('keydown', function (e) {
    if (e.key === 'ArrowRight') show(current + 1);
    if (e.key === 'ArrowLeft') show(current - 1);
  });
  var asked = /[#&]step=(\d+)/.exec(location.hash);
  show(asked ? Number(asked[1]) - 1 : 0);
})();
)js";

}  // namespace

analysis::Analysis AnalyseRun(const PageView& page, bool settled) { return page.Analyse(settled); }

RunFigures FiguresOfSteps(const SimScenario& scenario, std::int32_t backstopSecs, std::int64_t bpdusSent) {
  RunFigures figures;
  figures.bpdusSent = bpdusSent;
  std::map<std::pair<std::int32_t, int>, Look> looks;
  std::map<std::int32_t, std::int32_t> power;
  std::int32_t lastChange = 0, steps = 0, end = 0;
  for (const SimWorld* w : scenario.Steps()) {
    ++steps;
    end = w->Time();
    for (StpBridge* b = w->bridges->next; b != w->bridges; b = b->next) {
      auto [at, fresh] = power.try_emplace(b->bridgeNumber, b->power);
      if (!fresh && at->second != b->power) lastChange = w->Time();
      at->second = b->power;
      b->ForEachPort([&](StpPort* p) {
        const Look look{p->role, p->forwarding ? 1 : p->learning ? 0 : 2};
        auto [seen, added] = looks.try_emplace({b->bridgeNumber, p->portNumber}, look);
        if (!added && !(seen->second == look)) lastChange = w->Time();
        seen->second = look;
      });
    }
  }
  figures.result.steps = steps;
  const bool settled = end <= backstopSecs * 1000;
  figures.result.outcome = settled ? CalcOutcome::Settled : CalcOutcome::AtBackstop;
  figures.result.timeMs = settled ? lastChange : end;
  return figures;
}

std::string BuildReport(const ReportInput& input, const std::string& title, const ReportOptions& options) {
  const RunFigures& figures = input.figures;
  const SimScenario& scenario = *input.view.scenario();
  const std::int32_t stepCount = scenario.StepCount();
  std::ostringstream os;
  os << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" << picture::EscapeMarkup(title)
     << "</title>\n<style>" << kStyle << "</style>\n</head>\n<body>\n<h1>" << picture::EscapeMarkup(title) << "</h1>\n";

  std::int32_t endMs = 0;
  for (std::int32_t n = 1; n <= stepCount; ++n) endMs = std::max(endMs, scenario.StepTime(n));
  const CalcResult& r = figures.result;
  const std::string settle = r.outcome == CalcOutcome::Settled ? Seconds(r.timeMs)
                                                               : std::string("not settled (") + CalcOutcomeName(r.outcome) +
                                                                     " at " + Seconds(r.timeMs) + ")";
  os << "<section class=\"figures\" id=\"figures\">\n"
     << "<div><b id=\"settle\">" << picture::EscapeMarkup(settle) << "</b>time to settle</div>\n"
     << "<div><b id=\"steps\">" << stepCount << "</b>steps</div>\n"
     << "<div><b id=\"bpdus\">" << figures.bpdusSent << "</b>BPDUs sent</div>\n"
     << "<div><b id=\"topology-changes\">" << TopologyChanges(scenario)
     << "</b>topology changes (a port not at the edge began forwarding)</div>\n</section>\n";

  const analysis::Analysis found = AnalyseRun(input.view, r.outcome == CalcOutcome::Settled);
  os << "<section id=\"findings\">";
  if (found.findings.empty()) {
    os << "<p>Findings: none.</p>";
  } else {
    os << "<p>Findings (" << found.findings.size() << "), marked in red on the timeline:</p>\n<ol>\n";
    for (const analysis::Finding& f : found.findings)
      os << "<li data-kind=\"" << analysis::FindingKindName(f.kind) << "\"><span class=\"kind\">"
         << analysis::FindingKindName(f.kind) << "</span> " << picture::EscapeMarkup(f.text) << "</li>\n";
    os << "</ol>";
  }
  os << "</section>\n";

  os << "<h2>Steps</h2>\n<div class=\"controls\">"
     << "<button id=\"first\" title=\"First step\">First</button>"
     << "<button id=\"prev\" title=\"Step back (left arrow)\">&#x25C0; Back</button>"
     << "<input type=\"range\" id=\"slider\" min=\"1\" max=\"" << std::max(stepCount, 1) << "\" value=\"1\">"
     << "<button id=\"next\" title=\"Step forward (right arrow)\">Forward &#x25B6;</button>"
     << "<button id=\"last\" title=\"Last step\">Last</button>"
     << "<span id=\"where\"></span></div>\n";
  picture::Options pictureOptions;
  pictureOptions.pngDotsPerInch = options.pictureDotsPerInch;
  for (std::int32_t step = 1; step <= stepCount; ++step) {
    input.showStep(step);
    const SimWorld& shown = *scenario.currentWorld;
    std::string png, error;
    os << "<figure class=\"step\" data-step=\"" << step << "\" data-time=\"" << drawing::TimeText(shown.Time())
       << "\" data-time-ms=\"" << shown.Time() << "\"" << (step == 1 ? "" : " hidden") << ">";
    if (picture::RenderPicture(input.page, picture::Format::kPng, png, error, pictureOptions))
      os << "<img alt=\"Step " << step << "\" src=\"data:image/png;base64," << Base64(png) << "\">";
    else
      os << "<p>No picture of this step: " << picture::EscapeMarkup(error) << "</p>";
    os << "</figure>\n";
  }

  std::vector<std::int32_t> changeTimes;
  const CLinePtrArray& changes = input.view.changes();
  for (int i = 0; i < changes.GetSize(); ++i) changeTimes.push_back(changes.GetAt(i)->m_timeMs);
  os << "<h2>Timeline</h2>\n<p>One row per port: its colour is the role, the height the state (full forwarding, "
        "half learning, a thin band discarding); dashed red lines are recorded changes; red bands are findings.</p>\n";
  WriteTimeline(os, Timeline(scenario), endMs, changeTimes, found.findings);

  os << "<h2>Change list</h2>\n<pre id=\"changes\">";
  std::string changeText;
  if (const auto& shape = input.view.markers().m_changeListShape) (void)shape->GetText(changeText);
  os << picture::EscapeMarkup(changeText) << (changes.GetSize() == 0 ? "(no recorded changes)" : "") << "</pre>\n";

  os << "<h2>Activity list</h2>\n<pre id=\"activity\">";
  std::ostringstream header;
  WriteColumnHeader(header, *scenario.head);
  os << picture::EscapeMarkup(header.str()) << "\n";
  for (const CDisplayLine& line : scenario.lines) {
    std::ostringstream text;
    FormatLine(text, line);
    os << "<div class=\"line\" data-step=\"" << line.step << "\">" << picture::EscapeMarkup(text.str()) << "</div>";
  }
  os << "</pre>\n";

  std::string script = kScript;
  const auto put = [&script](const char* name, int value) {
    for (std::size_t at; (at = script.find(name)) != std::string::npos;)
      script.replace(at, std::strlen(name), std::to_string(value));
  };
  put("LABEL", kLabelWidth);
  put("CHART", kChartWidth);
  os << "<script>" << script << "</script>\n</body>\n</html>\n";
  return os.str();
}

bool WriteReport(const std::string& html, const std::filesystem::path& dir, std::string& error) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  const std::filesystem::path path = dir / "index.html";
  if (ec) {
    error = dir.string() + ": cannot make the folder: " + ec.message();
    return false;
  }
  return picture::WriteWholeFile(path, html, error);
}

}  // namespace report
