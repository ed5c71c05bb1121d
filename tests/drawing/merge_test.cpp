// Merging a changed drawing into a running simulation: only the wiring and
// the power of the live world change; bridges keep their protocol state.
#include "drawing/merge.h"

#include <gtest/gtest.h>

#include "drawing/vocabulary.h"
#include "extract_fixture.h"
#include "sim/calculate.h"
#include "sim/lan.h"
#include "sim/timer.h"

namespace drawingtest {
namespace {

class MergeTest : public ExtractTest {
 protected:
  // Extraction, the rebuild's preparation and a run up to `ms`.
  void BuildAndRunTo(std::int32_t ms) {
    ASSERT_GE(Extract(), 0);
    SimScenario& s = Scenario();
    drawing::PrepareHeadWorld(*s.head);
    s.AppendStep();
    s.drawingWorld = s.currentWorld = s.tail;
    RunTo(ms);
  }
  void RunTo(std::int32_t ms) {
    CalcInputs in;
    in.mode = ToTime;
    in.targetTimeMs = ms;
    Calculate(Scenario(), in);
  }
  // As the calculation does at a change time: a step holding the state
  // before the change, then the merge into the new tail, which is shown.
  void NewStep() {
    Scenario().AppendStep();
    Scenario().currentWorld = Scenario().tail;
  }
  host::Status Merge() { return drawing::MergeTopology(*controller, Scenario(), *app); }

  SimScenario& Scenario() { return *controller->m_pScenario; }
  SimWorld& Live() { return *Scenario().tail; }
  StpBridge* LiveBridge(const Ref<MemShape>& group) { return Live().FindBridgeByShape(group); }
  StpPort* LivePort(const Ref<MemShape>& group, int slot) { return LiveBridge(group)->portSlots[slot]; }

