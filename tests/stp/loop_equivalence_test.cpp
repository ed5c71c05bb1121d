// The event-driven calculation against the per-millisecond reference: the
// same networks, changes and settings must give the same steps, the same
// archived bytes for every kept step, the same trace and the same activity
// list.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "network_fixture.h"
#include "sim/activity_log.h"
#include "sim/calculate.h"
#include "sim/lan.h"
#include "sim/scenario.h"
#include "sim/world.h"
#include "stp/bridge.h"
#include "stp/network_builder.h"
#include "stp/port.h"
#include "stp/bpdu_listener.h"

namespace {

// A change applied to the live world at its time.
struct TimedChange {
  std::int32_t atMs;
  std::function<void(SimWorld&)> apply;
};

struct Case {
  std::string name;
  std::function<void(NetworkBuilder&)> build;
  std::vector<TimedChange> changes;
  CalcMode mode = ToStability;
  std::int32_t target = 0;  // time or step
  std::int32_t backstopSecs = 99;
  std::int32_t stabilitySecs = 16;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

int FreePort(NetworkBuilder& net, std::int32_t bridge) {
  int n = 1;
  while (net.FindPort({bridge, n})) ++n;
  return n;
}

void Link(NetworkBuilder& net, std::int32_t a, std::int32_t b) {
  net.Join({a, FreePort(net, a)}, {b, FreePort(net, b)});
}

std::function<void(NetworkBuilder&)> Line(int n) {
  return [n](NetworkBuilder& net) {
    for (int i = 1; i < n; ++i) Link(net, i, i + 1);
  };
}

std::function<void(NetworkBuilder&)> Ring(int n) {
  return [n](NetworkBuilder& net) {
    for (int i = 1; i <= n; ++i) Link(net, i, i % n + 1);
  };
}

std::function<void(NetworkBuilder&)> Grid(int rows, int cols) {
  return [rows, cols](NetworkBuilder& net) {
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < cols; ++c) {
        const int id = r * cols + c + 1;
        if (c + 1 < cols) Link(net, id, id + 1);
        if (r + 1 < rows) Link(net, id, id + cols);
      }
  };
}

// Three bridges on one shared LAN, two of them also on a second one, and a
// fourth hanging off by a point-to-point link.
void SharedLans(NetworkBuilder& net) {
  for (int b = 1; b <= 3; ++b) net.Plug({b, 1}, 100);
  net.Plug({1, 2}, 101);
  net.Plug({2, 2}, 101);
  Link(net, 3, 4);
}

// A ring whose odd bridges are STP-compatible.
void MixedVersions(NetworkBuilder& net) {
  BridgeSettings stp;
  stp.forceVersion = 0;
  for (int b = 1; b <= 6; ++b) b % 2 ? net.AddBridge(b, stp) : net.AddBridge(b);
  Ring(6)(net);
}

// Powers the bridge on again with its ports back on the given LANs.
void PowerOn(SimWorld& world, std::int32_t number, const std::map<int, std::int32_t>& lans) {
  StpBridge* b = world.FindBridge(number);
  for (auto [slot, lan] : lans) AttachToLan(b->PortAt(slot), world.FindLan(lan));
  b->power = pow_ON;
  b->PowerOn();
  SetPortsFromLans(&world);
}

// Moves a port's segment end to another LAN (or off every LAN, lan 0).
void Move(SimWorld& world, PortAt at, std::int32_t lan) {
  StpPort* p = world.FindBridge(at.bridge)->PortAt(at.port);
  DetachFromLan(p);
  p->Disable();
  if (lan) AttachToLan(p, world.FindLan(lan));
  SetPortsFromLans(&world);
}

struct Outcome {
  CalcResult result;
  std::vector<std::vector<std::uint8_t>> steps;
  std::string trace;
  std::string activity;
};

Outcome RunCase(const Case& c, CalcLoop loop, bool listTx, bool listRx) {
  std::ostringstream trace;
  SimScenario scenario("equivalence");
  ScopedBpduTrace tracing(scenario, trace);
  NetworkBuilder net(scenario);
  c.build(net);
  net.Start();
  CalcInputs in;
  in.loop = loop;
  in.mode = c.mode;
  in.targetTimeMs = c.target;
  in.targetStep = c.target;
  in.listTxBpdus = listTx;
  in.listRxBpdus = listRx;
  in.backstopSecs = c.backstopSecs;
  in.stabilitySecs = c.stabilitySecs;
  in.hasChangeAt = [&c](std::int32_t t) {
    for (const TimedChange& ch : c.changes)
      if (ch.atMs == t) return true;
    return false;
  };
  in.hasChangeAhead = [&c](std::int32_t t) {
    for (const TimedChange& ch : c.changes)
      if (ch.atMs >= t) return true;
    return false;
  };
  in.changeHook = [&c](SimScenario& s) {
    for (const TimedChange& ch : c.changes)
      if (ch.atMs == s.tail->Time()) ch.apply(*s.tail);
  };
  Outcome out;
  out.result = Calculate(scenario, in);
  for (SimWorld* w : scenario.Steps()) out.steps.push_back(w->ArchiveBytes());
  out.trace = trace.str();
  BuildActivityList(scenario, listTx, listRx, {});
  std::ostringstream activity;
  WriteActivityList(scenario, activity);
  out.activity = activity.str();
  return out;
}

std::vector<Case> Cases() {
  std::vector<Case> cases;
  cases.push_back({"line_of_4", Line(4), {}});
  cases.push_back({"ring_of_6", Ring(6), {}});
  cases.push_back({"grid_3x3", Grid(3, 3), {}});
  cases.push_back({"shared_lans", SharedLans, {}});
  cases.push_back({"mixed_stp_and_rstp", MixedVersions, {}});
  // Reaches further than Max Age: never settles, stops at the backstop.
  cases.push_back({"ring_of_24_to_the_backstop", Ring(24), {}, ToStability, 0, 50});
  cases.push_back({"grid_to_a_time", Grid(2, 4), {}, ToTime, 7321});
  // Ends in a quiet stretch in which the tasks' windows, opened by the
  // bridges' tick at 7 s, have closed.
  cases.push_back({"grid_to_a_time_after_the_windows_close", Grid(2, 4), {}, ToTime, 7340});
  cases.push_back({"grid_to_a_step", Grid(2, 4), {}, ToStep, 40});
  cases.push_back({"power_off_and_on",
                   Ring(5),
                   {{5000, [](SimWorld& w) { stptest::PowerOffBridge(w, 1); }},
                    {21003, [](SimWorld& w) { PowerOn(w, 1, {{1, 1}, {2, 5}}); }}}});
  cases.push_back({"segment_moves",
                   Line(5),
                   {{3000, [](SimWorld& w) { Move(w, {5, 1}, 1); }},
                    {3001, [](SimWorld& w) { Move(w, {4, 1}, 0); }},
                    {40000, [](SimWorld& w) { Move(w, {4, 1}, 3); }}}});
  return cases;
}

class LoopEquivalence : public ::testing::TestWithParam<std::tuple<Case, int>> {};

TEST_P(LoopEquivalence, SameStepsBytesTraceAndActivity) {
  const auto& [c, listing] = GetParam();
  const bool listTx = (listing & 1) != 0, listRx = (listing & 2) != 0;
  const Outcome ref = RunCase(c, CalcLoop::PerMillisecond, listTx, listRx);
  const Outcome fast = RunCase(c, CalcLoop::EventDriven, listTx, listRx);
  EXPECT_EQ(fast.result.outcome, ref.result.outcome);
  EXPECT_EQ(fast.result.timeMs, ref.result.timeMs);
  EXPECT_EQ(fast.result.steps, ref.result.steps);
  ASSERT_EQ(fast.steps.size(), ref.steps.size());
  ASSERT_GT(ref.steps.size(), 2u);
  for (std::size_t i = 0; i < ref.steps.size(); ++i) ASSERT_EQ(fast.steps[i], ref.steps[i]) << "step " << i + 1;
  EXPECT_EQ(fast.trace, ref.trace);
  EXPECT_EQ(fast.activity, ref.activity);
}

std::string CaseName(const ::testing::TestParamInfo<std::tuple<Case, int>>& info) {
  const int listing = std::get<1>(info.param);
  return std::get<0>(info.param).name + (listing == 0 ? "_unlisted" : listing == 1 ? "_tx" : "_tx_and_rx");
}

// Listing 0: neither BPDU list, 1: transmitted ones, 3: both.
INSTANTIATE_TEST_SUITE_P(Networks, LoopEquivalence,
                         ::testing::Combine(::testing::ValuesIn(Cases()), ::testing::Values(0, 1, 3)), CaseName);

// A run continued from an earlier step, and one resumed after it stopped
// and after its live world was changed from outside, go on exactly as the
// reference does.
TEST(LoopEquivalenceResume, ContinuingFromAnEarlierStepMatchesTheReference) {
  auto run = [](CalcLoop loop) {
    std::ostringstream trace;
    SimScenario scenario("resume");
    ScopedBpduTrace tracing(scenario, trace);
    NetworkBuilder net(scenario);
    Grid(3, 3)(net);
    net.Start();
    CalcInputs in;
    in.loop = loop;
    in.mode = ToTime;
    in.targetTimeMs = 4500;
    in.listTxBpdus = true;
    Calculate(scenario, in);
    scenario.GotoStep(scenario.StepCount() / 2);
    in.targetTimeMs = 9000;
    Calculate(scenario, in);
    // Changed outside any calculation, between two: the next step holds it.
    scenario.GotoStep(scenario.StepCount());
    stptest::PowerOffBridge(*scenario.tail, 5);
    in.mode = ToStability;
    Calculate(scenario, in);
    std::vector<std::vector<std::uint8_t>> steps;
    for (SimWorld* w : scenario.Steps()) steps.push_back(w->ArchiveBytes());
    return std::pair(steps, trace.str());
  };
  const auto ref = run(CalcLoop::PerMillisecond);
  const auto fast = run(CalcLoop::EventDriven);
  ASSERT_EQ(fast.first.size(), ref.first.size());
  for (std::size_t i = 0; i < ref.first.size(); ++i) ASSERT_EQ(fast.first[i], ref.first[i]) << "step " << i + 1;
  EXPECT_EQ(fast.second, ref.second);
}

}  // namespace
