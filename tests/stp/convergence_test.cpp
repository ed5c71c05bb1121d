#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "network_fixture.h"

namespace stptest {
namespace {

// A point-to-point link between two ports, on its own LAN.
LanPlan Link(std::int32_t lan, PortRef a, PortRef b) { return {lan, {a, b}}; }

struct TopologyCase {
  const char* name;
  std::vector<LanPlan> lans;
  // Roles the tree must reach, beyond what the invariant check derives.
  std::vector<std::pair<PortRef, std::int32_t>> roles;
};

std::ostream& operator<<(std::ostream& os, const TopologyCase& c) { return os << c.name; }

// The tree is the same under both revisions.
class TopologyTest : public ::testing::TestWithParam<std::tuple<TopologyCase, StpRevision>> {};

TEST_P(TopologyTest, ConvergesToTheTreeThePriorityVectorsGive) {
  const TopologyCase& c = std::get<0>(GetParam());
  Timers timers;
  timers.revision = std::get<1>(GetParam());
  Network net(timers);
  net.AddLans(c.lans);
  // Under 2004 a designated port on a shared LAN, where no agreement can
  // come, waits Max Age and two Hello Times: longer than the usual wait.
  net.RunToStability(timers.revision == StpRevision::D8 ? 16 : 30);
  SimWorld& live = net.Live();
  for (const std::string& fault : CheckConverged(live)) ADD_FAILURE() << fault;
  for (auto [ref, role] : c.roles) {
    StpPort* p = FindPort(live, ref);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(PortRoleName(p->role), std::string(PortRoleName(role)))
        << "port " << int(ref.port) << " of bridge " << ref.bridge;
  }
  // The whole network agrees on the lowest-numbered bridge as root.
  for (StpBridge* b : MembersOf(live.bridges))
    b->ForEachPort([&](StpPort* p) {
      if (p->portEnabled) {
        EXPECT_EQ(p->designatedPriority.rootId, MakeBridgeVector(ComputeExpectedTree(live).rootBridge).rootId);
      }
    });
}

INSTANTIATE_TEST_SUITE_P(
    Networks, TopologyTest,
    ::testing::Combine(::testing::Values(
        TopologyCase{"Line",
                     {Link(1, {1, 1}, {2, 1}), Link(2, {2, 2}, {3, 1}), Link(3, {3, 2}, {4, 1})},
                     {{{1, 1}, DesignatedPort}, {{2, 1}, RootPort}, {{4, 1}, RootPort}}},
        TopologyCase{"Ring",
                     {Link(1, {1, 1}, {2, 1}), Link(2, {2, 2}, {3, 1}), Link(3, {3, 2}, {4, 1}),
                      Link(4, {4, 2}, {1, 2})},
                     // Bridge 3 is two hops either way: the tie goes to the
                     // better designated bridge, 2; its other port is blocked.
                     {{{3, 1}, RootPort}, {{3, 2}, AlternatePort}, {{4, 1}, DesignatedPort}}},
        TopologyCase{"FullMesh",
                     {Link(1, {1, 1}, {2, 1}), Link(2, {1, 2}, {3, 1}), Link(3, {1, 3}, {4, 1}),
                      Link(4, {2, 2}, {3, 2}), Link(5, {2, 3}, {4, 2}), Link(6, {3, 3}, {4, 3})},
                     {{{2, 1}, RootPort}, {{3, 1}, RootPort}, {{4, 1}, RootPort}, {{2, 2}, DesignatedPort},
                      {{3, 2}, AlternatePort}, {{4, 3}, AlternatePort}}},
        TopologyCase{"SharedLanOfFour",
                     {{7, {{3, 1}, {1, 1}, {4, 1}, {2, 1}}}},
                     {{{1, 1}, DesignatedPort}, {{2, 1}, RootPort}, {{3, 1}, RootPort}, {{4, 1}, RootPort}}},
        TopologyCase{"TwoPortsOfOneBridgeOnASharedLan",
                     {{1, {{1, 1}, {2, 1}, {2, 2}}}, Link(2, {2, 3}, {3, 1})},
                     {{{2, 1}, RootPort}, {{2, 2}, AlternatePort}, {{2, 3}, DesignatedPort}}},
        TopologyCase{"TwoPortsOfTheRootOnOneLan",
                     {{1, {{1, 1}, {1, 2}, {2, 1}}}},
                     {{{1, 1}, DesignatedPort}, {{1, 2}, BackupPort}, {{2, 1}, RootPort}}},
        TopologyCase{"SharedLanAndRing",
                     {Link(1, {1, 1}, {2, 1}), Link(2, {2, 2}, {3, 1}), Link(3, {3, 2}, {1, 2}),
                      {4, {{3, 3}, {4, 1}, {5, 1}}}, Link(5, {4, 2}, {5, 2})},
                     {{{4, 1}, RootPort}, {{5, 1}, RootPort}, {{4, 2}, DesignatedPort}, {{5, 2}, AlternatePort}}}),
                       ::testing::Values(StpRevision::D8, StpRevision::Rev2004)),
    [](const auto& test) {
      return std::string(std::get<0>(test.param).name) +
             (std::get<1>(test.param) == StpRevision::D8 ? "" : "_Rev2004");
    });

}  // namespace
}  // namespace stptest

namespace stptest {
namespace {

// The checker itself must see an unsettled tree: in a ring at 100 ms the
// port facing the alternate still waits for its forward delays.
TEST(ConvergenceCheck, ReportsARingThatHasNotSettledYet) {
  Network net;
  net.AddLans(Ring(4));
  CalcInputs in;
  in.mode = ToTime;
  in.targetTimeMs = 100;
  net.Calculate(in);
  const std::vector<std::string> faults = CheckConverged(net.Live());
  EXPECT_THAT(faults, ::testing::Contains("port 1 of bridge 4 does not forward"));
  EXPECT_THAT(faults, ::testing::Contains("forwarding tree does not join port 1 of bridge 4 to its LAN"));
}

}  // namespace
}  // namespace stptest
