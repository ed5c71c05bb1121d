// The event-driven loop records a step by writing again only the objects its
// change marks name, and its change test compares only those: a write the
// marks miss records a wrong step, or none. Random networks of both protocol
// revisions (STP and RSTP bridges, shared LANs) lose a bridge or a port and
// get it back, with and without the BPDU lists; every step must hold the
// bytes of the whole archive the per-millisecond reference records, and the
// trace must be the same.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "network_fixture.h"

namespace stptest {
namespace {

struct Plan {
  int bridges = 0;
  std::vector<std::int32_t> forceVersion;  // by bridge number
  std::vector<LanPlan> lans;
  std::int32_t victim = 1;
  bool powerOff = false;  // else one of its ports is unplugged and plugged back
};

// A line through every bridge keeps the network joined; further links and
// shared LANs make loops, alternates and backups.
Plan MakePlan(unsigned seed) {
  std::mt19937 rng(seed);
  Plan plan;
  plan.bridges = 3 + static_cast<int>(rng() % 6);
  plan.forceVersion.assign(static_cast<std::size_t>(plan.bridges) + 1, 2);
  for (int b = 1; b <= plan.bridges; ++b)
    if (rng() % 5 == 0) plan.forceVersion[static_cast<std::size_t>(b)] = 0;
  std::vector<std::uint8_t> nextPort(static_cast<std::size_t>(plan.bridges) + 1, 1);
  auto port = [&](int b) -> std::uint8_t {
    std::uint8_t& n = nextPort[static_cast<std::size_t>(b)];
    return n <= StpBridge::kMaxPorts ? n++ : 0;
  };
  auto lan = [&](std::vector<int> members) {
    LanPlan l{static_cast<std::int32_t>(plan.lans.size() + 1), {}};
    for (int b : members)
      if (const std::uint8_t p = port(b)) l.ports.push_back({b, p});
    if (l.ports.size() >= 2) plan.lans.push_back(l);
  };
  for (int b = 1; b < plan.bridges; ++b) lan({b, b + 1});
  const int extra = 2 + static_cast<int>(rng() % 5);
  for (int i = 0; i < extra; ++i) {
    const int size = rng() % 3 == 0 ? 3 : 2;
    std::vector<int> members;
    for (int k = 0; k < size; ++k) members.push_back(1 + static_cast<int>(rng() % plan.bridges));
    lan(members);
  }
  plan.victim = 1 + static_cast<int>(rng() % plan.bridges);
  plan.powerOff = rng() % 2 == 0;
  return plan;
}

struct Recorded {
  std::vector<std::vector<std::uint8_t>> steps;
  std::string trace;
};

constexpr std::int32_t kFailAt = 9000;
constexpr std::int32_t kBackAt = 26003;

Recorded RunPlan(const Plan& plan, StpRevision revision, CalcLoop loop, bool listBpdus) {
  Timers timers;
  timers.revision = revision;
  Network net(timers);
  for (int b = 1; b <= plan.bridges; ++b) net.AddBridge(b, plan.forceVersion[static_cast<std::size_t>(b)]);
  net.AddLans(plan.lans);
  // The victim's first port and the LAN it leaves and rejoins.
  const LanPlan* home = nullptr;
  for (const LanPlan& l : plan.lans)
    for (const PortRef& r : l.ports)
      if (r.bridge == plan.victim && r.port == 1) home = &l;
  CalcInputs in;
  in.loop = loop;
  in.mode = ToStability;
  in.backstopSecs = 70;
  in.listTxBpdus = in.listRxBpdus = listBpdus;
  in.hasChangeAt = [](std::int32_t t) { return t == kFailAt || t == kBackAt; };
  in.hasChangeAhead = [](std::int32_t t) { return t <= kBackAt; };
  in.changeHook = [&](SimScenario& s) {
    SimWorld& w = *s.tail;
    const bool back = w.Time() == kBackAt;
    if (plan.powerOff && !back) return PowerOffBridge(w, plan.victim);
    if (!home) return;
    if (!back) return Unplug(w, {plan.victim, 1});
    StpBridge* b = FindBridge(w, plan.victim);
    if (plan.powerOff) {
      for (const LanPlan& l : plan.lans)
        for (const PortRef& r : l.ports)
          if (r.bridge == plan.victim) AttachToLan(b->PortAt(r.port), w.FindLan(l.number));
      b->power = pow_ON;
      b->PowerOn();
    } else {
      AttachToLan(b->PortAt(1), w.FindLan(home->number));
    }
    SetPortsFromLans(&w);
  };
  Recorded run;
  net.Calculate(in);
  for (SimWorld* w : net.Scenario().Steps()) run.steps.push_back(w->ArchiveBytes());
  run.trace = net.Trace();
  return run;
}

class ChangeMarks : public ::testing::TestWithParam<std::tuple<unsigned, StpRevision, bool>> {};

TEST_P(ChangeMarks, StepsRecordedByMarksAreTheWholeArchivesOfTheReference) {
  const auto [seed, revision, listBpdus] = GetParam();
  const Plan plan = MakePlan(seed);
  const Recorded ref = RunPlan(plan, revision, CalcLoop::PerMillisecond, listBpdus);
  const Recorded fast = RunPlan(plan, revision, CalcLoop::EventDriven, listBpdus);
  ASSERT_GT(ref.steps.size(), 3u);
  ASSERT_EQ(fast.steps.size(), ref.steps.size());
  for (std::size_t i = 0; i < ref.steps.size(); ++i)
    ASSERT_TRUE(fast.steps[i] == ref.steps[i]) << "step " << i + 1 << " of " << ref.steps.size();
  EXPECT_EQ(fast.trace, ref.trace);
}

std::string CaseName(const ::testing::TestParamInfo<std::tuple<unsigned, StpRevision, bool>>& test) {
  const auto& [seed, revision, listBpdus] = test.param;
  return std::string(revision == StpRevision::D8 ? "D8_" : "Rev2004_") + (listBpdus ? "listed_" : "unlisted_") +
         std::to_string(seed);
}

INSTANTIATE_TEST_SUITE_P(Seeds, ChangeMarks,
                         ::testing::Combine(::testing::Range(1u, 25u),
                                            ::testing::Values(StpRevision::D8, StpRevision::Rev2004),
                                            ::testing::Bool()),
                         CaseName);

}  // namespace
}  // namespace stptest
