#include <gtest/gtest.h>

#include "network_fixture.h"

namespace stptest {
namespace {

constexpr std::int32_t kForwardDelay = 15000;

// Every port the converged tree forwards on, with the time it began.
std::map<PortRef, std::int32_t> ForwardingTimes(const Network& net, Network& mutableNet) {
  std::map<PortRef, std::int32_t> times;
  for (auto [ref, role] : ComputeExpectedTree(mutableNet.Live()).roles)
    if (role == RootPort || role == DesignatedPort) times[ref] = net.ForwardingSince(ref);
  return times;
}

std::vector<LanPlan> BinaryTree(int bridges) {
  std::vector<LanPlan> lans;
  for (int child = 2; child <= bridges; ++child)
    lans.push_back({child, {{child / 2, static_cast<std::uint8_t>(2 + child % 2)}, {child, 1}}});
  return lans;
}

struct TreeCase {
  const char* name;
  std::vector<LanPlan> lans;
};

class PointToPointTreeTest : public ::testing::TestWithParam<TreeCase> {};

TEST_P(PointToPointTreeTest, ForwardsByProposalAndAgreementLongBeforeOneForwardDelay) {
  Network net;
  net.AddLans(GetParam().lans);
  net.RunToStability();
  for (const std::string& fault : CheckConverged(net.Live())) ADD_FAILURE() << fault;
  // Each new root sends a burst of BPDUs and the hold count defers the
  // rest of a burst to the next tick, so a deep tree takes a few seconds.
  for (auto [ref, since] : ForwardingTimes(net, net)) {
    EXPECT_GE(since, 0) << "port " << int(ref.port) << " of bridge " << ref.bridge;
    EXPECT_LT(since, kForwardDelay / 3) << "port " << int(ref.port) << " of bridge " << ref.bridge;
  }
}

INSTANTIATE_TEST_SUITE_P(Trees, PointToPointTreeTest,
                         ::testing::Values(TreeCase{"Line", Line(6)}, TreeCase{"BinaryTree", BinaryTree(7)}),
                         [](const auto& test) { return std::string(test.param.name); });

// A superior BPDU received at t makes a role selection at t + 1, the
// state machines run at t + 2, the transmit task at t + 3, and the answer
// arrives at t + 4; an agreement lets the designated port forward at once.
TEST(Timing, AProposalIsAnsweredFourMillisecondsAfterItArrives) {
  Network net;
  net.AddLans({{1, {{1, 1}, {2, 1}}}});
  net.RunToStability();
  const std::string trace = net.Trace();
  const std::int32_t proposal = FirstTraceTime(trace, "  2.01< 1  2r  -P Dsgn");
  ASSERT_GT(proposal, 0);
  const std::int32_t agreement = FirstTraceTime(trace, "  1.01< 1  2r  t- Root LFA-");
  EXPECT_EQ(agreement, proposal + 4);
  EXPECT_EQ(net.ForwardingSince({2, 1}), proposal + 2);
  EXPECT_EQ(net.ForwardingSince({1, 1}), agreement);
}

TEST(Timing, InARingTheDesignatedPortFacingTheAlternateWaitsTwoForwardDelays) {
  Network net;
  net.AddLans(Ring(4));
  net.RunToStability();
  SimWorld& live = net.Live();
  for (const std::string& fault : CheckConverged(live)) ADD_FAILURE() << fault;

  // The alternate port and the designated port on its LAN.
  const ExpectedTree tree = ComputeExpectedTree(live);
  PortRef alternate{}, facing{};
  for (auto [ref, role] : tree.roles)
    if (role == AlternatePort) alternate = ref;
  ASSERT_NE(alternate.bridge, 0);
  const Node* lan = FindPort(live, alternate)->node->hub;
  for (auto [ref, role] : tree.roles)
    if (role == DesignatedPort && FindPort(live, ref)->node->hub == lan) facing = ref;
  ASSERT_NE(facing.bridge, 0);

  for (auto [ref, since] : ForwardingTimes(net, net)) {
    if (ref == facing) {
      EXPECT_GE(since, 2 * kForwardDelay - 1000);
      EXPECT_LE(since, 2 * kForwardDelay + 1000);
    } else {
      EXPECT_LT(since, kForwardDelay / 3) << "port " << int(ref.port) << " of bridge " << ref.bridge;
    }
  }
}

TEST(Timing, StpCompatibleBridgesNeedTwoForwardDelaysAndReportTopologyChangesByTcn) {
  Network net;
  for (int b = 1; b <= 3; ++b) net.AddBridge(b, 0);
  net.AddLans(Line(3));
  net.RunToStability();
  for (const std::string& fault : CheckConverged(net.Live())) ADD_FAILURE() << fault;
  for (auto [ref, since] : ForwardingTimes(net, net)) {
    EXPECT_GE(since, 2 * kForwardDelay - 2000) << "port " << int(ref.port) << " of bridge " << ref.bridge;
    EXPECT_LE(since, 2 * kForwardDelay + 2000) << "port " << int(ref.port) << " of bridge " << ref.bridge;
  }
  const std::string trace = net.Trace();
  EXPECT_EQ(FirstTraceTime(trace, "> 1  2r"), -1) << "an STP bridge sent an RST BPDU";
  // Going to forwarding is a topology change: bridge 2's root port reports
  // it by TCN, and the root signals it on in its Configuration BPDUs. (A
  // bridge at force version 0 takes no TCN in, so none is acknowledged.)
  const std::int32_t tcn = FirstTraceTime(trace, "  2.01> 1  0tcn", 2 * kForwardDelay - 2000);
  EXPECT_GE(tcn, 2 * kForwardDelay - 2000);
  EXPECT_LE(tcn, 2 * kForwardDelay + 2000);
  EXPECT_GE(FirstTraceTime(trace, "  1.02> 1  0c  t.", 2 * kForwardDelay - 2000), 2 * kForwardDelay - 2000);
}

TEST(Timing, AnRstpPortFacingAnStpBridgeMovesToStpBpdusAfterTheMigrationDelay) {
  Network net;
  net.AddBridge(1);
  net.AddBridge(2, 0);
  net.AddLans({{1, {{1, 1}, {2, 1}}}});
  CalcInputs in;
  in.mode = ToTime;
  in.targetTimeMs = 3000;
  net.Calculate(in);
  ASSERT_GT(FirstTraceTime(net.Trace(), "  1.01< 1  0c"), 0) << "the STP bridge spoke early";
  EXPECT_TRUE(FindPort(net.Live(), {1, 1})->sendRSTP) << "the partner's version counts only after the delay";

  // The first Configuration BPDU after the delay (one per Hello Time) turns it.
  in.targetTimeMs = 3000 + 2000 + 100;
  net.Calculate(in);
  EXPECT_FALSE(FindPort(net.Live(), {1, 1})->sendRSTP);

  net.RunToStability();
  for (const std::string& fault : CheckConverged(net.Live())) ADD_FAILURE() << fault;
  const std::string trace = net.Trace();
  const std::int32_t firstConfig = FirstTraceTime(trace, "  1.01> 1  0c");
  EXPECT_GT(firstConfig, 3000);
  EXPECT_EQ(FirstTraceTime(trace, "  1.01> 1  2r", firstConfig), -1) << "back to RSTP";
  // The STP bridge's root port reports its move to forwarding by TCN; the
  // RSTP bridge's designated port acknowledges it in its next Configuration.
  const std::int32_t tcn = FirstTraceTime(trace, "  2.01> 1  0tcn", firstConfig);
  ASSERT_GT(tcn, firstConfig);
  const std::int32_t ack = FirstTraceTime(trace, "  1.01> 1  0c  t. .... ...a", tcn);
  EXPECT_GT(ack, tcn);
  EXPECT_LE(ack, tcn + 2000 + 100);
}

}  // namespace
}  // namespace stptest
