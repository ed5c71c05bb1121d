// Small networks under 802.1D-2004: the roles, port states and times its
// machines give, worked by hand for the small ones, and where they part from
// the draft's.
//
// The simulator's timing (a kicked task runs a millisecond later) makes each
// hop of new information cost a few milliseconds: a BPDU taken in, a role
// selection a millisecond later, the ports' machines the next, their
// transmissions the next. Every bridge starts at 0 and, knowing no other,
// proposes on every port at 3 ms.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "network_fixture.h"

namespace stptest {
namespace {

LanPlan Link(std::int32_t lan, PortRef a, PortRef b) { return {lan, {a, b}}; }

constexpr std::int32_t kNever = -1;
constexpr std::int32_t kBeforeTheFailure = -2;

struct Expected {
  PortRef port;
  std::int32_t role;
  // When the port began to forward for good, in ms (after the failure when
  // the case has one, or kBeforeTheFailure); kNever for a port that does
  // not forward.
  std::int32_t forwardingSince;
};

struct SmallNetwork {
  const char* name;
  std::vector<LanPlan> lans;
  std::vector<std::int32_t> stpBridges;  // forced to STP
  std::vector<PortRef> edgePorts;        // alone on their LANs
  std::int32_t failingBridge;            // switched off once settled; 0: none
  std::vector<Expected> ports;
};

std::ostream& operator<<(std::ostream& os, const SmallNetwork& c) { return os << c.name; }

const std::vector<LanPlan> kMeshOfFour = {Link(1, {1, 1}, {2, 1}), Link(2, {1, 2}, {3, 1}), Link(3, {1, 3}, {4, 1}),
                                          Link(4, {2, 2}, {3, 2}), Link(5, {2, 3}, {4, 2}), Link(6, {3, 3}, {4, 3})};

const SmallNetwork kNetworks[] = {
    // Bridges 1, 2 and 3 in a triangle; 1 is root. At 4 ms bridges 2 and 3
    // hear 1's proposals, select their root ports at 5 ms, which agree at
    // once (every other port is synced, being new) and forward (the
    // re-rooted path, no recent root elsewhere); 1's ports take the
    // agreements and forward at 7 ms. Bridge 3's port 2 then hears bridge
    // 2's proposal for root 1 at cost 10, better than its own (bridge 3
    // sends the same root and cost), becomes alternate, and answers the
    // proposal with an agreement: ALTERNATE_PROPOSED syncs the bridge,
    // ALTERNATE_AGREED sets agree and sends it. Bridge 2's port 2 forwards
    // on it at 11 ms. The draft's alternate never answers, and that port
    // waits two Forward Delays there (30 s).
    {"Triangle",
     {Link(1, {1, 1}, {2, 1}), Link(2, {2, 2}, {3, 2}), Link(3, {3, 1}, {1, 2})},
     {},
     {},
     0,
     {{{1, 1}, DesignatedPort, 7},
      {{1, 2}, DesignatedPort, 7},
      {{2, 1}, RootPort, 5},
      {{3, 1}, RootPort, 5},
      {{2, 2}, DesignatedPort, 11},
      {{3, 2}, AlternatePort, kNever}}},
    // A ring of four: bridge 3 is two hops from the root either way and
    // takes bridge 2's side (the better designated bridge). Its port 2 is
    // the alternate, and it agrees with bridge 4's proposal as the
    // triangle's did: bridge 4's port 1 forwards at 11 ms, not at 30 s.
    {"RingOfFour",
     Ring(4),
     {},
     {},
     0,
     {{{1, 1}, DesignatedPort, 7},
      {{1, 2}, DesignatedPort, 7},
      {{2, 1}, RootPort, 5},
      {{2, 2}, DesignatedPort, 7},
      {{3, 1}, RootPort, 5},
      {{3, 2}, AlternatePort, kNever},
      {{4, 1}, DesignatedPort, 11},
      {{4, 2}, RootPort, 5}}},
    // Every bridge joined to every other: three alternates, each agreeing.
    {"MeshOfFour",
     kMeshOfFour,
     {},
     {},
     0,
     {{{1, 1}, DesignatedPort, 7},
      {{1, 2}, DesignatedPort, 7},
      {{1, 3}, DesignatedPort, 7},
      {{2, 1}, RootPort, 5},
      {{2, 2}, DesignatedPort, 11},
      {{2, 3}, DesignatedPort, 12},
      {{3, 1}, RootPort, 5},
      {{3, 2}, AlternatePort, kNever},
      {{3, 3}, DesignatedPort, 11},
      {{4, 1}, RootPort, 5},
      {{4, 2}, AlternatePort, kNever},
      {{4, 3}, AlternatePort, kNever}}},
    // A line of three: each root port agrees with the proposal it hears
    // first, so every designated port forwards within milliseconds; bridge
    // 2's port 2 at 7 ms, where the draft's took 11.
    {"LineOfThree",
     Line(3),
     {},
     {},
     0,
     {{{1, 2}, DesignatedPort, 7},
      {{2, 1}, RootPort, 5},
      {{2, 2}, DesignatedPort, 7},
      {{3, 1}, RootPort, 5}}},
    // Three bridges on a hub, a shared LAN: no agreement counts there, so
    // the designated port waits for fdWhile, which INIT_PORT set to Max Age
    // (20 s), learns, and forwards one forwardDelay later, which while it
    // sends RST BPDUs is Hello Time (2 s): at 22 s, not the draft's 30 s.
    // The root ports forward at once.
    {"Hub",
     {{1, {{1, 1}, {2, 1}, {3, 1}}}},
     {},
     {},
     0,
     {{{1, 1}, DesignatedPort, 22002}, {{2, 1}, RootPort, 5}, {{3, 1}, RootPort, 5}}},
    // Bridge 2 forced to STP in a line of three. Bridge 1 goes on sending
    // RST BPDUs, which bridge 2 ignores, until its migration delay (3 s) is
    // over and bridge 2's Configuration BPDUs move it to STP. Bridge 2 has
    // no rapid path: its root port waits for fdWhile from INIT_PORT (Max
    // Age, 20 s), learns, and forwards a Forward Delay later (15 s), at
    // 35 s; its designated port and bridge 1's, without agreements, the
    // same. Bridge 3's root port forwards at once, as an RSTP root port may
    // while no other port of its bridge has lately been root.
    {"StpCompatibleBridge",
     Line(3),
     {2},
     {},
     0,
     {{{1, 2}, DesignatedPort, 35002},
      {{2, 1}, RootPort, 35002},
      {{2, 2}, DesignatedPort, 35002},
      {{3, 1}, RootPort, 5}}},
    // An edge port alone on its LAN forwards as soon as it is designated.
    {"EdgePort",
     {Link(1, {1, 1}, {2, 1})},
     {},
     {{2, 2}},
     0,
     {{{1, 1}, DesignatedPort, 7}, {{2, 1}, RootPort, 5}, {{2, 2}, DesignatedPort, 1}}},
    // The mesh loses its root, bridge 1. Bridge 2 becomes root; bridges 3
    // and 4 each have nothing but stale information for root 1, which now
    // counts down through the ring of survivors with each hop's message age
    // (count to infinity, held back by the transmit hold count) until it
    // ages out. Times after the failure.
    {"RootFailure",
     kMeshOfFour,
     {},
     {},
     1,
     {{{2, 2}, DesignatedPort, 9002},
      {{2, 3}, DesignatedPort, kBeforeTheFailure},
      {{3, 2}, RootPort, 3},
      {{3, 3}, DesignatedPort, 11995},
      {{4, 2}, RootPort, 10994},
      {{4, 3}, AlternatePort, kNever}}},
};

class Revision2004Test : public ::testing::TestWithParam<SmallNetwork> {};

TEST_P(Revision2004Test, GivesTheRolesStatesAndTimesOfTheStandard) {
  const SmallNetwork& c = GetParam();
  Timers timers;
  timers.revision = StpRevision::Rev2004;
  Network net(timers);
  for (std::int32_t b : c.stpBridges) net.AddBridge(b, 0);
  net.AddLans(c.lans);
  for (PortRef ref : c.edgePorts) {
    StpPort* edge = net.Plug(ref, 100 + ref.bridge * 10 + ref.port);
    edge->edgePort = edge->adminEdge = edge->operEdge = true;
  }
  net.RunToStability(40);
  std::int32_t failedAt = 0;
  if (c.failingBridge) {
    failedAt = net.Live().Time() + 1;
    net.RunWithChangeAt(failedAt, [&c](SimWorld& w) { PowerOffBridge(w, c.failingBridge); }, 40);
  }
  SimWorld& live = net.Live();
  for (const std::string& fault : CheckConverged(live)) ADD_FAILURE() << fault;
  for (const Expected& e : c.ports) {
    const StpPort* p = FindPort(live, e.port);
    ASSERT_NE(p, nullptr);
    const std::string where = "port " + std::to_string(e.port.port) + " of bridge " + std::to_string(e.port.bridge);
    EXPECT_EQ(std::string(PortRoleName(p->role)), PortRoleName(e.role)) << where;
    const std::int32_t since = net.ForwardingSince(e.port);
    const std::int32_t after = since == kNever ? kNever : since < failedAt ? kBeforeTheFailure : since - failedAt;
    EXPECT_EQ(after, e.forwardingSince) << where;
  }
}

INSTANTIATE_TEST_SUITE_P(Networks, Revision2004Test, ::testing::ValuesIn(kNetworks),
                         [](const auto& network) { return std::string(network.param.name); });

}  // namespace
}  // namespace stptest
