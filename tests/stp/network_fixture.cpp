/*
 * Builds and runs small bridge networks for tests, then checks the result against a spanning tree
 * worked out separately from the protocol. Network owns a scenario, its trace and a builder; plans
 * from Line or Ring go in through AddLans, and the first Calculate starts the network if nobody
 * has. The run helpers finish with Settle, which advances the live world past the recorded steps.
 * CheckConverged then compares each enabled port with ComputeExpectedTree, which takes port costs,
 * identifiers and LAN membership from the world but not the roles the bridges chose.
 */
#include "network_fixture.h"

#include <algorithm>
#include <limits>
#include <numeric>
#include <set>
#include <tuple>

#include "sim/lan.h"
#include "sim/timer.h"
#include "stp/bpdu_listener.h"

namespace stptest {

namespace {

// Fields not copied here, such as forceVersion, keep their BridgeSettings defaults.
BridgeSettings SettingsOf(Timers t) {
  BridgeSettings s;
  s.txHoldCount = t.txHoldCount;
  s.maxAgeMs = t.maxAgeMs;
  s.helloTimeMs = t.helloTimeMs;
  s.forwardDelayMs = t.forwardDelayMs;
  s.revision = t.revision;
  return s;
}

}  // namespace

Network::Network(Timers timers)
    : timers_(timers),
      scenario_(std::make_unique<SimScenario>("test")), tracing_(*scenario_, trace_), builder_(*scenario_, SettingsOf(timers)) {}

// The builder makes a bridge number once and keeps its first settings, so call this before a Plug
// that names the bridge, or forceVersion has no effect.
StpBridge* Network::AddBridge(std::int32_t number, std::int32_t forceVersion) {
  BridgeSettings settings = SettingsOf(timers_);
  settings.forceVersion = forceVersion;
  return &builder_.AddBridge(number, settings);
}

SimLan* Network::AddLan(std::int32_t number) { return &builder_.AddLan(number); }

StpPort* Network::Plug(PortRef ref, std::int32_t lanNumber) { return &builder_.Plug(ref, lanNumber); }

void Network::AddLans(const std::vector<LanPlan>& lans) {
  for (const LanPlan& lan : lans)
    for (const PortRef& ref : lan.ports) Plug(ref, lan.number);
}

void Network::Start() { builder_.Start(); }

// Tail equal to head means no step exists yet, so the network is started first. Later calls carry
// on with the same scenario.
void Network::Calculate(CalcInputs inputs) {
  if (scenario_->tail == scenario_->head) Start();
  ::Calculate(*scenario_, inputs);
  scenario_->currentWorld = scenario_->tail;
}

void Network::Settle(std::int32_t ms) {
  // In a step of its own, so that the recorded steps keep their times.
  scenario_->AppendStep();
  scenario_->currentWorld = scenario_->tail;
  // Advances the world directly, outside Calculate, so no stop condition or change hook applies
  // and exactly ms ticks are run.
  for (std::int32_t i = 0; i < ms; ++i) AdvanceOneMs(*scenario_->tail);
}

void Network::RunToStability(std::int32_t stabilitySecs) {
  CalcInputs in;
  in.mode = ToStability;
  in.stabilitySecs = stabilitySecs;
  Calculate(in);
  Settle();
}

void Network::RunWithChangeAt(std::int32_t atMs, std::function<void(SimWorld&)> change,
                              std::int32_t stabilitySecs) {
  CalcInputs in;
  in.mode = ToStability;
  in.stabilitySecs = stabilitySecs;
  in.backstopSecs = 199;
  in.hasChangeAt = [atMs](std::int32_t t) { return t == atMs; };
  // The hook does not look at the time itself; it relies on hasChangeAt naming atMs alone.
  in.changeHook = [change](SimScenario& s) { change(*s.tail); };
  Calculate(in);
  Settle();
}

// Gives the start of the last unbroken forwarding stretch, or -1 if the port is not forwarding in
// the final step. With forwarding at 2000, not at 3000, and again at 5000 and 6000, the result is
// 5000. A missing port counts as not forwarding, and the times are those of steps, so they are no
// finer than the steps kept.
std::int32_t Network::ForwardingSince(PortRef ref) const {
  std::int32_t since = -1;
  bool was = false;
  for (SimWorld* w : scenario_->Steps()) {
    StpPort* p = FindPort(*w, ref);
    const bool now = p && p->forwarding;
    if (now && !was) since = w->Time();
    if (!now) since = -1;
    was = now;
  }
  return since;
}

StpBridge* FindBridge(const SimWorld& world, std::int32_t number) { return world.FindBridge(number); }

StpPort* FindPort(const SimWorld& world, PortRef ref) {
  StpBridge* b = world.FindBridge(ref.bridge);
  return b ? b->PortAt(ref.port) : nullptr;
}

// The bridge must exist. Its ports leave their LANs before the power goes off, and
// SetPortsFromLans comes last so that neighbours left alone on a LAN see their ports disabled.
void PowerOffBridge(SimWorld& world, std::int32_t number) {
  StpBridge* b = FindBridge(world, number);
  b->ForEachPort([](StpPort* p) {
    DetachFromLan(p);
    p->Disable();
  });
  b->power = pow_OFF;
  b->PowerOff();
  SetPortsFromLans(&world);
}

void Unplug(SimWorld& world, PortRef ref) {
  StpPort* p = FindPort(world, ref);
  DetachFromLan(p);
  p->Disable();
  SetPortsFromLans(&world);
}

namespace {

// Ports on the same LAN share one hub node, so its address serves as the LAN's identity.
struct LivePort {
  StpPort* port;
  PortRef ref;
  const Node* lan;  // the hub node
};

std::vector<LivePort> EnabledPorts(const SimWorld& world) {
  std::vector<LivePort> out;
  for (StpBridge* b : world.Bridges()) {
    if (!b->IsPowered()) continue;
    b->ForEachPort([&](StpPort* p) {
      if (p->portEnabled && p->node && p->node->hub)
        out.push_back({p, {b->bridgeNumber, p->portNumber}, p->node->hub});
    });
  }
  return out;
}

// Bridge identifiers order as the low twelve bits of the number.
std::uint32_t IdKey(std::int32_t bridge) { return static_cast<std::uint32_t>(bridge) & 0xFFF; }
// Priority outranks number, and lower wins: priority 128 with number 2 gives 128 * 256 + 2 =
// 32770.
std::uint32_t PortKey(const StpPort* p) { return (std::uint32_t{p->portId.priority} << 8) | p->portId.number; }

// Disjoint sets over bridges and LANs alike. An unknown item becomes a set of its own on first
// lookup, and Join returns false when both ends were already connected, which is how a loop shows.
struct UnionFind {
  std::map<const void*, const void*> parent;
  const void* Find(const void* x) {
    if (!parent.count(x)) parent[x] = x;
    while (parent[x] != x) x = parent[x] = parent[parent[x]];
    return x;
  }
  bool Join(const void* a, const void* b) {
    a = Find(a);
    b = Find(b);
    if (a == b) return false;
    parent[a] = b;
    return true;
  }
};

}  // namespace

ExpectedTree ComputeExpectedTree(const SimWorld& world) {
  ExpectedTree tree;
  // The maps below hold pointers into this vector, and roles are decided by comparing those
  // addresses, so it must not change after this.
  const std::vector<LivePort> ports = EnabledPorts(world);
  std::map<const Node*, std::vector<const LivePort*>> byLan;
  std::set<std::int32_t> bridges;
  for (const LivePort& lp : ports) {
    byLan[lp.lan].push_back(&lp);
    bridges.insert(lp.ref.bridge);
  }

  // Components of the enabled network, each with its own root.
  UnionFind uf;
  // Bridges are keyed by number plus one cast to a pointer, so they can share the sets with hub
  // node addresses and bridge 0 does not become null.
  for (const LivePort& lp : ports) uf.Join(reinterpret_cast<const void*>(std::intptr_t{lp.ref.bridge} + 1), lp.lan);
  auto comp = [&](std::int32_t bridge) { return uf.Find(reinterpret_cast<const void*>(std::intptr_t{bridge} + 1)); };
  std::map<const void*, std::int32_t> rootOf;
  for (std::int32_t b : bridges) {
    auto [it, fresh] = rootOf.emplace(comp(b), b);
    // The lowest key wins, not the lowest number: bridge 4096 has key 0 and would beat bridge 1.
    if (!fresh && IdKey(b) < IdKey(it->second)) it->second = b;
  }

  // Shortest root path costs (Bellman-Ford; the networks are small).
  constexpr std::uint64_t kInf = std::numeric_limits<std::uint64_t>::max();
  std::map<std::int32_t, std::uint64_t> dist;
  for (std::int32_t b : bridges) dist[b] = rootOf[comp(b)] == b ? 0 : kInf;
  for (bool changed = true; changed;) {
    changed = false;
    for (auto& [lan, onLan] : byLan)
      for (const LivePort* from : onLan)
        for (const LivePort* to : onLan) {
          // Adding a cost to kInf would wrap round to a small distance, so bridges not yet reached
          // are passed over.
          if (from->ref.bridge == to->ref.bridge || dist[from->ref.bridge] == kInf) continue;
          // The receiving port's cost counts, not the sender's. In Ring(4) with equal costs c,
          // bridges 2 and 4 get c and bridge 3 gets 2c.
          std::uint64_t d = dist[from->ref.bridge] + static_cast<std::uint32_t>(to->port->ownPortCost);
          if (d < dist[to->ref.bridge]) {
            dist[to->ref.bridge] = d;
            changed = true;
          }
        }
  }

  // The designated port of each LAN: the best designated vector on it.
  auto designatedKey = [&](const LivePort* lp) {
    return std::tuple(IdKey(rootOf[comp(lp->ref.bridge)]), dist[lp->ref.bridge], IdKey(lp->ref.bridge),
                      PortKey(lp->port));
  };
  std::map<const Node*, const LivePort*> designated;
  for (auto& [lan, onLan] : byLan)
    designated[lan] = *std::min_element(onLan.begin(), onLan.end(), [&](const LivePort* a, const LivePort* b) {
      return designatedKey(a) < designatedKey(b);
    });

  // Each bridge's root port: the best root path vector among its ports.
  std::map<std::int32_t, const LivePort*> rootPort;
  std::map<std::int32_t, std::tuple<std::uint64_t, std::uint32_t, std::uint32_t, std::uint32_t>> bestVector;
  for (const LivePort& lp : ports) {
    const LivePort* d = designated[lp.lan];
    // The root bridge has no root port, and a LAN served by the bridge's own designated port
    // offers no path to the root.
    if (d->ref.bridge == lp.ref.bridge || rootOf[comp(lp.ref.bridge)] == lp.ref.bridge) continue;
    // Ties fall through from left to right. Bridge 3 in Ring(4) sees 2c on both ports; bridge 2
    // beats bridge 4, so port 1 becomes root port and port 2 alternate.
    auto v = std::tuple(dist[d->ref.bridge] + static_cast<std::uint32_t>(lp.port->ownPortCost), IdKey(d->ref.bridge),
                        PortKey(d->port), PortKey(lp.port));
    auto it = bestVector.find(lp.ref.bridge);
    if (it == bestVector.end() || v < it->second) {
      bestVector[lp.ref.bridge] = v;
      rootPort[lp.ref.bridge] = &lp;
    }
  }

  for (const LivePort& lp : ports) {
    const LivePort* d = designated[lp.lan];
    std::int32_t role;
    if (d == &lp)
      role = DesignatedPort;
    else if (rootPort.count(lp.ref.bridge) && rootPort[lp.ref.bridge] == &lp)
      role = RootPort;
    else if (d->ref.bridge == lp.ref.bridge)
      role = BackupPort;
    else
      role = AlternatePort;
    tree.roles[lp.ref] = role;
  }
  for (auto& [b, d] : dist) tree.rootPathCost[b] = static_cast<std::uint32_t>(d);
  // With several separate components, this names the root of the one holding the lowest-numbered
  // bridge. Without enabled ports it stays as constructed.
  if (!bridges.empty()) tree.rootBridge = rootOf[comp(*bridges.begin())];
  return tree;
}

// Returns one message per distinct fault; an empty list means the world matches the expected tree.
std::vector<std::string> CheckConverged(const SimWorld& world) {
  std::vector<std::string> faults;
  auto name = [](PortRef r) { return "port " + std::to_string(r.port) + " of bridge " + std::to_string(r.bridge); };
  const ExpectedTree tree = ComputeExpectedTree(world);
  const std::vector<LivePort> ports = EnabledPorts(world);

  std::map<const Node*, int> designatedCount;
  UnionFind fwd;
  for (const LivePort& lp : ports) {
    StpPort* p = lp.port;
    const std::int32_t want = tree.roles.at(lp.ref);
    // Both must match, so a role that is selected but not yet taken up is reported.
    if (p->role != want || p->selectedRole != want)
      faults.push_back(name(lp.ref) + " is " + PortRoleName(p->role) + " (selected " +
                       PortRoleName(p->selectedRole) + "), expected " + PortRoleName(want));
    const bool active = want == RootPort || want == DesignatedPort;
    if (p->forwarding != active || p->learning != active)
      faults.push_back(name(lp.ref) + (active ? " does not forward" : " forwards while blocked"));
    if (p->role == DesignatedPort) ++designatedCount[lp.lan];
    const void* bridgeNode = reinterpret_cast<const void*>(std::intptr_t{lp.ref.bridge} + 1);
    // Only forwarding ports are joined. Ring(3) has six nodes, three bridges and three LANs, so
    // five forwarding ports span it and a sixth is reported as a loop.
    if (p->forwarding && !fwd.Join(bridgeNode, lp.lan)) faults.push_back("forwarding loop through " + name(lp.ref));
    const StpPriVect& v = p->designatedPriority;
    if (v.rootPathCost != tree.rootPathCost.at(lp.ref.bridge))
      faults.push_back(name(lp.ref) + " has root path cost " + std::to_string(v.rootPathCost) + ", expected " +
                       std::to_string(tree.rootPathCost.at(lp.ref.bridge)));
  }
  for (const LivePort& lp : ports)
    if (designatedCount[lp.lan] != 1)
      faults.push_back("LAN " + std::to_string(SimLan::LanNumberOf(lp.port->node)) + " has " +
                       std::to_string(designatedCount[lp.lan]) + " designated ports");
  // The forwarding ports join every bridge and LAN that the enabled ports
  // join: the endpoints of every enabled port are connected through them.
  for (const LivePort& lp : ports) {
    const void* bridgeNode = reinterpret_cast<const void*>(std::intptr_t{lp.ref.bridge} + 1);
    if (fwd.Find(bridgeNode) != fwd.Find(lp.lan))
      faults.push_back("forwarding tree does not join " + name(lp.ref) + " to its LAN");
  }
  std::sort(faults.begin(), faults.end());
  // A LAN fault is added once for each port on that LAN; sorting brings the copies together so
  // that unique can drop them.
  faults.erase(std::unique(faults.begin(), faults.end()), faults.end());
  return faults;
}

}  // namespace stptest

