// The run analysis on small fixed networks that show the draft's known
// behaviours, each run to a fixed end with its failure at a fixed time.
#include "stp/analysis.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <sstream>

#include "network_fixture.h"

namespace stptest {
namespace {

using analysis::Finding;
using analysis::FindingKind;
using analysis::PortName;

// A network, a failure at a time, and the end of the run.
struct Scene {
  std::vector<LanPlan> lans;
  Timers timers;
  std::int32_t changeAt = 0;  // 0: none
  std::function<void(SimWorld&)> change;
  std::int32_t endMs = 100000;
};

// Runs to the scene's end without truncation: the last step is the live
// world at the end, so every condition is seen for as long as it lasted.
void RunScene(Network& net, const Scene& scene, bool listTxBpdus = false) {
  net.AddLans(scene.lans);
  CalcInputs in;
  in.mode = ToTime;
  in.targetTimeMs = scene.endMs;
  in.listTxBpdus = listTxBpdus;
  if (scene.change) {
    in.hasChangeAt = [at = scene.changeAt](std::int32_t t) { return t == at; };
    in.changeHook = [change = scene.change](SimScenario& s) { change(*s.tail); };
  }
  net.Calculate(in);
}

// A ring of five with a chord from bridge 5 to bridge 2; bridge 5's root
// port is its direct link to the root, bridge 1.
std::vector<LanPlan> RingWithChord() {
  std::vector<LanPlan> lans = Ring(5);
  lans.push_back({10, {{5, 3}, {2, 3}}});
  return lans;
}

// Four bridges, each joined to every other.
std::vector<LanPlan> FullMesh() {
  return {{1, {{1, 1}, {2, 1}}}, {2, {{1, 2}, {3, 1}}}, {3, {{1, 3}, {4, 1}}},
          {4, {{2, 2}, {3, 2}}}, {5, {{2, 3}, {4, 2}}}, {6, {{3, 3}, {4, 3}}}};
}

// Five bridges: the root, bridge 1, hangs off bridge 2, which is joined to
// bridges 3, 4 and 5; bridge 3 is joined to 4 and 5 too.
std::vector<LanPlan> RootOnALeafOfAMesh() {
  return {{1, {{2, 1}, {1, 1}}}, {2, {{3, 1}, {2, 2}}}, {3, {{4, 1}, {3, 2}}},
          {4, {{5, 1}, {2, 3}}}, {5, {{4, 2}, {2, 4}}}, {6, {{3, 3}, {5, 2}}}};
}

struct Expected {
  FindingKind kind;
  std::int32_t fromMs;
  std::int32_t toMs;  // -1: to the end of the run
  std::vector<std::int32_t> bridges;
  std::vector<PortName> ports;
  std::vector<std::int32_t> lans;
  const char* textHas;  // a part of the sentence
};

struct FindingCase {
  const char* name;
  Scene scene;
  std::vector<Expected> expected;
};

std::ostream& operator<<(std::ostream& os, const FindingCase& c) { return os << c.name; }

class FindingsTest : public ::testing::TestWithParam<FindingCase> {};

TEST_P(FindingsTest, FindsExactlyTheExpectedFindingsWithTheirTimes) {
  const FindingCase& c = GetParam();
  Network net(c.scene.timers);
  RunScene(net, c.scene);
  const analysis::Analysis a = analysis::Analyse(net.Scenario(), {c.scene.endMs, false, false});
  std::ostringstream all;
  analysis::WriteFindings(all, a.findings);
  ASSERT_EQ(a.findings.size(), c.expected.size()) << all.str();
  for (std::size_t i = 0; i < c.expected.size(); ++i) {
    const Finding& f = a.findings[i];
    const Expected& e = c.expected[i];
    SCOPED_TRACE(f.text);
    EXPECT_EQ(f.kind, e.kind);
    EXPECT_EQ(f.fromMs, e.fromMs);
    EXPECT_EQ(f.lastsToEnd, e.toMs < 0);
    EXPECT_EQ(f.toMs, e.toMs < 0 ? c.scene.endMs : e.toMs);
    EXPECT_EQ(f.bridges, e.bridges);
    EXPECT_EQ(f.ports, e.ports);
    EXPECT_EQ(f.lans, e.lans);
    EXPECT_NE(f.text.find(e.textHas), std::string::npos);
    EXPECT_NE(f.text.find(analysis::TimeText(f.fromMs)), std::string::npos);
  }
}

void PowerOff1(SimWorld& w) { PowerOffBridge(w, 1); }

INSTANTIATE_TEST_SUITE_P(
    DraftBehaviours, FindingsTest,
    ::testing::Values(
        // Bridge 0x222 has two ports on LAN 0x1a (shown in hexadecimal, as
        // the drawing shows LAN numbers). When its root goes, the
        // backup port takes the designated port's stale information back
        // as root: both ports forward until it has counted up and aged out.
        FindingCase{"TwoPortsOnASharedLanLoopOnStaleInformation",
                    {{{1, {{0x111, 1}, {0x222, 1}}}, {0x1a, {{0x222, 2}, {0x222, 3}}}},
                     {},
                     40000,
                     [](SimWorld& w) { PowerOffBridge(w, 0x111); },
                     80000},
                    // Its belief in the gone root is seen only while roles
                    // change, 40.001 s to 43.002 s: too short for a partition.
                    {{FindingKind::ForwardingLoop, 43002, 54007, {0x222}, {{0x222, 2}, {0x222, 3}}, {0x1a},
                      "LAN 1a had two forwarding ports of bridge 0x222"}}},
        // Bridge 5 fails over to its alternate towards bridge 2, which has
        // kept proposed from the designated port that never got its
        // agreement; its designated port towards bridge 4's alternate has
        // just lost synced. No transition can fire again.
        FindingCase{"ARingFailingOverLeavesItsNewRootPortStuck",
                    {RingWithChord(), {}, 31000, [](SimWorld& w) { Unplug(w, {5, 2}); }, 100000},
                    {{FindingKind::CutOff, 31002, -1, {5}, {{5, 3}}, {}, "bridge 0x5 was cut off from root bridge 0x1"},
                     {FindingKind::StuckPort, 31003, -1, {5}, {{5, 3}}, {},
                      "root port 3 has been discarding since 31.003 s and no transition can fire"}}},
        // The root of a full mesh goes: its stale information goes round
        // the other three, its root path cost counting up, until its
        // message age reaches Max Age.
        FindingCase{"ARootBridgeFailingCountsToInfinity",
                    {FullMesh(), {}, 40000, PowerOff1, 80000},
                    {{FindingKind::RootDisagreement, 40001, 50003, {2, 3, 4}, {}, {}, "counting to infinity"}}},
        // Max Age 6 s reaches five bridges; the fifth and the sixth keep
        // ageing the root's information out, and the sixth claims the root
        // for the seventh and the eighth. The sixth itself takes the root
        // back each time its information comes round: never for long.
        FindingCase{"ALineLongerThanMaxAgeKeepsAgeingOut",
                    {Line(8), {4, 6000, 2000, 4000}, 0, nullptr, 40000},
                    {{FindingKind::RootDisagreement, 0, -1, {7, 8}, {}, {}, "they took 0x6 for the root"},
                     {FindingKind::RepeatedAgeing, 2003, 38003, {5}, {{5, 1}}, {}, "aged out"},
                     {FindingKind::RepeatedAgeing, 2003, 39003, {6}, {{6, 1}}, {}, "too far from the root"}}},
        // When the root's stale information has aged out, bridge 4 makes
        // port 2 (towards bridge 2) its root port and port 1 (towards
        // bridge 3), its root port until then, designated. Port 1 runs
        // first, at 51.008 s, and keeps forwarding, since nothing has set
        // reRoot yet; then port 2's REROOT sets reRoot on both ports and
        // runs neither. Port 1's rrWhile still runs, so DESIGNATED_LISTEN
        // could fire, but nothing kicks its task until the bridge's tick:
        // the bridge task runs at 52.001 s and the port at 52.002 s.
        FindingCase{"AMeshLosingItsRootLeavesADesignatedPortForwardingUntilItsTaskIsKicked",
                    {RootOnALeafOfAMesh(), {}, 41000, PowerOff1, 80000},
                    {{FindingKind::RootDisagreement, 41001, 51003, {2, 3, 4, 5}, {}, {}, "counting to infinity"},
                     {FindingKind::LingeringPort, 51008, 52002, {4}, {{4, 1}}, {3},
                      "designated port 1 went on forwarding from 51.008 s to 52.002 s while DESIGNATED_LISTEN could "
                      "fire: REROOT of root port 2 set reRoot"}}},
        // With the failure a second earlier, port 1 becomes an alternate
        // port rather than designated, and stops forwarding in the run that
        // gives it its new role.
        FindingCase{"TheSameMeshLosingItsRootASecondEarlierHasNoLingeringPort",
                    {RootOnALeafOfAMesh(), {}, 40000, PowerOff1, 80000},
                    {{FindingKind::RootDisagreement, 40001, 50003, {2, 3, 4, 5}, {}, {}, "counting to infinity"}}},
        // The same ring failing over later, and a plain ring: healthy.
        FindingCase{"AHealthyRingFailingOverHasNone",
                    {RingWithChord(), {}, 40000, [](SimWorld& w) { Unplug(w, {5, 2}); }, 100000},
                    {}},
        FindingCase{"ARingOfFourLosingARootPortLinkHasNone",
                    {Ring(4), {}, 35000, [](SimWorld& w) { Unplug(w, {3, 1}); }, 100000},
                    {}},
        FindingCase{"ARingOfFiveLosingABridgeHasNone", {Ring(5), {}, 35000, [](SimWorld& w) { PowerOffBridge(w, 2); }, 100000}, {}}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(Findings, AStuckRootPortNamesTheVariablesThatBlockIt) {
  Network net;
  RunScene(net, {RingWithChord(), {}, 31000, [](SimWorld& w) { Unplug(w, {5, 2}); }, 100000});
  const analysis::Analysis a = analysis::Analyse(net.Scenario(), {100000, false, false});
  ASSERT_EQ(a.findings.size(), 2u);
  const Finding& stuck = a.findings[1];
  ASSERT_EQ(stuck.kind, FindingKind::StuckPort);
  ASSERT_EQ(stuck.blockedBy.size(), 3u);
  EXPECT_NE(stuck.blockedBy[0].find("proposed is set"), std::string::npos);
  EXPECT_NE(stuck.blockedBy[1].find("synced is set"), std::string::npos);
  EXPECT_NE(stuck.blockedBy[2].find("port 1 not synced"), std::string::npos);
  // What the names say holds in the last step.
  const StpBridge* b5 = FindBridge(net.Live(), 5);
  const StpPort* p3 = b5->portSlots[3];
  EXPECT_EQ(p3->role, RootPort);
  EXPECT_TRUE(p3->proposed && p3->synced && !p3->forwarding);
  EXPECT_FALSE(b5->portSlots[1]->synced);
  EXPECT_TRUE(b5->portSlots[1]->forwarding);
}

TEST(Findings, ARunThatEndsBeforeTheGraceTimesHasNone) {
  // The stuck port of the failing ring, seen for less than two Forward
  // Delays, is not yet a finding.
  Network net;
  RunScene(net, {RingWithChord(), {}, 31000, [](SimWorld& w) { Unplug(w, {5, 2}); }, 55000});
  EXPECT_TRUE(analysis::Analyse(net.Scenario(), {55000, false, false}).findings.empty());
}

TEST(Findings, ASettledRunKeepsWhatItEndsWithForGood) {
  // Stable for 16 s, shorter than the two Forward Delays a stuck port is
  // otherwise given: after settling nothing changes any more.
  Network net;
  net.AddLans(RingWithChord());
  net.Start();
  CalcInputs in;
  in.hasChangeAt = [](std::int32_t t) { return t == 31000; };
  in.hasChangeAhead = [](std::int32_t t) { return t <= 31000; };
  in.changeHook = [](SimScenario& s) { Unplug(*s.tail, {5, 2}); };
  const CalcResult result = Calculate(net.Scenario(), in);
  ASSERT_EQ(result.outcome, CalcOutcome::Settled);
  const analysis::RunInfo run = analysis::RunInfoOf(result, in);
  EXPECT_TRUE(run.settled);
  EXPECT_EQ(run.endMs, result.timeMs + 16001);
  const analysis::Analysis a = analysis::Analyse(net.Scenario(), run);
  ASSERT_EQ(a.findings.size(), 2u);
  EXPECT_EQ(a.findings[0].kind, FindingKind::CutOff);
  EXPECT_EQ(a.findings[1].kind, FindingKind::StuckPort);
  for (const Finding& f : a.findings) {
    EXPECT_TRUE(f.lastsToEnd);
    EXPECT_EQ(f.toMs, run.endMs);
  }
  EXPECT_EQ(a.metrics.stableAtMs, run.endMs);
  EXPECT_EQ(a.metrics.lastChangeMs, result.timeMs);
  // A front end that knows only that the run settled, and its stability
  // time, gets the same.
  analysis::RunInfo told;
  told.settled = true;
  told.stabilityMs = in.stabilitySecs * 1000;
  const analysis::Analysis b = analysis::Analyse(net.Scenario(), told);
  EXPECT_EQ(b.metrics.endMs, run.endMs);
  ASSERT_EQ(b.findings.size(), 2u);
  EXPECT_EQ(b.findings[1].toMs, run.endMs);
}

TEST(Findings, ASettledRunClaimsNoBeliefPastItsLastStep) {
  // The root of a line goes: the roles stay as they were, so the run
  // settles just after, and the steps end while the far bridges still take
  // the gone root for theirs. The new root's information reaches them
  // after the last step, unseen: that is no partition for good.
  Network net;
  net.AddLans(Line(12));
  net.Start();
  CalcInputs in;
  in.hasChangeAt = [](std::int32_t t) { return t == 40000; };
  in.hasChangeAhead = [](std::int32_t t) { return t <= 40000; };
  in.changeHook = [](SimScenario& s) { PowerOffBridge(*s.tail, 1); };
  const CalcResult result = Calculate(net.Scenario(), in);
  ASSERT_EQ(result.outcome, CalcOutcome::Settled);
  const StpBridge* far = FindBridge(net.Live(), 12);
  ASSERT_EQ(far->rootPort->portPriority.rootId, FindBridge(net.Live(), 1)->ports->portPriority.designatedBridgeId)
      << "the last step still shows the gone root";
  for (const Finding& f : analysis::Analyse(net.Scenario(), analysis::RunInfoOf(result, in)).findings)
    EXPECT_LT(f.fromMs, 40000) << f.text;
}

// The BPDU lines the trace shows as transmitted: prefix, ">", LAN, body.
struct TraceCounts {
  analysis::BpduCounts sent;
  std::map<std::int32_t, analysis::BpduCounts> perLan;
  bool anyTc = false;
};

TraceCounts CountTrace(const std::string& trace) {
  static const std::regex line(R"(^\s+\d+\.\d{3}  .{3}\.[0-9a-f]{2}>([ 0-9a-f]{2})  (2r  (.)|0c|0tcn))");
  TraceCounts c;
  std::istringstream in(trace);
  for (std::string text; std::getline(in, text);) {
    std::smatch m;
    if (!std::regex_search(text, m, line)) continue;
    const std::int32_t lan = std::stoi(m[1].str(), nullptr, 16);
    const std::string body = m[2].str();
    for (analysis::BpduCounts* counts : {&c.sent, &c.perLan[lan]}) {
      if (body.rfind("2r", 0) == 0)
        ++counts->rst;
      else if (body == "0c")
        ++counts->config;
      else
        ++counts->tcn;
    }
    if (m[3].str() == "t") c.anyTc = true;
  }
  return c;
}

TEST(Metrics, CountsAndTimesAgreeWithTheTrace) {
  // Three bridges in a line, the middle one STP-compatible, so that RST,
  // Configuration and TCN BPDUs all go out; listed, every one is a step.
  constexpr std::int32_t kEnd = 40500;
  Network net;
  net.AddBridge(1);
  net.AddBridge(2, 0);
  net.AddBridge(3);
  RunScene(net, {Line(3), {}, 0, nullptr, kEnd}, true);
  // A BPDU is traced when it is delivered, a millisecond after it was
  // sent: the end must not fall on a transmission.
  for (StpBridge* b : MembersOf(net.Live().bridges))
    b->ForEachPort([](StpPort* p) { ASSERT_TRUE(p->txLog.IsEmpty()); });

  const analysis::Metrics m = analysis::Analyse(net.Scenario(), {kEnd, false, true}).metrics;
  const TraceCounts trace = CountTrace(net.Trace());
  EXPECT_GT(trace.sent.rst, 0);
  EXPECT_GT(trace.sent.config, 0);
  EXPECT_GT(trace.sent.tcn, 0);
  EXPECT_EQ(m.sent, trace.sent);
  ASSERT_EQ(m.perLan.size(), trace.perLan.size());
  for (const analysis::LanBpdus& lan : m.perLan) EXPECT_EQ(lan.sent, trace.perLan.at(lan.lan)) << lan.lan;
  EXPECT_TRUE(m.bpduCountsComplete);
  EXPECT_EQ(m.topologyChanges > 0, trace.anyTc);

  EXPECT_EQ(m.steps, net.Scenario().StepCount());
  EXPECT_EQ(m.endMs, kEnd);
  EXPECT_FALSE(m.settled);
  EXPECT_EQ(m.stableAtMs, -1);
  // The last change is the last port to start forwarding: here, after two
  // Forward Delays at the STP bridge.
  std::int32_t lastForwarding = 0;
  for (const analysis::PortTimes& t : m.ports) {
    const std::int32_t since = net.ForwardingSince({t.port.bridge, static_cast<std::uint8_t>(t.port.port)});
    std::int32_t roles = 0;
    for (std::int32_t r : t.roleMs) roles += r;
    EXPECT_EQ(roles, kEnd) << t.port.bridge << "." << t.port.port;
    EXPECT_EQ(t.discardingMs + t.learningMs + t.forwardingMs, kEnd);
    ASSERT_GE(since, 0) << "every port of a line forwards";
    EXPECT_EQ(t.forwardingMs, kEnd - since);
    lastForwarding = std::max(lastForwarding, since);
  }
  EXPECT_EQ(m.ports.size(), 4u);
  EXPECT_EQ(m.lastChangeMs, lastForwarding);
  EXPECT_GT(m.lastChangeMs, 30000);
}

TEST(Metrics, TimeSwitchedOffAndASettledRun) {
  Network net;
  RunScene(net, {Ring(4), {}, 35000, [](SimWorld& w) { PowerOffBridge(w, 2); }, 60000});
  const analysis::Metrics m = analysis::Analyse(net.Scenario(), {60000, true, false}).metrics;
  EXPECT_TRUE(m.settled);
  EXPECT_EQ(m.stableAtMs, 60000);
  EXPECT_FALSE(m.bpduCountsComplete);
  for (const analysis::PortTimes& t : m.ports)
    EXPECT_EQ(t.unpoweredMs, t.port.bridge == 2 ? 60000 - 35001 : 0) << t.port.bridge << "." << t.port.port;
}

// Front ends ask for the analysis again and again: it is made once for the
// steps as they are, and made afresh once a calculation has changed them,
// so that none is shown the findings of steps no longer there.
TEST(Analysis, KeptUntilTheStepsChange) {
  Network net;
  RunScene(net, {Ring(4), {}, 0, nullptr, 20000});
  const analysis::RunInfo run{20000, false, false};
  const analysis::Analysis& first = analysis::AnalysisOf(net.Scenario(), run);
  EXPECT_EQ(&analysis::AnalysisOf(net.Scenario(), run), &first) << "asked again, the same analysis";
  EXPECT_EQ(first.metrics.steps, net.Scenario().StepCount());
  const std::int32_t lastChange = first.metrics.lastChangeMs;
  EXPECT_EQ(analysis::LastChangeMs(net.Scenario(), net.Scenario().StepCount()), lastChange);
  EXPECT_EQ(analysis::LastChangeMs(net.Scenario(), 1), 0) << "step 1 has no step before";

  // Bridge 2 switched off at 30 s: the new steps change the analysis.
  CalcInputs in;
  in.mode = ToTime;
  in.targetTimeMs = 40000;
  in.hasChangeAt = [](std::int32_t t) { return t == 30000; };
  in.changeHook = [](SimScenario& s) { PowerOffBridge(*s.tail, 2); };
  net.Calculate(in);
  const analysis::RunInfo later{40000, false, false};
  const analysis::Metrics m = analysis::AnalysisOf(net.Scenario(), later).metrics;
  EXPECT_EQ(m.steps, net.Scenario().StepCount());
  EXPECT_GT(m.lastChangeMs, 30000);
  EXPECT_EQ(analysis::LastChangeMs(net.Scenario(), net.Scenario().StepCount()), m.lastChangeMs);
  EXPECT_EQ(analysis::Analyse(net.Scenario(), later).metrics.endMs, 40000);
}

}  // namespace
}  // namespace stptest
