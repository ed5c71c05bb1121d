#include <gtest/gtest.h>

#include <memory>

#include "network_fixture.h"
#include "sim/timer.h"

namespace stptest {
namespace {

// After the ring's slowest port has settled; the runs keep going long
// enough for every change here.
constexpr std::int32_t kChangeAt = 35000;
constexpr std::int32_t kStabilitySecs = 40;

// An RST BPDU with the TC flag, sent after the change.
bool TcSignalledAfter(const std::string& trace, std::int32_t t) {
  return FirstTraceTime(trace, "2r  t", t) > t;
}

// Whether a port forwards in `after` that did not in `before`: what starts a
// topology change.
bool SomePortStartedForwarding(const SimWorld& before, const SimWorld& after) {
  bool started = false;
  for (StpBridge* b : MembersOf(after.bridges))
    b->ForEachPort([&](StpPort* p) {
      StpPort* old = FindPort(before, {b->bridgeNumber, p->portNumber});
      if (p->forwarding && !old->forwarding) started = true;
    });
  return started;
}

struct ChangeCase {
  const char* name;
  std::vector<LanPlan> lans;
  std::function<void(SimWorld&)> change;
  bool newForwarding;  // whether some port must take over forwarding
  // Whether a topology change follows. Losing a forwarding port starts
  // none, and neither does a port that becomes root port and forwards in
  // the same pass (an alternate taking over): its Topology Change machine
  // clears tc on its way out of INACTIVE.
  bool tcSignalled;
};

std::ostream& operator<<(std::ostream& os, const ChangeCase& c) { return os << c.name; }

class ReconvergenceTest : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(ReconvergenceTest, ReconvergesAndSignalsTheTopologyChange) {
  const ChangeCase& c = GetParam();
  Network net;
  net.AddLans(c.lans);
  net.RunWithChangeAt(kChangeAt, c.change, kStabilitySecs);
  SimWorld& live = net.Live();
  EXPECT_GT(live.Time(), kChangeAt);
  for (const std::string& fault : CheckConverged(live)) ADD_FAILURE() << fault;
  // The step recorded at the change holds the state before it.
  std::unique_ptr<SimWorld> before;
  for (SimWorld* w : net.Scenario().Steps())
    if (w->Time() == kChangeAt) before = net.Scenario().StepWorld(w->step);
  ASSERT_NE(before, nullptr);
  EXPECT_EQ(SomePortStartedForwarding(*before, live), c.newForwarding);
  EXPECT_EQ(TcSignalledAfter(net.Trace(), kChangeAt), c.tcSignalled);
}

// Bridge 3's root port in a ring of four (bridges 2 and 4 tie for it).
void UnplugRootPortOfBridge3(SimWorld& w) {
  StpBridge* b3 = FindBridge(w, 3);
  ASSERT_NE(b3->rootPort, b3->ports);
  Unplug(w, {3, b3->rootPort->portNumber});
}

INSTANTIATE_TEST_SUITE_P(
    Changes, ReconvergenceTest,
    ::testing::Values(ChangeCase{"RingLosesARootPortLink", Ring(4), UnplugRootPortOfBridge3, true, false},
                      ChangeCase{"LineSplitsInTwo", Line(4), [](SimWorld& w) { Unplug(w, {3, 1}); }, false, false},
                      ChangeCase{"RingLosesABridge", Ring(5), [](SimWorld& w) { PowerOffBridge(w, 2); }, true, true},
                      ChangeCase{"MeshLosesTheRoot",
                                 {{1, {{1, 1}, {2, 1}}}, {2, {{1, 2}, {3, 1}}}, {3, {{1, 3}, {4, 1}}},
                                  {4, {{2, 2}, {3, 2}}}, {5, {{2, 3}, {4, 2}}}, {6, {{3, 3}, {4, 3}}}},
                                 [](SimWorld& w) { PowerOffBridge(w, 1); }, true, true},
                      ChangeCase{"SharedLanLosesTheRoot", {{9, {{1, 1}, {2, 1}, {3, 1}, {4, 1}}}},
                                 [](SimWorld& w) { PowerOffBridge(w, 1); }, false, false}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(Reconvergence, APoweredOffBridgeStopsTickingAndItsPortsStayDisabled) {
  Network net;
  net.AddLans(Ring(4));
  net.RunWithChangeAt(kChangeAt, [](SimWorld& w) { PowerOffBridge(w, 2); }, kStabilitySecs);
  StpBridge* b2 = FindBridge(net.Live(), 2);
  EXPECT_EQ(b2->power, pow_OFF);
  EXPECT_EQ(b2->tickTimer->expiry, SysTimer::kStopped);
  b2->ForEachPort([](StpPort* p) {
    EXPECT_FALSE(p->portEnabled);
    EXPECT_EQ(p->role, DisabledPort);
    EXPECT_EQ(p->LanNumber(), 0);
    EXPECT_FALSE(p->tick);
  });
  // The change is a recorded power change: the world differs at once.
  bool powerStep = false;
  for (SimWorld* w : net.Scenario().Steps())
    if (FindBridge(*w, 2)->power == pow_OFF && w->Time() == kChangeAt + 1) powerStep = true;
  EXPECT_TRUE(powerStep);
}

TEST(Reconvergence, APoweredOnBridgeRejoinsThroughABeginPass) {
  Network net;
  net.AddLans(Ring(4));
  CalcInputs in;
  in.mode = ToStability;
  in.backstopSecs = 199;
  in.stabilitySecs = kStabilitySecs;
  constexpr std::int32_t kBackOn = kChangeAt + 10000;
  in.hasChangeAt = [](std::int32_t t) { return t == kChangeAt || t == kBackOn; };
  in.changeHook = [](SimScenario& s) {
    SimWorld& w = *s.tail;
    if (w.Time() == kChangeAt) {
      PowerOffBridge(w, 1);
      return;
    }
    // Power back on and re-plug as the merge does: the LANs are still there.
    StpBridge* b1 = FindBridge(w, 1);
    b1->power = pow_ON;
    b1->PowerOn();
    AttachToLan(b1->portSlots[1], w.FindLan(4));
    AttachToLan(b1->portSlots[2], w.FindLan(1));
    SetPortsFromLans(&w);
  };
  net.Calculate(in);
  EXPECT_GT(net.Live().Time(), kBackOn);
  for (const std::string& fault : CheckConverged(net.Live())) ADD_FAILURE() << fault;
  EXPECT_EQ(ComputeExpectedTree(net.Live()).rootBridge, 1);
}

}  // namespace
}  // namespace stptest

namespace stptest {
namespace {

// Regression: the INACTIVE row of the Topology Change machine was made to
// keep tc for a port that had just become root or designated, so an
// alternate taking over as root port signalled a topology change that this
// protocol edition does not start. It takes over at once and without TC.
TEST(Reconvergence, AnAlternatePortTakingOverAsRootPortForwardsAtOnceWithoutATopologyChange) {
  Network net;
  net.AddLans(Ring(4));
  net.RunWithChangeAt(kChangeAt, UnplugRootPortOfBridge3, kStabilitySecs);
  ASSERT_EQ(FindPort(net.Live(), {3, 2})->role, RootPort);
  const std::int32_t firstForwarding = FirstTraceTime(net.Trace(), "  3.02> 3  2r  -- Root LF", kChangeAt);
  EXPECT_GT(firstForwarding, kChangeAt);
  EXPECT_LE(firstForwarding, kChangeAt + 10);
  EXPECT_EQ(FirstTraceTime(net.Trace(), "  3.02> 3  2r  t", kChangeAt), -1);
}

}  // namespace
}  // namespace stptest
