// A designated port that learns or forwards while DESIGNATED_LISTEN (under
// 802.1D-2004 DESIGNATED_DISCARD) could fire goes on until its machines
// run: a port runs only when its task is kicked. This scan runs random
// networks through failures one millisecond at a time, watches every run of
// every port's machines, and checks that each such wait comes from the
// task scheduling alone, and that the run analysis reports the long ones as
// they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "network_fixture.h"
#include "sim/calculate.h"
#include "sim/task.h"
#include "sim/timer.h"
#include "stp/analysis.h"
#include "stp/analysis_walk.h"

namespace stptest {
namespace {

// The transition is the first out of DESIGNATED_PORT that holds.
bool ListenHolds(const StpPort& p) {
  if (!p.bridge->IsPowered() || p.role != DesignatedPort || p.selectedRole != DesignatedPort) return false;
  if (!p.forward && !p.agreed && !p.proposing && !p.operEdge) return false;
  if ((!p.learning && !p.forwarding && !p.synced) || (p.agreed && !p.synced) || (p.operEdge && !p.synced) ||
      (p.sync && p.synced))
    return false;
  if (p.rrWhile == 0 && p.reRoot) return false;
  return ((p.sync && !p.synced) || (p.reRoot && p.rrWhile != 0) || (p.v2004 && p.disputed)) && !p.operEdge &&
         (p.learn || p.forward);
}
// Port Role Transitions runs only when the bridge has selected and the
// port's pass was not stopped for a role selection.
bool MayTransit(const StpPort& p) { return p.bridge->selected && !p.bridge->reselect && !p.updtInfo; }
bool Owes(const StpPort& p) { return ListenHolds(p) && MayTransit(p); }

// Every run of a port's machines, seen from around the task body.
struct Runs {
  std::int32_t nowMs = 0;
  std::map<const StpPort*, std::int32_t> reRootMs;  // when REROOT last set reRoot on the port
  std::map<const StpPort*, int> leftOwing;          // runs that ended with the transition still owed
};
Runs* g_runs = nullptr;

void WatchedSmTask(CObject* subject, const void* frame, int flag) {
  StpPort* p = static_cast<StpPort*>(subject);
  bool someClear = false;
  p->bridge->ForEachPort([&](StpPort* q) { someClear |= !q->reRoot; });
  PortSmTaskFn(subject, frame, flag);
  bool allSet = true;
  p->bridge->ForEachPort([&](StpPort* q) { allSet &= q->reRoot; });
  if (someClear && allSet && p->role == RootPort)
    p->bridge->ForEachPort([&](StpPort* q) { g_runs->reRootMs[q] = g_runs->nowMs; });
  if (Owes(*p)) ++g_runs->leftOwing[p];
}

// A wait: the milliseconds at whose end the port owed the transition.
struct Wait {
  PortRef port;
  std::int32_t fromMs = 0, toMs = 0;
  std::int32_t tickRunMs = 0;   // its run after its bridge's next tick, as at its first millisecond
  std::int32_t heldUntilMs = 0;  // its run after the window in which its task was held by the run limit
  bool afterReRoot = false;     // REROOT set reRoot in its first millisecond
  bool idleAtStart = false;     // its task had no run owed then
  int leftOwing = 0;
};

struct Change {
  std::int32_t atMs;
  std::function<void(SimWorld&)> apply;
};

struct Case {
  Timers timers;
  std::vector<std::pair<std::int32_t, std::int32_t>> bridges;  // number, force version
  std::vector<LanPlan> lans;
  std::vector<Change> changes;  // the first is the first failure
  std::int32_t endMs = 0;
};

int Pick(std::mt19937& rng, int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); }

// Point-to-point links between bridges with free ports, and shared LANs.
struct Cabling {
  std::vector<int> nextPort;
  std::vector<LanPlan> lans;
  std::set<std::pair<int, int>> joined;
  explicit Cabling(int bridges) : nextPort(static_cast<std::size_t>(bridges) + 1, 1) {}
  PortRef Take(int b) { return {b, static_cast<std::uint8_t>(nextPort[static_cast<std::size_t>(b)]++)}; }
  bool Free(int b) const { return nextPort[static_cast<std::size_t>(b)] <= StpBridge::kMaxPorts; }
  void Link(int a, int b) {
    if (a == b || !Free(a) || !Free(b) || !joined.insert({std::min(a, b), std::max(a, b)}).second) return;
    lans.push_back({static_cast<std::int32_t>(lans.size() + 1), {Take(a), Take(b)}});
  }
  // A connected mesh: a random tree and some chords.
  void Mesh(std::mt19937& rng, int bridges, int chords) {
    for (int b = 2; b <= bridges; ++b) Link(b, 1 + Pick(rng, b - 1));
    for (int i = 0; i < chords; ++i) Link(1 + Pick(rng, bridges), 1 + Pick(rng, bridges));
  }
};

// Meshes of three to eight bridges whose root goes.
Case RootFailure(unsigned seed) {
  std::mt19937 rng(seed);
  const int bridges = 3 + Pick(rng, 6);
  Cabling c(bridges);
  c.Mesh(rng, bridges, 1 + Pick(rng, bridges + 1));
  Case out;
  for (int b = 1; b <= bridges; ++b) out.bridges.push_back({b, 2});
  out.lans = c.lans;
  const std::int32_t at = 30000 + Pick(rng, 2000);
  out.changes = {{at, [](SimWorld& w) { PowerOffBridge(w, 1); }}};
  out.endMs = at + 40000;
  return out;
}

// Up to twelve bridges with hubs, some STP-compatible, random timer
// settings, and one to three bridges or links failing one after another.
Case Failures(unsigned seed) {
  std::mt19937 rng(seed);
  const int bridges = 3 + Pick(rng, 10);
  Case out;
  out.timers.helloTimeMs = 1000 * (1 + Pick(rng, 2));
  out.timers.forwardDelayMs = 1000 * (4 + Pick(rng, 27));
  const int maxAgeLow = 2 * (out.timers.helloTimeMs / 1000 + 1);
  const int maxAgeHigh = std::min(40, 2 * (out.timers.forwardDelayMs / 1000 - 1));
  out.timers.maxAgeMs = 1000 * (maxAgeLow + Pick(rng, std::max(1, maxAgeHigh - maxAgeLow + 1)));
  out.timers.txHoldCount = 1 + Pick(rng, 9);
  Cabling c(bridges);
  c.Mesh(rng, bridges, Pick(rng, 2 * bridges));
  for (int hubs = Pick(rng, 3); hubs > 0; --hubs) {
    LanPlan hub{static_cast<std::int32_t>(c.lans.size() + 1), {}};
    for (int k = 2 + Pick(rng, 3); k > 0; --k)
      if (const int b = 1 + Pick(rng, bridges); c.Free(b)) hub.ports.push_back(c.Take(b));
    if (!hub.ports.empty()) c.lans.push_back(hub);
  }
  for (int b = 1; b <= bridges; ++b) out.bridges.push_back({b, Pick(rng, 10) == 0 ? 0 : 2});
  out.lans = c.lans;
  std::int32_t at = 20000 + Pick(rng, 20000);
  for (int e = 0, events = 1 + Pick(rng, 3); e < events; ++e) {
    if (e == 0 || Pick(rng, 3) == 0) {
      const int b = e == 0 && Pick(rng, 2) ? 1 : 1 + Pick(rng, bridges);
      out.changes.push_back({at, [b](SimWorld& w) {
                               if (FindBridge(w, b)->IsPowered()) PowerOffBridge(w, b);
                             }});
    } else {
      const PortRef ref = out.lans[static_cast<std::size_t>(Pick(rng, static_cast<int>(out.lans.size())))].ports[0];
      out.changes.push_back({at, [ref](SimWorld& w) {
                               if (FindPort(w, ref)->portEnabled) Unplug(w, ref);
                             }});
    }
    at += 1 + Pick(rng, 15000);
  }
  out.endMs = at + 40000;
  return out;
}

void Build(Network& net, const Case& c) {
  for (auto [b, forceVersion] : c.bridges) net.AddBridge(b, forceVersion);
  net.AddLans(c.lans);
}

// The waits of a run from its first failure on, one millisecond at a time
// on the live world, whose tasks run their body through WatchedSmTask.
std::vector<Wait> Waits(const Case& c, StpRevision revision) {
  Timers timers = c.timers;
  timers.revision = revision;
  Network net(timers);
  Build(net, c);
  CalcInputs in;
  in.mode = ToTime;
  in.targetTimeMs = 1000;
  net.Calculate(in);
  net.Scenario().AppendStep();
  SimWorld& w = net.Live();
  for (StpBridge* b : w.Bridges()) b->ForEachPort([](StpPort* p) { p->smTask.function = WatchedSmTask; });
  Runs runs;
  g_runs = &runs;
  std::vector<Wait> waits;
  std::map<const StpPort*, Wait> open;
  while (w.Time() < c.endMs) {
    runs.nowMs = w.Time() + 1;
    AdvanceOneMs(w);
    for (const Change& change : c.changes)
      if (change.atMs == w.Time()) change.apply(w);
    for (StpBridge* b : w.Bridges())
      b->ForEachPort([&](StpPort* p) {
        auto it = open.find(p);
        if (Owes(*p)) {
          if (it != open.end()) {
            if (p->smTask.Has(Task::Requested) && !p->smTask.Has(Task::Scheduled))
              it->second.heldUntilMs = std::max(it->second.heldUntilMs, p->smTask.windowTimer->expiry + 1);
            return;
          }
          Wait& wait = open[p];
          wait.port = {b->bridgeNumber, p->portNumber};
          wait.fromMs = w.Time();
          wait.tickRunMs = analysis::TickRunMs(*b, w.Time());
          wait.afterReRoot = runs.reRootMs.count(p) && runs.reRootMs[p] == w.Time();
          wait.idleAtStart = !p->smTask.Has(Task::Requested);
          runs.leftOwing[p] = 0;
        } else if (it != open.end()) {
          it->second.toMs = w.Time();
          it->second.leftOwing = runs.leftOwing[p];
          if (it->second.fromMs > c.changes.front().atMs) waits.push_back(it->second);
          open.erase(it);
        }
      });
  }
  g_runs = nullptr;
  return waits;
}

// The lingering ports the analysis finds in the same run, calculated as a
// page would be.
std::vector<analysis::Finding> Lingering(const Case& c) {
  Network net(c.timers);
  Build(net, c);
  CalcInputs in;
  in.mode = ToTime;
  in.targetTimeMs = c.endMs;
  in.hasChangeAt = [&c](std::int32_t t) {
    return std::any_of(c.changes.begin(), c.changes.end(), [t](const Change& ch) { return ch.atMs == t; });
  };
  in.changeHook = [&c](SimScenario& s) {
    for (const Change& change : c.changes)
      if (change.atMs == s.tail->Time()) change.apply(*s.tail);
  };
  net.Calculate(in);
  std::vector<analysis::Finding> out;
  for (const analysis::Finding& f : analysis::Analyse(net.Scenario(), {c.endMs, false, false}).findings)
    if (f.kind == analysis::FindingKind::LingeringPort) out.push_back(f);
  return out;
}

struct Family {
  const char* name;
  Case (*make)(unsigned seed);
  unsigned firstSeed, lastSeed;
  StpRevision revision;
};

std::ostream& operator<<(std::ostream& os, const Family& f) { return os << f.name; }

class LingeringScan : public ::testing::TestWithParam<Family> {};

TEST_P(LingeringScan, EveryWaitIsTheTaskSchedulingAndTheAnalysisTellsTheLongOnes) {
  const Family& family = GetParam();
  const bool draft = family.revision == StpRevision::D8;
  std::vector<std::int32_t> lengths;
  int longWaits = 0, found = 0;
  for (unsigned seed = family.firstSeed; seed <= family.lastSeed; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const Case c = family.make(seed);
    std::vector<Wait> longOnes;
    for (const Wait& wait : Waits(c, family.revision)) {
      const std::string at = "port " + std::to_string(wait.port.port) + " of bridge " +
                             std::to_string(wait.port.bridge) + " from " + std::to_string(wait.fromMs);
      lengths.push_back(wait.toMs - wait.fromMs);
      // A run of its machines takes the transition unless the pass stopped
      // for a role selection.
      EXPECT_EQ(wait.leftOwing, 0) << at;
      // The bridge's tick kicks every port within a second; a task that
      // its run limit holds runs when its window ends.
      EXPECT_LE(wait.toMs, std::max(wait.tickRunMs, wait.heldUntilMs)) << at;
      if (wait.toMs - wait.fromMs <= kTaskWindowMs) continue;
      // Longer than a kicked task waits: only REROOT leaves a port to wait
      // for a kick, and only in the draft.
      EXPECT_TRUE(draft) << at;
      EXPECT_TRUE(wait.afterReRoot && wait.idleAtStart) << at;
      longOnes.push_back(wait);
    }
    longWaits += static_cast<int>(longOnes.size());
    if (!draft) continue;
    // What the steps show of the long waits, each as it was: the same end,
    // and a start no earlier than the wait's (a step is recorded only when
    // a role or a state changes).
    for (const analysis::Finding& f : Lingering(c)) {
      if (f.fromMs <= c.changes.front().atMs) continue;
      ++found;
      ASSERT_EQ(f.ports.size(), 1u);
      const bool matches = std::any_of(longOnes.begin(), longOnes.end(), [&f](const Wait& wait) {
        return wait.port == PortRef{f.ports[0].bridge, static_cast<std::uint8_t>(f.ports[0].port)} &&
               wait.toMs == f.toMs && wait.fromMs <= f.fromMs;
      });
      EXPECT_TRUE(matches) << f.text;
    }
  }
  std::sort(lengths.begin(), lengths.end());
  std::printf("%s: %zu waits, median %d ms, longest %d ms; %d longer than a task window, %d of them found\n",
              family.name, lengths.size(), lengths.empty() ? 0 : lengths[lengths.size() / 2],
              lengths.empty() ? 0 : lengths.back(), longWaits, found);
  if (draft) {
    EXPECT_GT(found, 0) << "the scan saw no lingering port";
  }
}

// Few seeds, so that a sanitized build runs them in seconds, with long
// waits among them under the draft; docs/protocol-revisions.md gives the
// figures of seeds 1 to 300 of each family.
INSTANTIATE_TEST_SUITE_P(RandomRuns, LingeringScan,
                         ::testing::Values(Family{"RootFailureD8", RootFailure, 1, 16, StpRevision::D8},
                                           Family{"FailuresD8", Failures, 11, 20, StpRevision::D8},
                                           Family{"RootFailure2004", RootFailure, 1, 16, StpRevision::Rev2004},
                                           Family{"Failures2004", Failures, 11, 20, StpRevision::Rev2004}),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace stptest
