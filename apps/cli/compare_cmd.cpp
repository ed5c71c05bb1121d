#include "apps/cli/compare_cmd.h"

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <vector>

#include <nlohmann/json.hpp>

#include "addon/page_view.h"
#include "apps/cli/analysis_cmd.h"
#include "apps/cli/cli_io.h"
#include "apps/cli/protocol_option.h"
#include "apps/cli/session.h"
#include "addon/change_list.h"
#include "files/atomic_file.h"
#include "picture/picture.h"
#include "report/run_report.h"
#include "sim/scenario.h"
#include "sim/world.h"
#include "stp/analysis.h"
#include "stp/bpdu_listener.h"
#include "stp/bridge.h"
#include "stp/port.h"
#include "vocabulary/names.h"

// The report's own style, built into it.
std::string_view ReportAsset(std::string_view name);

namespace rstpsim {

namespace {

// A folder of its own for the results files the two runs write, gone with it.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::string name = (std::filesystem::temp_directory_path() / "rstpsim-compare-XXXXXX").string();
    if (!::mkdtemp(name.data())) throw CliFailure{kExitFailed, "no temporary folder for the results files"};
    path_ = name;
  }
  ~ScratchFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// One port's role and state at a step.
struct PortState {
  analysis::PortName port;
  std::int32_t role = 0;
  bool learning = false;
  bool forwarding = false;
  friend bool operator==(const PortState&, const PortState&) = default;
};

std::vector<PortState> StatesOf(const SimWorld& w) {
  std::vector<PortState> out;
  for (StpBridge* b : MembersOf(w.bridges))
    b->ForEachPort([&](StpPort* p) {
      out.push_back({{b->bridgeNumber, p->portNumber}, p->role, p->learning, p->forwarding});
    });
  return out;
}

std::string StateText(const PortState& s) {
  std::string role = PortRoleName(s.role);
  if (role.size() > 4 && role.compare(role.size() - 4, 4, "Port") == 0) role.resize(role.size() - 4);
  return role + " " + (s.forwarding ? "forwarding" : s.learning ? "learning" : "discarding");
}

// What one calculation of the page under a revision showed, kept after its
// session is gone (the add-on serves one session at a time).
struct Revision {
  std::string protocol;  // as run --json names it
  std::string pageName;
  analysis::Analysis found;
  std::vector<std::int32_t> changeTimes;  // the recorded changes', ascending
  std::vector<std::int32_t> outages;      // by recorded change
  std::vector<std::int32_t> stepTimes;    // by step, from step 1
  std::vector<std::vector<PortState>> steps;
};

// How long after each recorded change the last role or state change came,
// before the next recorded change or the end of the run.
std::vector<std::int32_t> Outages(const SimScenario& scenario, const std::vector<std::int32_t>& changeTimes) {
  std::vector<std::int32_t> out;
  for (std::size_t i = 0; i < changeTimes.size(); ++i) {
    const std::int32_t at = changeTimes[i];
    // Changes at one millisecond (a link down at both ends) share a window.
    std::size_t next = i + 1;
    while (next < changeTimes.size() && changeTimes[next] == at) ++next;
    const std::int32_t until = next < changeTimes.size() ? changeTimes[next] - 1 : scenario.tail->Time();
    const std::int32_t last = analysis::LastChangeMs(scenario, analysis::StepAtTime(scenario, until));
    out.push_back(last >= at ? last - at : 0);
  }
  return out;
}

struct Difference {
  bool found = false;
  std::int32_t step = 0;
  analysis::PortName port;
  std::int32_t timeMs[2] = {};
  std::string state[2];
  analysis::RoleExplanation why[2];
};

// The first step whose time or ports differ between the two runs, and the
// first port that differs there (or that changed there, when only the
// times part).
Difference FirstDifference(const Revision& a, const Revision& b) {
  Difference d;
  const std::size_t steps = std::min(a.steps.size(), b.steps.size());
  for (std::size_t n = 0; n < steps; ++n) {
    const std::vector<PortState>& sa = a.steps[n];
    const std::vector<PortState>& sb = b.steps[n];
    if (sa == sb && a.stepTimes[n] == b.stepTimes[n]) continue;
    std::optional<std::size_t> at;
    for (std::size_t i = 0; i < std::min(sa.size(), sb.size()) && !at; ++i)
      if (!(sa[i] == sb[i])) at = i;
    for (const Revision* r : {&a, &b})
      for (std::size_t i = 0; n > 0 && i < std::min(r->steps[n].size(), r->steps[n - 1].size()) && !at; ++i)
        if (!(r->steps[n][i] == r->steps[n - 1][i])) at = i;
    if (!at && !sa.empty()) at = 0;
    if (!at) break;
    d.found = true;
    d.step = static_cast<std::int32_t>(n) + 1;
    d.port = sa[*at].port;
    const Revision* runs[2] = {&a, &b};
    for (int k = 0; k < 2; ++k) {
      d.timeMs[k] = runs[k]->stepTimes[n];
      d.state[k] = *at < runs[k]->steps[n].size() ? StateText(runs[k]->steps[n][*at]) : "";
    }
    return d;
  }
  return d;
}

// How a run of the page is calculated: to stability, or only until step
// `toStep` is recorded; with or without the analysis of its run; its BPDUs
// counted into `sent`; each step of the walk after it shown to `eachStep`.
struct Calculation {
  bool analyse = true;
  analysis::SentBpdus* sent = nullptr;
  std::int32_t toStep = 0;
  std::function<void(const SimWorld&)> eachStep = nullptr;
};

// The page's session, calculated under `protocol` as `how` says.
std::unique_ptr<Session> CalculatedUnder(Files& files, const std::string& file, const std::string& page,
                                         const std::string& protocol, const std::filesystem::path& results,
                                         const Calculation& how) {
  auto session = std::make_unique<Session>(file, page, files);
  ApplyProtocolOption(*session, protocol);
  session->ResultsInto(results.string());
  session->WatchSteps(how.eachStep);
  session->Start(false, how.analyse);
  std::optional<ScopedBpduListener> counting;
  if (how.sent) counting.emplace(*how.sent);
  if (how.toStep > 0) session->TypeStep(how.toStep);
  if (const std::string refusal = how.toStep > 0 ? session->RunCommand(vocabulary::CmdCalc_ToStep)
                                                 : session->Press(vocabulary::CmdReCa_ToEnd);
      !refusal.empty())
    throw CliFailure{kExitFailed, file + ": the recalculation was refused: " + refusal};
  const std::optional<PageView> v = session->View();
  if (!v || !v->scenario() || !v->shown())
    throw CliFailure{kExitFailed, file + ": the recalculation left the page without a scenario"};
  return session;
}

// Calculates the page to stability under `protocol` and keeps what compare
// shows; with `before`, the run under the other revision, also the first
// difference from it and why the port that differs has its role in this
// run there; with `report`, the run's report as `rstpsim report` writes it.
Revision RunUnder(const std::string& file, const std::string& page, const std::string& protocol,
                  const std::filesystem::path& results, const Revision* before, Difference* diff,
                  std::string* report = nullptr) {
  Revision r;
  Files files;
  analysis::SentBpdus sent;
  // Each step's ports, read in the walk that follows the calculation.
  auto each = [&r](const SimWorld& w) {
    if (w.step == 1) r.stepTimes.clear(), r.steps.clear();
    r.stepTimes.push_back(w.Time());
    r.steps.push_back(StatesOf(w));
  };
  const std::unique_ptr<Session> calculated =
      CalculatedUnder(files, file, page, protocol, results, {.analyse = true, .sent = &sent, .eachStep = each});
  Session& session = *calculated;
  const std::optional<PageView> v = session.View();
  const SimScenario& scenario = *v->scenario();
  // Should that walk not have seen every step, one of their own.
  if (static_cast<std::int32_t>(r.steps.size()) != scenario.StepCount())
    for (const SimWorld* w : scenario.Steps()) each(*w);
  r.protocol = ProtocolOfPage(session.page());
  r.pageName = session.page().name();
  r.found = v->Analyse(scenario.tail->Time() <= v->settings().m_backstopSecs * 1000);
  for (int i = 0; i < v->changes().GetSize(); ++i)
    if (const CLine* line = v->changes().GetAt(i); !line->m_autoGenerated) r.changeTimes.push_back(line->m_timeMs);
  r.outages = Outages(scenario, r.changeTimes);
  if (before) {
    *diff = FirstDifference(*before, r);
    if (diff->found) diff->why[1] = analysis::ExplainRole(scenario, diff->step, diff->port);
  }
  if (report) {
    const report::ReportInput input{*v, session.page(),
                                    [&session](std::int32_t step) {
                                      session.TypeStep(step);
                                      (void)session.RunCommand(vocabulary::CmdPlay_ShowStep);
                                    },
                                    report::RunFigures{{}, sent.Total().Total()}, v->settings().m_backstopSecs};
    *report = report::BuildReport(input, std::filesystem::path(file).stem().string() + ", page " + r.pageName + ", " + r.protocol);
  }
  return r;
}

// Why a port has its role at a step of the page's run under `protocol`,
// which `run` holds, calculated once more (the add-on serves one session at
// a time). A step before the last is as the run recorded it once the
// calculation has gone as far; the last is the run's live world at its end.
analysis::RoleExplanation ExplainUnder(const std::string& file, const std::string& page, const std::string& protocol,
                                       const std::filesystem::path& results, const Revision& run, std::int32_t step,
                                       const analysis::PortName& port) {
  Files files;
  const bool last = step >= static_cast<std::int32_t>(run.steps.size());
  const std::unique_ptr<Session> session =
      CalculatedUnder(files, file, page, protocol, results, {.analyse = false, .toStep = last ? 0 : step});
  return analysis::ExplainRole(*session->View()->scenario(), step, port);
}

std::string FindingsText(const analysis::Analysis& a) {
  if (a.findings.empty()) return "none";
  std::string text;
  for (const analysis::Finding& f : a.findings) text += (text.empty() ? "" : "; ") + f.text;
  return text;
}

std::string SettleText(const Revision& r) {
  return analysis::TimeText(r.found.metrics.lastChangeMs) + (r.found.metrics.settled ? "" : " (did not settle)");
}

// The folder each revision's report goes into, under --html's DIR.
constexpr const char* kRunFolders[2] = {"d8", "2004"};

std::string Cell(const std::string& text) { return "<td>" + picture::EscapeMarkup(text) + "</td>"; }

// DIR/index.html: the two runs side by side in the report's style, each
// revision's name a link to its run's report.
std::string ComparePage(const std::string& title, const Revision* const runs[2], const Difference& diff) {
  std::string page = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" +
                     picture::EscapeMarkup(title) + "</title>\n<style>" + std::string(ReportAsset("report.css")) +
                     "\ntable#compare { border-collapse: collapse; font-size: 0.9em; width: 100%; table-layout: fixed; }\n"
                     "table#compare th:first-child { width: 16em; }\n"
                     "table#compare th, table#compare td { padding: 0.3em 0.8em; text-align: left; vertical-align: top;"
                     " border-bottom: 1px solid #ddd; }\n"
                     "table#compare pre { margin: 0; white-space: pre-wrap; }\n</style>\n</head>\n<body>\n<h1>" +
                     picture::EscapeMarkup(title) + "</h1>\n<table id=\"compare\">\n<tr><th></th>";
  for (int k = 0; k < 2; ++k)
    page += std::string("<th><a id=\"run-") + kRunFolders[k] + "\" href=\"" + kRunFolders[k] + "/index.html\">" +
            picture::EscapeMarkup(runs[k]->protocol) + "</a></th>";
  page += "</tr>\n<tr><th>time to settle</th>" + Cell(SettleText(*runs[0])) + Cell(SettleText(*runs[1])) + "</tr>\n";
  for (std::size_t i = 0; i < runs[0]->changeTimes.size(); ++i) {
    page += "<tr><th>recorded change at " + analysis::TimeText(runs[0]->changeTimes[i]) + ": settled again after</th>";
    for (const Revision* r : {runs[0], runs[1]})
      page += Cell(i < r->outages.size() ? analysis::TimeText(r->outages[i]) : std::string("-"));
    page += "</tr>\n";
  }
  page += "<tr><th>findings</th>";
  for (const Revision* r : {runs[0], runs[1]}) {
    if (r->found.findings.empty()) {
      page += "<td>none</td>";
      continue;
    }
    page += "<td><ul>";
    for (const analysis::Finding& f : r->found.findings) page += "<li>" + picture::EscapeMarkup(f.text) + "</li>";
    page += "</ul></td>";
  }
  page += "</tr>\n";
  if (!diff.found) {
    page += "<tr><th>first difference</th><td colspan=\"2\">the two runs do not differ</td></tr>\n";
  } else {
    page += "<tr><th>first difference: step " + std::to_string(diff.step) + ", bridge " +
            analysis::BridgeText(diff.port.bridge) + " port " + std::to_string(diff.port.port) + "</th>";
    for (int k = 0; k < 2; ++k) page += Cell(diff.state[k] + " at " + analysis::TimeText(diff.timeMs[k]));
    page += "</tr>\n<tr><th>why</th>";
    for (int k = 0; k < 2; ++k) {
      std::ostringstream why;
      analysis::WriteExplanation(why, diff.why[k]);
      page += "<td><pre>" + picture::EscapeMarkup(why.str()) + "</pre></td>";
    }
    page += "</tr>\n";
  }
  return page + "</table>\n<p>Each run step by step: <a href=\"d8/index.html\">" + picture::EscapeMarkup(runs[0]->protocol) +
         "</a>, <a href=\"2004/index.html\">" + picture::EscapeMarkup(runs[1]->protocol) + "</a>.</p>\n</body>\n</html>\n";
}

}  // namespace

