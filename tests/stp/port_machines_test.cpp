// Behaviours of single ports and bridges that the network tests do not pin
// down: reception rules, timers, the hold count, edge ports, and the port
// ring.
#include <gtest/gtest.h>

#include "network_fixture.h"
#include "sim/timer.h"
#include "stp/path_cost.h"

namespace stptest {
namespace {

// Puts single ports and bridges into chosen states and checks how their machines answer. Most
// tests let the calculation loop carry a tiny network to a known moment, then overwrite port
// variables or hand the port a BPDU built here, call one machine directly and read the fields,
// logs or trace it leaves. Calculating and settling append new worlds, so a pointer obtained
// earlier goes on naming the older world and has to be looked up again through FindPort or
// FindBridge. Port timers hold milliseconds, while the times inside a BPDU go through MsToTime.
Bpdu DesignatedRstFrom(std::int32_t bridge, std::uint32_t cost = 0) {
  Bpdu b;
  b.version = 2;
  b.type = bpdu::kTypeRst;
  b.flags = bpdu::kRoleDesignated << bpdu::kRoleShift;
  b.vector = MakeBridgeVector(bridge);
  b.vector.rootPathCost = cost;
  b.vector.designatedPortId = PortId(0x80, 1);
  b.times = StpTimes{0, MsToTime(20000), MsToTime(2000), MsToTime(15000)};
  return b;
}

// Keeps the priority vector and times of the RST BPDU and changes just version, type and flags, so
// a differing reaction to the two comes from the format and not from the information.
Bpdu ConfigFrom(std::int32_t bridge) {
  Bpdu b = DesignatedRstFrom(bridge);
  b.version = 0;
  b.type = bpdu::kTypeConfig;
  b.flags = 0;
  return b;
}

// Bridge 5 with one edge port alone on LAN 1, run for a while: a
// designated port that hears nobody.
class LonePortTest : public ::testing::Test {
 protected:
  // Plug returns the port of the head world, where the edge flags must be set before calculating;
  // the tests need the port of the live world, hence the second lookup. forceVersion is read here,
  // so a derived fixture has to set it before calling this.
  void SetUp() override {
    net.AddBridge(5, forceVersion);
    port = net.Plug({5, 1}, 1);
    port->operEdge = port->adminEdge = true;
    CalcInputs in;
    in.mode = ToTime;
    in.targetTimeMs = 3000;
    net.Calculate(in);
    port = FindPort(net.Live(), {5, 1});
    ASSERT_EQ(port->role, DesignatedPort);
  }
  Network net;
  std::int32_t forceVersion = 2;
  StpPort* port = nullptr;
};

TEST_F(LonePortTest, AnEdgePortForwardsAtOnceWithoutProposingOrStartingATopologyChange) {
  EXPECT_TRUE(port->forwarding);
  // ForwardingSince gives -1 for a port that does not forward at the end, which would also be
  // below 20, so the check of forwarding above is needed too.
  EXPECT_LT(net.ForwardingSince({5, 1}), 20);
  EXPECT_EQ(port->tcWhile, 0);
  const std::string trace = net.Trace();
  // Finding a plain designated BPDU first proves that transmissions were traced; the two -1
  // results then mean that no such flags were sent, not that the trace is empty.
  EXPECT_GT(FirstTraceTime(trace, "  5.01> 1  2r  -- Dsgn"), 0);
  EXPECT_EQ(FirstTraceTime(trace, "2r  t"), -1);
  EXPECT_EQ(FirstTraceTime(trace, "2r  -P"), -1);
}

TEST_F(LonePortTest, SuperiorInformationIsTakenAtOnceAndEndsTheEdge) {
  port->ReceiveBpdu(DesignatedRstFrom(1));
  EXPECT_EQ(port->infoIs, Received);
  EXPECT_FALSE(port->operEdge);
  // Three hello times, 3 x 2000 ms: a message age of 0 leaves far more than that before Max Age.
  EXPECT_EQ(port->rcvdInfoWhile, 6000);
  ASSERT_EQ(port->rxLog.GetSize(), 1u);
  EXPECT_EQ(port->rxLog[0].lanNumber, 1);
  EXPECT_EQ(port->rxLog[0].bpdu.vector.bridgePortId, PortId(0xFF, 0xFF));
  EXPECT_EQ(port->msg.vector.bridgePortId, PortId(0xFF, 0xFF));

  // Worse information from another bridge is OtherMsg: it neither refreshes
  // the information nor replaces it.
  port->rcvdInfoWhile = 2000;
  port->ReceiveBpdu(DesignatedRstFrom(3));
  EXPECT_EQ(port->portPriority.rootId, MakeBridgeVector(1).rootId);
  EXPECT_EQ(port->rcvdInfoWhile, 2000);

  // The same designated bridge with worse information is believed at once.
  port->ReceiveBpdu(DesignatedRstFrom(1, 50));
  EXPECT_EQ(port->portPriority.rootPathCost, 50u);

  // A repeat with another message age restarts the timer from that age.
  Bpdu older = DesignatedRstFrom(1, 50);
  // The hop adds 1 s, so the age counts as 19 s and 20 - 19 = 1 s is left. That is less than three
  // hello times, so the timer gets 1000 rather than 6000.
  older.times.messageAge = MsToTime(18000);
  port->ReceiveBpdu(older);
  EXPECT_EQ(port->rcvdInfoWhile, 1000);
}

TEST_F(LonePortTest, InformationTooOldToKeepAgesOutInTheSameRun) {
  Bpdu old = DesignatedRstFrom(1);
  // 19 s plus the 1 s hop step reaches the Max Age of 20 s, so no lifetime is left and the same
  // call goes on from Received to Aged.
  old.times.messageAge = MsToTime(19000);
  port->ReceiveBpdu(old);
  EXPECT_EQ(port->rcvdInfoWhile, 0);
  EXPECT_EQ(port->infoIs, Aged);
}

TEST_F(LonePortTest, BpdusQueuedByAPortDisabledBeforeDeliveryAreDroppedUntraced) {
  // newInfo gives the port something to send and a txCount of 0 keeps the hold count from blocking
  // it, so the task queues one BPDU.
  port->newInfo = true;
  port->txCount = 0;
  PortTxTaskFn(port, nullptr, 0);
  ASSERT_EQ(port->CurrentTxQueue().GetSize(), 1u);
  ASSERT_EQ(port->txLog.GetSize(), 1u);
  EXPECT_EQ(port->txLog[0].time, net.Live().Time());
  // Taken after queueing and before delivery, so an unchanged trace shows that DeliverQueue itself
  // wrote nothing. The BPDU is already in txLog by then.
  const std::string before = net.Trace();
  port->portEnabled = false;
  port->DeliverQueue();
  EXPECT_TRUE(port->txQueueA.IsEmpty());
  EXPECT_TRUE(port->txQueueB.IsEmpty());
  EXPECT_EQ(net.Trace(), before);
}

TEST_F(LonePortTest, ADetachedPortStillQueuesAndLogsWithLanZeroButReachesNobody) {
  // The port is detached but not disabled, so unlike in the test before, delivery still writes a
  // trace line, with 0 in place of the LAN number.
  DetachFromLan(port);
  port->newInfo = true;
  port->txCount = 0;
  PortTxTaskFn(port, nullptr, 0);
  ASSERT_EQ(port->txLog.GetSize(), 1u);
  EXPECT_EQ(port->txLog[0].lanNumber, 0);
  port->DeliverQueue();
  EXPECT_TRUE(port->CurrentTxQueue().IsEmpty());
  EXPECT_GT(FirstTraceTime(net.Trace(), "  5.01> 0  2r"), 0);
}

TEST_F(LonePortTest, WithdrawingForwardWhileLearnStaysDropsToDiscardingAndBackToLearning) {
  ASSERT_TRUE(port->forwarding);
  // learn stays true, so a single call makes both moves: forwarding to discarding, then on to
  // learning. The discarding state in between is not visible afterwards.
  port->forward = false;
  port->PortStateTransition();
  EXPECT_FALSE(port->forwarding);
  EXPECT_TRUE(port->learning);
}

TEST_F(LonePortTest, MigrationFollowsForceVersionDownButNotBackUp) {
  ASSERT_TRUE(port->sendRSTP);
  port->bridge->forceVersion = 0;
  port->PortProtocolMigration();
  EXPECT_FALSE(port->sendRSTP);
  EXPECT_EQ(port->mdelayWhile, port->bridge->migrateTime);
  port->bridge->forceVersion = 2;
  // With the migration delay cleared, the missing RST BPDU is the one thing left to hold sendRSTP
  // down.
  port->mdelayWhile = 0;
  port->PortProtocolMigration();
  EXPECT_FALSE(port->sendRSTP) << "only a received RST BPDU brings it back";
  port->rcvdRSTP = true;
  port->PortProtocolMigration();
  EXPECT_TRUE(port->sendRSTP);
}

TEST_F(LonePortTest, ATopologyChangeIsPropagatedToTheOtherPortsAndEndsWithTheRole) {
  StpPort* other = port->bridge->AddPort(2, 2, kInitialDefaultPathCost);
  // An edge port starts no topology change, so the flag has to go before tc can have an effect. On
  // the point-to-point setting tcWhile becomes 2 x 2000 = 4000 ms with the default timers.
  port->operEdge = false;
  port->operPointToPointMAC = true;
  port->tc = true;
  port->TopologyChange();
  EXPECT_EQ(port->tcWhile, 2 * port->HelloTime());
  EXPECT_FALSE(port->tcProp);
  EXPECT_TRUE(other->tcProp);
  // On a shared LAN the change is signalled for Max Age.
  port->operPointToPointMAC = false;
  port->tc = true;
  port->TopologyChange();
  EXPECT_EQ(port->tcWhile, port->MaxAge());
  // A port that stops being root or designated clears it at once.
  port->role = AlternatePort;
  port->TopologyChange();
  EXPECT_EQ(port->tcWhile, 0);
  EXPECT_FALSE(port->tcActive);
}

TEST_F(LonePortTest, ATcnAtADesignatedPortIsAcknowledgedInTheNextConfiguration) {
  port->rcvdTcn = true;
  port->TopologyChange();
  EXPECT_EQ(port->tcAck, 1);
  Bpdu b;
  port->txConfig(b);
  EXPECT_TRUE(b.Has(bpdu::kTcAck));
  // At a root port the same TCN asks for no acknowledgement.
  port->tcAck = 0;
  port->role = RootPort;
  port->rcvdTcn = true;
  port->TopologyChange();
  EXPECT_EQ(port->tcAck, 0);
}

class StpLonePortTest : public LonePortTest {
 protected:
  void SetUp() override {
    // Must come before the base SetUp, which hands the value to AddBridge and runs the network.
    forceVersion = 0;
    LonePortTest::SetUp();
  }
};

TEST_F(StpLonePortTest, AnStpBridgeStoresRstAndTcnBpdusButActsOnlyOnConfiguration) {
  // msg and rxLog show that the BPDUs arrived; infoIs staying Mine and rcvdTcn staying false show
  // that the machines did not act on them.
  port->ReceiveBpdu(DesignatedRstFrom(1));
  EXPECT_EQ(port->msg.type, bpdu::kTypeRst);
  EXPECT_EQ(port->infoIs, Mine);
  EXPECT_FALSE(port->rcvdBpdu);
  Bpdu tcn;
  tcn.type = bpdu::kTypeTcn;
  port->ReceiveBpdu(tcn);
  EXPECT_FALSE(port->rcvdTcn);
  EXPECT_EQ(port->rxLog.GetSize(), 2u);

  // Same bridge and same vector as the RST BPDU above, so it is the type that makes this one
  // count.
  port->ReceiveBpdu(ConfigFrom(1));
  EXPECT_EQ(port->infoIs, Received);
  EXPECT_TRUE(port->rcvdSTP);
}

TEST(PortMachines, ABpduForAPortWithoutARoleLeavesNoTrace) {
  Network net;
  net.AddBridge(1);
  StpPort* p = net.Plug({1, 1}, 1);
  ASSERT_EQ(p->role, DisabledPort);
  p->ReceiveBpdu(DesignatedRstFrom(2));
  EXPECT_TRUE(p->rxLog.IsEmpty());
  EXPECT_EQ(p->msg.type, 0);
  EXPECT_EQ(p->msg.vector.rootPathCost, 0u);
}

TEST(PortMachines, TimersExpireOnTheTickThatBringsThemToZero) {
  Network net;
  net.AddBridge(1);
  StpPort* p = net.Plug({1, 1}, 1);
  p->fdWhile = 1500;
  p->rrWhile = 1000;
  p->txCount = 1;
  // One tick takes 1000 ms off a timer and one off txCount, and neither goes below zero: fdWhile
  // runs 1500, 500, 0. The call uses up the tick, so it must be set again before each further
  // step.
  p->tick = true;
  p->PortTimers();
  EXPECT_EQ(p->fdWhile, 500);
  EXPECT_EQ(p->rrWhile, 0);
  EXPECT_EQ(p->txCount, 0);
  EXPECT_FALSE(p->tick);
  p->tick = true;
  p->PortTimers();
  EXPECT_EQ(p->fdWhile, 0);
  EXPECT_EQ(p->txCount, 0);
  p->PortTimers();  // no tick, no change
  EXPECT_EQ(p->fdWhile, 0);
}

TEST(PortMachines, TheHoldCountLimitsABurstAndReleasesOnePerTick) {
  Timers timers;
  timers.txHoldCount = 2;
  Network net(timers);
  net.AddBridge(1);
  net.Plug({1, 1}, 1)->operEdge = true;
  CalcInputs in;
  in.mode = ToTime;
  in.targetTimeMs = 500;
  net.Calculate(in);
  StpPort* p = FindPort(net.Live(), {1, 1});
  // Forgets what the run itself sent, so the burst starts with the full allowance of 2: two calls
  // send, the third returns false and leaves newInfo set.
  p->txCount = 0;
  Bpdu buffer;
  int sent = 0;
  for (int change = 0; change < 3; ++change) {
    p->newInfo = true;
    if (p->PortTransmit(&buffer)) ++sent;
  }
  EXPECT_EQ(sent, 2);
  EXPECT_TRUE(p->newInfo) << "the held information waits";
  p->PortTransmit(nullptr);
  EXPECT_FALSE(p->txPending);
  // The tick lowers txCount from 2 to 1, below the limit, so the waiting information goes out
  // without newInfo being set again.
  p->tick = true;
  p->PortTimers();
  EXPECT_TRUE(p->PortTransmit(&buffer));
  EXPECT_EQ(buffer.type, bpdu::kTypeRst);
  EXPECT_EQ(buffer.vector.bridgePortId, PortId(0xA5, 0xA5));
}

TEST(PortMachines, PortRingOrderSentinelAndUnattachedPorts) {
  Network net;
  StpBridge* b = net.AddBridge(1);
  // The constructor links the port into the bridge's ring by port number, whatever the order of
  // creation, and an equal number goes behind the one already there.
  auto* p3 = new StpPort(3, b, nullptr, false);
  auto* p1 = new StpPort(1, b, nullptr, false);
  auto* p3again = new StpPort(3, b, nullptr, false);
  net.Plug({1, 2}, 1);
  net.Plug({2, 1}, 1);
  std::vector<StpPort*> ring;
  b->ForEachPort([&](StpPort* p) { ring.push_back(p); });
  ASSERT_EQ(ring.size(), 4u);
  EXPECT_EQ(ring[0], p1);
  EXPECT_EQ(ring[1]->portNumber, 2);
  EXPECT_EQ(ring[2], p3);
  EXPECT_EQ(ring[3], p3again);

  net.RunToStability();
  StpBridge* live = FindBridge(net.Live(), 1);
  live->ForEachPort([](StpPort* p) {
    if (p->portNumber == 2) return;
    EXPECT_FALSE(p->portEnabled);
    EXPECT_EQ(p->role, DisabledPort);
    EXPECT_TRUE(p->txLog.IsEmpty());
  });
  // The sentinel stands for the bridge itself: ForEachPort passes over it, and rootPort points to
  // it while the bridge is root, as bridge 1 is here.
  StpPort* s = live->ports;
  EXPECT_EQ(s->infoIs, Mine);
  EXPECT_EQ(s->role, DisabledPort);
  EXPECT_EQ(live->rootPort, s);
  EXPECT_EQ(s->rootPriority.rootId, MakeBridgeVector(1).rootId);
}

TEST(PortMachines, AStateMachineRunStopsAtTheFirstPassThatAsksForRoleSelection) {
  Network net;
  net.AddBridge(1);
  net.Plug({1, 1}, 1)->operEdge = true;
  CalcInputs in;
  in.mode = ToTime;
  in.targetTimeMs = 100;
  net.Calculate(in);
  StpPort* p = FindPort(net.Live(), {1, 1});
  StpBridge* b = p->bridge;
  ASSERT_FALSE(b->reselect);
  p->Disable();
  PortSmTaskFn(p, nullptr, 0);
  EXPECT_TRUE(b->reselect);
  // The pass ended after Port Information: the role waits for selection.
  EXPECT_EQ(p->infoIs, Disabled);
  EXPECT_EQ(p->role, DesignatedPort);
  // Advances the live world in place, so p and b stay valid. Selection and the port's reaction
  // take one millisecond each, which is why two steps are needed.
  AdvanceOneMs(net.Live());  // the bridge task selects
  EXPECT_EQ(p->selectedRole, DisabledPort);
  AdvanceOneMs(net.Live());  // the port follows
  EXPECT_EQ(p->role, DisabledPort);
  EXPECT_FALSE(p->forwarding);
}

TEST(Bridge, RoleSelectionOfABridgeAloneAndTheMessageAgeStep) {
  Timers timers;
  timers.maxAgeMs = 40000;
  Network net(timers);
  net.AddLans(Line(3));
  net.RunToStability();
  StpBridge* b1 = FindBridge(net.Live(), 1);
  StpPort* p = b1->portSlots[2];
  EXPECT_EQ(b1->rootPort, b1->ports);
  EXPECT_TRUE(IsSameAs(p->designatedPriority, [] {
    StpPriVect v = MakeBridgeVector(1);
    v.designatedPortId = PortId(0x80, 2);
    return v;
  }()));
  EXPECT_EQ(p->designatedTimes, (StpTimes{0, MsToTime(40000), MsToTime(2000), MsToTime(15000)}));
  // With Max Age 40 s the message age grows by 3 s per hop.
  EXPECT_EQ(FindPort(net.Live(), {2, 2})->designatedTimes.messageAge, MsToTime(3000));
  EXPECT_EQ(FindPort(net.Live(), {3, 1})->portTimes.messageAge, MsToTime(3000));
  // A powered-off bridge gets no ticks: its timers stand still.
  StpBridge* b3 = FindBridge(net.Live(), 3);
  b3->PowerOff();
  StpPort* p3 = b3->portSlots[1];
  const std::int32_t helloWhen = p3->helloWhen;
  // A timer already at zero would stand still with or without ticks and prove nothing.
  ASSERT_NE(helloWhen, 0);
  net.Settle(3000);
  p3 = FindPort(net.Live(), {3, 1});
  EXPECT_EQ(p3->helloWhen, helloWhen);
  EXPECT_FALSE(p3->tick);
}

}  // namespace
}  // namespace stptest

namespace stptest {
namespace {

TEST(PortMachines, NewPortsTakeTheDefaultPathCostOfTheirTime) {
  Network net;
  StpBridge* b = net.AddBridge(1);
  auto* before = new StpPort(1, b, nullptr, false);
  SetDefaultPathCost(19);
  auto* after = new StpPort(2, b, nullptr, false);
  // The default outlives this test's network, so it is put back for the tests that run later in
  // the same process.
  SetDefaultPathCost(kInitialDefaultPathCost);
  EXPECT_EQ(before->ownPortCost, kInitialDefaultPathCost);
  EXPECT_EQ(after->ownPortCost, 19);
  EXPECT_EQ(b->ports->ownPortCost, 0);
}

}  // namespace
}  // namespace stptest