  static bool Attached(const StpPort* p) { return p->node->IsAttached(); }
  static bool DrivesNothing(const StpPort* p) {
    for (const auto& cell : p->hostCells)
      if (cell) return false;
    return !p->farShowsTx;
  }
  static void Unglue(const Ref<MemShape>& segment, bool begin) {
    ASSERT_EQ(segment->FindCell(begin ? "BeginX" : "EndX")->SetFormula("9"), host::kOk);
  }
  static void SetPower(const Ref<MemShape>& group, const char* pattern) {
    ASSERT_EQ(Child(group, "IBridge")->FindCell("LinePattern")->SetFormula(pattern), host::kOk);
  }
};

TEST_F(MergeTest, SegmentEndMovedToAnotherBridgeRewiresOnlyThosePorts) {
  const Ref<MemShape> a = Bridge(0x111), b = Bridge(0x222), c = Bridge(0x333);
  const Ref<MemShape> s1 = Link(a, 1, c, 1);
  const Ref<MemShape> s2 = Link(b, 1, c, 2);
  ASSERT_NO_FATAL_FAILURE(BuildAndRunTo(5000));
  ASSERT_EQ(s1->data(1), "1");
  ASSERT_EQ(s2->data(1), "2");

  ASSERT_EQ(host::stencil::Glue(s1, true, b, 3), host::kOk);
  NewStep();
  StpBridge* const bridgeB = LiveBridge(b);
  StpBridge* const bridgeC = LiveBridge(c);
  const StpPriVect rootOfB = LivePort(b, 1)->portPriority;
  const std::int32_t roleOfC1 = LivePort(c, 1)->selectedRole;
  const std::int32_t roleOfC2 = LivePort(c, 2)->selectedRole;
  ASSERT_GE(Merge(), 0);

  // Same bridge objects, their machines where they were.
  EXPECT_EQ(LiveBridge(b), bridgeB);
  EXPECT_EQ(LiveBridge(c), bridgeC);
  EXPECT_EQ(ComparePriVect(LivePort(b, 1)->portPriority, rootOfB, true), 0);
  EXPECT_EQ(LivePort(c, 1)->selectedRole, roleOfC1);
  EXPECT_EQ(LivePort(c, 2)->selectedRole, roleOfC2);

  StpPort* const a1 = LivePort(a, 1);
  EXPECT_FALSE(Attached(a1));
  EXPECT_FALSE(a1->portEnabled);
  EXPECT_TRUE(DrivesNothing(a1));

  // The fresh walk meets B first, so S2 is LAN 1 now and S1 LAN 2.
  StpPort* const b3 = LivePort(b, 3);
  EXPECT_EQ(s1->data(1), "2");
  EXPECT_EQ(b3->LanNumber(), 2);
  EXPECT_EQ(LivePort(c, 1)->LanNumber(), 2);
  EXPECT_EQ(LivePort(b, 1)->LanNumber(), 1);
  EXPECT_EQ(LivePort(c, 2)->LanNumber(), 1);
  EXPECT_TRUE(b3->portEnabled);
  EXPECT_TRUE(b3->operPointToPointMAC);
  EXPECT_TRUE(IsCell(b3->hostCells[StpPort::kNearArrow], s1, "BeginArrow"));
  EXPECT_TRUE(IsCell(b3->hostCells[StpPort::kFarArrow], s1, "EndArrow"));
  std::int32_t expected = 1;
  for (SimLan* lan : MembersOf(Live().lans)) EXPECT_EQ(lan->number, expected++);
  EXPECT_EQ(expected, 3);

  // The merged port takes part from here on, and what it sends is traced.
  trace.str("");
  RunTo(12000);
  EXPECT_NE(trace.str().find("222.03>"), std::string::npos) << trace.str().substr(0, 400);
  EXPECT_EQ(LivePort(a, 1)->selectedRole, DisabledPort);
  EXPECT_NE(LivePort(b, 3)->selectedRole, DisabledPort);
  EXPECT_NE(LivePort(b, 1)->selectedRole, DisabledPort);
}

TEST_F(MergeTest, PortsTakeEdgePointToPointAndEnabledFromTheirNewLans) {
  const Ref<MemShape> a = Bridge(0x111), b = Bridge(0x222), c = Bridge(0x333);
  const Ref<MemShape> hub = Hub();
  Link(a, 1, hub, 1);
  const Ref<MemShape> sb = Link(b, 1, hub, 2);
  const Ref<MemShape> sc = Link(c, 1, hub, 3);
  Link(a, 2, b, 2);
  ASSERT_NO_FATAL_FAILURE(BuildAndRunTo(3000));
  EXPECT_FALSE(LivePort(a, 1)->operPointToPointMAC);
  EXPECT_TRUE(LivePort(a, 2)->operPointToPointMAC);

  // C's segment leaves the hub for a free end; B's leaves B.
  ASSERT_NO_FATAL_FAILURE(Unglue(sc, false));
  ASSERT_NO_FATAL_FAILURE(Unglue(sb, true));
  NewStep();
  ASSERT_GE(Merge(), 0);

  StpPort* const a1 = LivePort(a, 1);  // alone on the hub's LAN, no edge
  EXPECT_TRUE(Attached(a1));
  EXPECT_FALSE(a1->portEnabled);
  EXPECT_TRUE(a1->operPointToPointMAC);
  StpPort* const c1 = LivePort(c, 1);  // alone, but an edge now
  EXPECT_TRUE(Attached(c1));
  EXPECT_TRUE(c1->portEnabled);
  EXPECT_TRUE(c1->edgePort && c1->adminEdge && c1->operEdge);
  StpPort* const b1 = LivePort(b, 1);
  EXPECT_FALSE(Attached(b1));
  EXPECT_FALSE(b1->portEnabled);
  EXPECT_TRUE(DrivesNothing(b1));
  EXPECT_TRUE(LivePort(a, 2)->portEnabled);
  EXPECT_TRUE(LivePort(b, 2)->portEnabled);
}

TEST_F(MergeTest, BridgeSwitchedOffAndOnAgain) {
  const Ref<MemShape> a = Bridge(0x111), b = Bridge(0x222);
  Link(a, 1, b, 1);
  const Ref<MemShape> s2 = Link(a, 2, b, 2);
  ASSERT_NO_FATAL_FAILURE(BuildAndRunTo(5000));

  ASSERT_NO_FATAL_FAILURE(SetPower(b, "3"));
  NewStep();
  ASSERT_GE(Merge(), 0);
  StpBridge* const off = LiveBridge(b);
  EXPECT_EQ(off->power, pow_OFF);
  EXPECT_EQ(off->tickTimer->expiry, SysTimer::kStopped);
  for (int slot : {1, 2}) {
    StpPort* p = LivePort(b, slot);
    EXPECT_FALSE(Attached(p)) << slot;
    EXPECT_FALSE(p->portEnabled) << slot;
  }
  // Still plugged: the ports keep their segment ends to show they are off.
  EXPECT_TRUE(IsCell(LivePort(b, 2)->hostCells[StpPort::kNearArrow], s2, "EndArrow"));
  // A's ports are alone on their LANs now and not edges.
  EXPECT_FALSE(LivePort(a, 1)->portEnabled);

  RunTo(8000);
  ASSERT_NO_FATAL_FAILURE(SetPower(b, "1"));
  NewStep();
  ASSERT_GE(Merge(), 0);
  StpBridge* const on = LiveBridge(b);
  EXPECT_EQ(on->power, pow_ON);
  EXPECT_NE(on->tickTimer->expiry, SysTimer::kStopped);
  for (int slot : {1, 2}) {
    EXPECT_TRUE(Attached(LivePort(b, slot))) << slot;
    EXPECT_TRUE(LivePort(b, slot)->portEnabled) << slot;
    EXPECT_TRUE(LivePort(a, slot)->portEnabled) << slot;
  }
  RunTo(15000);
  EXPECT_EQ(LivePort(b, 1)->selectedRole, RootPort);
  EXPECT_EQ(LivePort(b, 2)->selectedRole, AlternatePort);
}

TEST_F(MergeTest, FailedExtractionLeavesTheLiveWorldAsItWas) {
  const Ref<MemShape> a = Bridge(0x111), b = Bridge(0x222);
  Link(a, 1, b, 1);
  ASSERT_NO_FATAL_FAILURE(BuildAndRunTo(2000));
  Link(a, 1, b, 2);  // a second segment on A's port 1
  NewStep();
  SimLan* const lans = Live().lans;
  const std::int32_t lanOfA1 = LivePort(a, 1)->LanNumber();
  EXPECT_EQ(Merge(), drawing::AsStatus(drawing::kErrTwoSegmentsOnPort));
  EXPECT_EQ(Live().lans, lans);
  EXPECT_EQ(LivePort(a, 1)->LanNumber(), lanOfA1);
  EXPECT_EQ(LivePort(b, 1)->LanNumber(), lanOfA1);
  EXPECT_TRUE(LivePort(a, 1)->portEnabled);
  EXPECT_FALSE(Attached(LivePort(b, 2)));
}

// A bridge the live world does not know (one dropped after the rebuild) is
// left out instead of being looked up through a missing match.
TEST_F(MergeTest, BridgeWithoutLiveCounterpartIsSkipped) {
  const Ref<MemShape> a = Bridge(0x111), b = Bridge(0x222);
  const Ref<MemShape> s1 = Link(a, 1, b, 1);
  ASSERT_NO_FATAL_FAILURE(BuildAndRunTo(2000));
  const Ref<MemShape> d = Bridge(0x444);
  ASSERT_EQ(host::stencil::Glue(s1, false, d, 1), host::kOk);
  NewStep();
  ASSERT_GE(Merge(), 0);
  EXPECT_EQ(LiveBridge(d), nullptr);
  EXPECT_TRUE(Attached(LivePort(a, 1)));
  EXPECT_TRUE(LivePort(a, 1)->portEnabled);
  EXPECT_FALSE(Attached(LivePort(b, 1)));
}

}  // namespace
}  // namespace drawingtest
