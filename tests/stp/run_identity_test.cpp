// Whole runs of several networks pinned to the byte: the archive of every
// recorded world, the BPDU trace and the activity list hash to the values a
// reference run gave. A refactoring of the model that changes any of them
// changes behaviour or the clone format.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "network_fixture.h"
#include "sim/activity_log.h"

namespace stptest {
namespace {

std::uint64_t Fnv1a(const std::uint8_t* data, std::size_t size, std::uint64_t h = 14695981039346656037ull) {
  for (std::size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 1099511628211ull;
  return h;
}

std::uint64_t HashText(const std::string& text) {
  return Fnv1a(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

// The archives of every world of the scenario, head included, in ring order.
std::uint64_t HashWorlds(SimScenario& scenario) {
  std::uint64_t h = 14695981039346656037ull;
  SimWorld* w = scenario.head;
  do {
    const std::vector<std::uint8_t> bytes = w->ArchiveBytes();
    h = Fnv1a(bytes.data(), bytes.size(), h);
    w = w->next;
  } while (w != scenario.head);
  return h;
}

struct RunCase {
  const char* name;
  std::function<void(Network&)> run;
  std::uint64_t worlds;
  std::uint64_t trace;
  std::uint64_t activity;
  Timers timers = {};
};

std::ostream& operator<<(std::ostream& os, const RunCase& c) { return os << c.name; }

class RunIdentityTest : public ::testing::TestWithParam<RunCase> {};

TEST_P(RunIdentityTest, WorldsTraceAndActivityListAreUnchanged) {
  const RunCase& c = GetParam();
  Network net(c.timers);
  c.run(net);
  BuildActivityList(net.Scenario(), true, true, nullptr);
  std::ostringstream activity;
  WriteActivityList(net.Scenario(), activity);
  EXPECT_EQ(HashWorlds(net.Scenario()), c.worlds) << net.Scenario().StepCount() << " steps";
  EXPECT_EQ(HashText(net.Trace()), c.trace);
  EXPECT_EQ(HashText(activity.str()), c.activity);
}

std::vector<LanPlan> RingWithSharedLan() {
  std::vector<LanPlan> lans = Ring(4);
  lans.push_back({5, {{2, 3}, {4, 3}, {5, 1}}});
  return lans;
}

constexpr Timers kRev2004{.revision = StpRevision::Rev2004};

const RunCase kCases[] = {
    {"RingOfFour", [](Network& n) {
       n.AddLans(Ring(4));
       n.RunToStability();
     }, 16055164357070474471ull, 1060851425490068735ull, 8941730495809495756ull},
    {"RingWithSharedLan", [](Network& n) {
       n.AddLans(RingWithSharedLan());
       n.RunToStability();
     }, 15192656424002484796ull, 3412422167267915296ull, 2078893519780323635ull},
    {"LineWithStpBridge", [](Network& n) {
       n.AddBridge(2, 0);
       n.AddLans(Line(4));
       n.RunToStability();
     }, 11282589817015382711ull, 8810404570061690277ull, 17441108692886009790ull},
    {"RingLosesALink", [](Network& n) {
       n.AddLans(Ring(5));
       n.RunWithChangeAt(35000, [](SimWorld& w) { Unplug(w, {1, 2}); }, 40);
     }, 1259020851395987291ull, 4544786177971851529ull, 6872518851982333022ull},
    {"RootPowersOff", [](Network& n) {
       n.AddLans(RingWithSharedLan());
       n.RunWithChangeAt(35000, [](SimWorld& w) { PowerOffBridge(w, 1); }, 40);
     }, 8470232609158863929ull, 6805768230767507105ull, 10739157011428993042ull},
    {"ToTimeWithEdgePort", [](Network& n) {
       n.AddLans(Line(3));
       n.AddLans({{9, {{3, 4}}}});
       n.Plug({1, 5}, 10)->adminEdge = true;
       CalcInputs in;
       in.mode = ToTime;
       in.targetTimeMs = 7000;
       n.Calculate(in);
     }, 9992056747659572625ull, 6854419642010410355ull, 1440055658801435523ull},
    // 802.1D-2004's machines, pinned as the draft's are.
    {"RingWithSharedLanUnder2004", [](Network& n) {
       n.AddLans(RingWithSharedLan());
       n.RunToStability();
     }, 17311344559784223475ull, 13700431554362755173ull, 9615911037435813528ull, kRev2004},
    {"LineWithStpBridgeUnder2004", [](Network& n) {
       n.AddBridge(2, 0);
       n.AddLans(Line(4));
       n.RunToStability();
     }, 8264310298213934279ull, 296094953603980191ull, 985042726335344800ull, kRev2004},
    {"RootPowersOffUnder2004", [](Network& n) {
       n.AddLans(RingWithSharedLan());
       n.RunWithChangeAt(35000, [](SimWorld& w) { PowerOffBridge(w, 1); }, 40);
     }, 5215379281720629323ull, 13868477289092600188ull, 6361744501406583281ull, kRev2004},
    // Long enough for message age to run out round the ring and for the
    // tasks to reach their run limit.
    {"RingOfTwentyToTheBackstop", [](Network& n) {
       n.AddLans(Ring(20));
       CalcInputs in;
       in.backstopSecs = 50;
       n.Calculate(in);
     }, 2168788351929220874ull, 17239079277247477276ull, 16514108605339524164ull},
};

INSTANTIATE_TEST_SUITE_P(Networks, RunIdentityTest, ::testing::ValuesIn(kCases),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace stptest