void CompareCommand::Add(CLI::App& command) {
  command.add_option("FILE", file_, "the drawing file")->required();
  command.add_option("--page", page_, "the page (default: the first)");
  command.add_flag("--json", json_, "print the same as JSON");
  command.add_option("--html", html_,
                     "also write DIR/index.html: the two side by side, with each revision's run in DIR/d8 and DIR/2004");
}

int CompareCommand::Run() {
  const std::filesystem::path dir(html_);
  if (!html_.empty()) {
    // Before any run: a folder that cannot be made fails the command with
    // nothing written, and no output replaces the drawing.
    Files files;
    files.Input(file_);
    // Neither run's folder is made while the other's is blocked.
    std::error_code ec;
    for (const char* run : kRunFolders)
      if (std::filesystem::exists(dir / run, ec) && !std::filesystem::is_directory(dir / run, ec))
        throw CliFailure{kExitFailed, "--html " + (dir / run / "index.html").string() + ": " + (dir / run).string() +
                                          " is a file, not a folder"};
    files.Output((dir / "index.html").string(), "--html");
    for (const char* run : kRunFolders) files.Output((dir / run / "index.html").string(), "--html");
  }
  ScratchFolder results;
  std::string reports[2];
  const bool html = !html_.empty();
  Difference diff;
  const Revision d8 = RunUnder(file_, page_, "d8", results.path() / "d8", nullptr, nullptr, html ? &reports[0] : nullptr);
  const Revision v2004 =
      RunUnder(file_, page_, "2004", results.path() / "2004", &d8, &diff, html ? &reports[1] : nullptr);
  // The run under D8 once more, now that the step and the port are known.
  if (diff.found) diff.why[0] = ExplainUnder(file_, page_, "d8", results.path() / "d8", d8, diff.step, diff.port);
  const std::vector<std::int32_t> outages[2] = {d8.outages, v2004.outages};
  const Revision* runs[2] = {&d8, &v2004};

  if (html) {
    std::string error;
    for (int k = 0; k < 2; ++k)
      if (!report::WriteReport(reports[k], dir / kRunFolders[k], error)) throw CliFailure{kExitFailed, error};
    const std::string title = std::filesystem::path(file_).stem().string() + ", page " + d8.pageName + ": " + d8.protocol +
                              " and " + v2004.protocol;
    if (!files::WriteWholeFile(dir / "index.html", ComparePage(title, runs, diff), error)) throw CliFailure{kExitFailed, error};
  }

  if (json_) {
    nlohmann::json j;
    j["file"] = file_;
    j["page"] = d8.pageName;
    for (int k = 0; k < 2; ++k) {
      nlohmann::json side;
      side["protocol"] = runs[k]->protocol;
      side["settled"] = runs[k]->found.metrics.settled;
      side["lastChangeMs"] = runs[k]->found.metrics.lastChangeMs;
      side["steps"] = runs[k]->found.metrics.steps;
      side["outagesMs"] = outages[k];
      side["analysis"] = AnalysisJson(runs[k]->found);
      if (diff.found) {
        side["differs"] = {{"timeMs", diff.timeMs[k]}, {"state", diff.state[k]}, {"why", ExplanationJson(diff.why[k])}};
      }
      j[k == 0 ? "d8" : "2004"] = side;
    }
    j["changesMs"] = d8.changeTimes;
    if (diff.found) {
      j["firstDifference"] = {{"step", diff.step}, {"bridge", diff.port.bridge}, {"port", diff.port.port}};
    } else {
      j["firstDifference"] = nullptr;
    }
    Print(j.dump(2) + "\n");
    return kExitDone;
  }

  std::ostringstream os;
  os << file_ << ", page '" << d8.pageName << "': " << d8.protocol << " | " << v2004.protocol << "\n";
  os << "  time to settle: " << SettleText(d8) << " | " << SettleText(v2004) << "\n";
  for (std::size_t i = 0; i < d8.changeTimes.size(); ++i)
    os << "  recorded change at " << analysis::TimeText(d8.changeTimes[i]) << ": settled again after "
       << analysis::TimeText(outages[0][i]) << " | "
       << (i < outages[1].size() ? analysis::TimeText(outages[1][i]) : std::string("-")) << "\n";
  os << "  findings: " << FindingsText(d8.found) << " | " << FindingsText(v2004.found) << "\n";
  if (!diff.found) {
    os << "  the two runs do not differ\n";
  } else {
    os << "  first difference: step " << diff.step << ", bridge " << analysis::BridgeText(diff.port.bridge)
       << " port " << diff.port.port << ": " << diff.state[0] << " at " << analysis::TimeText(diff.timeMs[0])
       << " | " << diff.state[1] << " at " << analysis::TimeText(diff.timeMs[1]) << "\n";
    for (int k = 0; k < 2; ++k) {
      os << "\nUnder " << runs[k]->protocol << ":\n";
      analysis::WriteExplanation(os, diff.why[k]);
    }
  }
  if (html)
    os << "\n" << (dir / "index.html").string() << ": the two side by side; the runs in " << (dir / "d8" / "index.html").string()
       << " and " << (dir / "2004" / "index.html").string() << "\n";
  Print(os.str());
  return kExitDone;
}

}  // namespace rstpsim
