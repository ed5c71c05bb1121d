/*
 * Turns the analysis of a run into output: JSON for findings, metrics and role explanations, text
 * through the analysis writers, and the --strict report on standard error. It also runs `explain`,
 * which checks its arguments, opens a session, recalculates to the end, looks up the port, picks a
 * step and prints why the port has its role there. AddExplain binds the options to explain_, so
 * the command line has to be parsed before Explain reads them. Failures leave as CliFailure, whose
 * exit code separates a wrong command line from work that failed.
 */
#include "apps/cli/analysis_cmd.h"

#include <charconv>
#include <cstdio>
#include <sstream>

#include "apps/cli/cli_io.h"
#include "apps/cli/commands.h"
#include "apps/cli/session.h"
#include "sim/scenario.h"
#include "stp/port.h"
#include "vocabulary/names.h"

namespace rstpsim {

namespace {

nlohmann::json PortJson(const analysis::PortName& p) { return {{"bridge", p.bridge}, {"port", p.port}}; }

nlohmann::json CountsJson(const analysis::BpduCounts& c) {
  return {{"rst", c.rst}, {"config", c.config}, {"tcn", c.tcn}};
}

nlohmann::json VectorJson(const analysis::VectorView& v) {
  return {{"text", v.text},
          {"rootId", v.rootId},
          {"rootPathCost", v.rootPathCost},
          {"designatedBridgeId", v.designatedBridgeId},
          {"designatedPortId", v.designatedPortId},
          {"bridgePortId", v.bridgePortId}};
}


}  // namespace

nlohmann::json AnalysisJson(const analysis::Analysis& a) {
  // Made an array explicitly, so that a run without findings prints [] and not null.
  nlohmann::json findings = nlohmann::json::array();
  for (const analysis::Finding& f : a.findings) {
    nlohmann::json ports = nlohmann::json::array();
    for (const analysis::PortName& p : f.ports) ports.push_back(PortJson(p));
    findings.push_back({{"kind", analysis::FindingKindName(f.kind)},
                        {"fromMs", f.fromMs},
                        {"toMs", f.toMs},
                        {"lastsToEnd", f.lastsToEnd},
                        {"fromStep", f.fromStep},
                        {"toStep", f.toStep},
                        {"bridges", f.bridges},
                        {"ports", ports},
                        {"lans", f.lans},
                        {"blockedBy", f.blockedBy},
                        {"text", f.text}});
  }
  const analysis::Metrics& m = a.metrics;
  nlohmann::json perLan = nlohmann::json::array();
  for (const analysis::LanBpdus& lan : m.perLan) perLan.push_back({{"lan", lan.lan}, {"sent", CountsJson(lan.sent)}});
  nlohmann::json ports = nlohmann::json::array();
  for (const analysis::PortTimes& t : m.ports) {
    // Starts as an object, so that a port with no time in any role prints {} and not null.
    nlohmann::json roles = nlohmann::json::object();
    // Walks the role constants as integers, so they have to stay contiguous from UnknownPort to
    // BackupPort and roleMs needs an element for each. A role the port spent 0 ms in gets no key.
    for (std::int32_t r = UnknownPort; r <= BackupPort; ++r)
      if (t.roleMs[r] > 0) roles[PortRoleName(r)] = t.roleMs[r];
    ports.push_back({{"port", PortJson(t.port)},
                     {"roleMs", roles},
                     {"discardingMs", t.discardingMs},
                     {"learningMs", t.learningMs},
                     {"forwardingMs", t.forwardingMs},
                     {"unpoweredMs", t.unpoweredMs}});
  }
  // bpduWindow states the span the BPDU counts are given for, from 0 to the end of the run, next
  // to the flag that says whether the counts are complete.
  nlohmann::json metrics = {{"steps", m.steps},
                            {"lastChangeMs", m.lastChangeMs},
                            {"endMs", m.endMs},
                            {"settled", m.settled},
                            {"stableAtMs", m.stableAtMs},
                            {"bpdusSent", CountsJson(m.sent)},
                            {"bpduWindow", {{"fromMs", 0}, {"toMs", m.endMs}}},
                            {"bpduCountsComplete", m.bpduCountsComplete},
                            {"bpdusPerLan", perLan},
                            {"topologyChanges", m.topologyChanges},
                            {"ports", ports}};
  return {{"findings", findings}, {"metrics", metrics}};
}

nlohmann::json ExplanationJson(const analysis::RoleExplanation& why) {
  nlohmann::json rivals = nlohmann::json::array();
  for (const analysis::RivalVector& r : why.rivals)
    rivals.push_back({{"port", PortJson(r.port)}, {"rootPathVector", VectorJson(r.rootPathVector)}});
  // These keys are present in each explanation. The ones added below depend on the port's state,
  // and a reader has to treat a missing key as "does not apply".
  nlohmann::json j = {{"port", PortJson(why.port)},  {"step", why.step},
                      {"timeMs", why.timeMs},        {"powered", why.powered},
                      {"selectedRole", why.selectedRole}, {"role", why.role},
                      {"infoIs", why.infoIs},        {"portPriority", VectorJson(why.portPriority)},
                      {"designatedPriority", VectorJson(why.designatedPriority)},
                      {"rootPriority", VectorJson(why.rootPriority)},
                      {"bridgeIsRoot", why.bridgeIsRoot}, {"rivals", rivals},
                      {"rule", why.rule}};
  if (why.hasRootPathVector) j["rootPathVector"] = VectorJson(why.rootPathVector);
  // A root bridge has no root port, so the key is left out there rather than filled with an empty
  // name.
  if (!why.bridgeIsRoot) j["rootPort"] = PortJson(why.rootPort);
  if (!why.lingering.empty()) j["lingering"] = why.lingering;
  return j;
}

// Every finding is a fault the user must know about: start-up convergence
// is left out of them.
bool StrictFails(const analysis::Analysis& a) { return !a.findings.empty(); }

void ReportStrict(const analysis::Analysis& a, const std::string& what) {
  std::ostringstream said;
  analysis::WriteFindings(said, a.findings);
  // Flushed first, so that the run's own output comes before the faults when both streams go to
  // the same terminal or file.
  std::fflush(stdout);
  const std::size_t n = a.findings.size();
  std::fprintf(stderr, "rstpsim: %s found %zu fault%s (--strict)\n%s", what.c_str(), n, n == 1 ? "" : "s",
               said.str().c_str());
}


std::string AnalysisText(const analysis::Analysis& a) {
  std::ostringstream text;
  analysis::WriteFindings(text, a.findings);
  analysis::WriteMetrics(text, a.metrics);
  return text.str();
}

void AnalysisCommands::AddExplain(CLI::App& command) {
  command.add_option("FILE", explain_.file, "the drawing file")->required();
  command.add_option("PORT", explain_.port,
                     "BRIDGE.PORT: the bridge's name (B2, Bridge.B2) or its number as the page shows it, and the "
                     "port's slot 1 to 8")
      ->required();
  command.add_option("--page", explain_.page, "the page (default: the first)");
  auto* step = command.add_option("--step", explain_.step, "the step (default: the last)");
  // The parser refuses --step together with --time, so Explain can test one after the other
  // without a rule for both.
  command.add_option("--time", explain_.time, "the step nearest this time, in seconds, as the page's Show time does")->excludes(step);
  command.add_flag("--json", explain_.json, "print the same as JSON");
}

void AnalysisCommands::AddStrictOption(CLI::App* command, bool& strict) {
  command->add_flag("--strict", strict, "exit with 3 when the run found a fault (a loop, a part cut off, a stuck port, ageing information, a lingering port), named on standard error");
}

int AnalysisCommands::Explain() {
  const ExplainOptions& o = explain_;
  // Checked before the drawing is opened, so that an argument with no dot fails at once as a usage
  // error. Only the dot is tested here: "B2.x" passes and is refused later by PortOfRun.
  if (o.port.find('.') == std::string::npos)
    throw CliFailure{kExitUsage, "'" + o.port + "' is not BRIDGE.PORT (a bridge's name or number, a port slot 1 to 8)"};
  std::optional<std::int32_t> atMs;
  // Parsed before the session starts, so that a malformed time costs no recalculation. "12.5"
  // becomes 12500.
  if (o.time) atMs = TimeOption("--time", *o.time);
  Files files;
  Session s(o.file, o.page, files);
  const std::filesystem::path results = PlannedResultsFile(s);
  // Has to come before the recalculation, which writes this file: Output throws when the path is
  // one of the inputs, and makes the folder when it is missing.
  if (!results.empty()) files.Output(results.string(), "the results file");
  s.Start(false);
  const std::string refused = s.Press(vocabulary::CmdReCa_ToEnd);
  // ReportMessages stands first in the condition so that it runs even when the press was refused;
  // the other order would drop the add-on's messages.
  if (s.ReportMessages() > 0 || !refused.empty())
    throw CliFailure{kExitFailed, refused.empty() ? "the add-on reported a failure (above)" : refused};
  const std::optional<PageView> v = s.View();
  if (!v || !v->scenario()) throw CliFailure{kExitFailed, "the recalculation left the page without a scenario"};
  analysis::PortName port;
  try {
    const PortNumbers numbers = PortOfRun(s, o.port);
    port = {numbers.bridge, numbers.port};
  } catch (const CliFailure& f) {
    // Adds the file and the port as the user typed them to the message, and keeps the exit code,
    // so that a bad slot is still a usage error.
    throw CliFailure{f.exitCode, o.file + ": no " + o.port + " (" + f.message + ")"};
  }
  const SimScenario& scenario = *v->scenario();
  const std::int32_t count = scenario.StepCount();
  // Without an option the last step is explained. A --step is checked to lie in 1 to count, and
  // StepNearTimeOfRun does not return more than count, so the step handed to ExplainRole is one of
  // the run's.
  std::int32_t step = count;
  if (o.step) {
    CheckStepOfRun(o.file, *o.step, count);
    step = *o.step;
  } else if (atMs) {
    step = StepNearTimeOfRun(s, "--time", *atMs);
  }
  const analysis::RoleExplanation why = analysis::ExplainRole(scenario, step, port);
  if (!why.found) throw CliFailure{kExitFailed, o.file + ": no " + o.port + " (no such bridge or port on the page)"};
  if (o.json) {
    Print(ExplanationJson(why).dump(2) + "\n");
  } else {
    std::ostringstream text;
    analysis::WriteExplanation(text, why);
    Print(text.str());
  }
  return kExitDone;
}

}  // namespace rstpsim