namespace stptest {

// Matching lines must begin with a time in seconds, or std::stod throws. Adding 0.5 rounds to the
// nearest millisecond, as 2.003 * 1000 may fall just short of 2003. Returns -1 if no match is at
// or after fromMs.
std::int32_t FirstTraceTime(const std::string& trace, const std::string& text, std::int32_t fromMs) {
  std::istringstream in(trace);
  for (std::string line; std::getline(in, line);) {
    if (line.find(text) == std::string::npos) continue;
    const std::int32_t ms = static_cast<std::int32_t>(std::stod(line) * 1000 + 0.5);
    if (ms >= fromMs) return ms;
  }
  return -1;
}

// LAN b joins port 2 of bridge b to port 1 of bridge b + 1. A single bridge yields an empty plan.
std::vector<LanPlan> Line(int bridges) {
  std::vector<LanPlan> lans;
  for (int b = 1; b < bridges; ++b) lans.push_back({b, {{b, 2}, {b + 1, 1}}});
  return lans;
}

// The last LAN closes the line back to bridge 1. Ring(2) gives two parallel links, and Ring(1)
// puts both ports of one bridge on the same LAN.
std::vector<LanPlan> Ring(int bridges) {
  std::vector<LanPlan> lans = Line(bridges);
  lans.push_back({bridges, {{bridges, 2}, {1, 1}}});
  return lans;
}

}  // namespace stptest
