// Findings and metrics of a calculated run, from its recorded steps.
#include "stp/analysis.h"

#include <algorithm>
#include <array>
#include <climits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <tuple>

#include "sim/calculate.h"
#include "sim/lan.h"
#include "sim/scenario.h"
#include "sim/task.h"
#include "sim/timer.h"
#include "sim/world.h"
#include "stp/analysis_walk.h"
#include "stp/bridge.h"
#include "stp/port.h"

namespace analysis {
namespace {

// Timers count whole ticks: one tick of slack on top of a protocol time.
constexpr std::int32_t kTickSlackMs = 1000;
// This many ageings of one bridge's information make a finding.
constexpr int kAgeingRepeats = 3;

// Union-find over small integer ids.
class Dsu {
 public:
  int Add() {
    parent_.push_back(static_cast<int>(parent_.size()));
    return parent_.back();
  }
  int Find(int x) {
    while (parent_[static_cast<std::size_t>(x)] != x) {
      auto& p = parent_[static_cast<std::size_t>(x)];
      p = parent_[static_cast<std::size_t>(p)];
      x = p;
    }
    return x;
  }
  bool Join(int a, int b) {
    a = Find(a);
    b = Find(b);
    if (a == b) return false;
    parent_[static_cast<std::size_t>(a)] = b;
    return true;
  }

 private:
  std::vector<int> parent_;
};

// A world as a graph: bridges and LANs as nodes, ports as edges.
struct Graph {
  struct Edge {
    int bridgeNode;
    int lanNode;
    const StpPort* port;
  };
  std::vector<const StpBridge*> bridges;  // node i is bridges[i]
  std::map<const Node*, int> lanNodes;    // by the LAN's hub node
  std::vector<std::int32_t> lanNumbers;   // by node - bridges.size()
  int nodes = 0;

  explicit Graph(const SimWorld& w) {
    ForEachBridge(w, [&](const StpBridge* b) { bridges.push_back(b); });
    nodes = static_cast<int>(bridges.size());
  }
  int LanNode(const Node* hub) {
    auto [it, fresh] = lanNodes.emplace(hub, nodes);
    if (fresh) {
      ++nodes;
      lanNumbers.push_back(SimLan::LanNumberOf(hub));
    }
    return it->second;
  }
  std::int32_t LanNumber(int node) const {
    return lanNumbers[static_cast<std::size_t>(node) - bridges.size()];
  }
  // Ports of powered bridges attached to a LAN that pass `keep`.
  template <class Keep>
  std::vector<Edge> Edges(Keep keep) {
    std::vector<Edge> out;
    for (std::size_t i = 0; i < bridges.size(); ++i) {
      if (!bridges[i]->IsPowered()) continue;
      bridges[i]->ForEachPort([&](const StpPort* p) {
        if (p->node && p->node->hub && keep(*p)) out.push_back({static_cast<int>(i), LanNode(p->node->hub), p});
      });
    }
    return out;
  }
};

bool IdLess(const BridgeId& a, const BridgeId& b) {
  return std::tie(a.priority, a.unique.bytes) < std::tie(b.priority, b.unique.bytes);
}

const BridgeId& OwnId(const StpBridge& b) { return b.ports->portPriority.designatedBridgeId; }
const BridgeId& BelievedRoot(const StpBridge& b) { return b.rootPort->portPriority.rootId; }

// The ports and LANs of every cycle of forwarding ports.
struct Loops {
  std::set<PortName> ports;
  std::set<std::int32_t> lans;
  std::set<std::int32_t> bridges;
  bool Any() const { return !ports.empty(); }
};

Loops FindLoops(const SimWorld& w) {
  Graph g(w);
  const std::vector<Graph::Edge> edges = g.Edges([](const StpPort& p) { return p.forwarding; });
  Dsu dsu;
  for (int i = 0; i < g.nodes; ++i) dsu.Add();
  std::vector<std::vector<std::size_t>> adjacent(static_cast<std::size_t>(g.nodes));
  Loops loops;
  for (std::size_t e = 0; e < edges.size(); ++e) {
    const Graph::Edge& edge = edges[e];
    if (dsu.Join(edge.bridgeNode, edge.lanNode)) {
      adjacent[static_cast<std::size_t>(edge.bridgeNode)].push_back(e);
      adjacent[static_cast<std::size_t>(edge.lanNode)].push_back(e);
      continue;
    }
    // The edge closes a cycle: the tree path between its ends, found
    // breadth first, and the edge itself.
    std::map<int, std::size_t> via;  // node -> edge it was reached by
    std::vector<int> queue{edge.bridgeNode};
    via[edge.bridgeNode] = e;
    for (std::size_t q = 0; q < queue.size() && !via.count(edge.lanNode); ++q)
      for (std::size_t t : adjacent[static_cast<std::size_t>(queue[q])]) {
        const int other = edges[t].bridgeNode == queue[q] ? edges[t].lanNode : edges[t].bridgeNode;
        if (via.emplace(other, t).second) queue.push_back(other);
      }
    std::vector<std::size_t> cycle{e};
    for (int n = edge.lanNode; n != edge.bridgeNode;) {
      const Graph::Edge& t = edges[via[n]];
      cycle.push_back(via[n]);
      n = t.bridgeNode == n ? t.lanNode : t.bridgeNode;
    }
    for (std::size_t c : cycle) {
      const StpPort* p = edges[c].port;
      loops.ports.insert(NameOf(*p));
      loops.lans.insert(g.LanNumber(edges[c].lanNode));
      loops.bridges.insert(p->bridge->bridgeNumber);
    }
  }
  return loops;
}

// Bridges of one physical part that believe a root other than the part's
// best bridge (a different one, or one that is gone), and, where the part
// agrees, bridges that the forwarding ports do not join to the root.
struct Parts {
  struct Wrong {
    std::int32_t root = 0;  // the root it believes
    bool gone = false;      // off or in another part
    std::uint32_t staleCost = 0;  // its root path cost, when gone
  };
  struct Cut {
    std::int32_t root = 0;
    std::optional<PortName> discardingRootPort;
  };
  std::map<std::int32_t, Wrong> wrongRoot;
  std::map<std::int32_t, std::int32_t> rightRoot;  // bridges that believe their part's best bridge
  // Gone roots that some port holds received information about, believed
  // or not yet: on its way round, it sits in ports between beliefs.
  std::set<std::int32_t> heldGone;
  std::map<std::int32_t, Cut> cutOff;
};

// A world's physical parts, joined by enabled ports, and the parts its
// forwarding ports join, over the nodes of its graph.
struct Joins {
  Graph g;
  Dsu part, fwd;
  explicit Joins(const SimWorld& w) : g(w) {
    const std::vector<Graph::Edge> enabled = g.Edges([](const StpPort& p) { return p.portEnabled; });
    const std::vector<Graph::Edge> forwarding = g.Edges([](const StpPort& p) { return p.forwarding; });
    for (int i = 0; i < g.nodes; ++i) {
      part.Add();
      fwd.Add();
    }
    for (const Graph::Edge& e : enabled) part.Join(e.bridgeNode, e.lanNode);
    for (const Graph::Edge& e : forwarding) fwd.Join(e.bridgeNode, e.lanNode);
  }
};

Parts FindParts(const SimWorld& w) {
  Joins joins(w);
  Graph& g = joins.g;
  Dsu& part = joins.part;
  Dsu& fwd = joins.fwd;
  std::map<int, int> best;  // part -> node of its best bridge
  for (std::size_t i = 0; i < g.bridges.size(); ++i) {
    if (!g.bridges[i]->IsPowered()) continue;
    const int root = part.Find(static_cast<int>(i));
    auto [it, fresh] = best.emplace(root, static_cast<int>(i));
    if (!fresh && IdLess(OwnId(*g.bridges[i]), OwnId(*g.bridges[static_cast<std::size_t>(it->second)])))
      it->second = static_cast<int>(i);
  }
  // Every powered bridge's own identifier with its part, sorted, so that
  // asking for each port whether its root is in the part costs a search.
  using Member = std::tuple<int, std::uint16_t, std::array<std::uint8_t, 6>>;
  std::vector<Member> members;
  for (std::size_t j = 0; j < g.bridges.size(); ++j)
    if (g.bridges[j]->IsPowered()) {
      const BridgeId& id = OwnId(*g.bridges[j]);
      members.emplace_back(part.Find(static_cast<int>(j)), id.priority, id.unique.bytes);
    }
  std::sort(members.begin(), members.end());
  const auto present = [&](int p, const BridgeId& id) {
    return std::binary_search(members.begin(), members.end(), Member{p, id.priority, id.unique.bytes});
  };
  std::set<int> wrongParts;
  Parts parts;
  for (std::size_t i = 0; i < g.bridges.size(); ++i) {
    const StpBridge& b = *g.bridges[i];
    if (!b.IsPowered()) continue;
    const int p = part.Find(static_cast<int>(i));
    b.ForEachPort([&](const StpPort* port) {
      if (port->infoIs == Received && !present(p, port->portPriority.rootId))
        parts.heldGone.insert(BridgeNumberOf(port->portPriority.rootId));
    });
    const StpBridge& top = *g.bridges[static_cast<std::size_t>(best[p])];
    if (BelievedRoot(b) == OwnId(top)) {
      parts.rightRoot[b.bridgeNumber] = top.bridgeNumber;
      continue;
    }
    Parts::Wrong& wrong = parts.wrongRoot[b.bridgeNumber];
    wrong.root = BridgeNumberOf(BelievedRoot(b));
    wrongParts.insert(p);
    if (present(p, BelievedRoot(b))) continue;
    wrong.gone = true;
    if (b.rootPort != b.ports)
      wrong.staleCost = b.rootPort->portPriority.rootPathCost + static_cast<std::uint32_t>(b.rootPort->ownPortCost);
  }
  for (std::size_t i = 0; i < g.bridges.size(); ++i) {
    const StpBridge& b = *g.bridges[i];
    if (!b.IsPowered()) continue;
    const int p = part.Find(static_cast<int>(i));
    if (wrongParts.count(p) || fwd.Find(static_cast<int>(i)) == fwd.Find(best[p])) continue;
    Parts::Cut& cut = parts.cutOff[b.bridgeNumber];
    cut.root = g.bridges[static_cast<std::size_t>(best[p])]->bridgeNumber;
    if (b.rootPort != b.ports && !b.rootPort->forwarding) cut.discardingRootPort = NameOf(*b.rootPort);
  }
  return parts;
}

}  // namespace

bool EveryPartJoined(const SimWorld& w) {
  Joins joins(w);
  std::map<int, int> first;  // part -> its first powered bridge
  for (std::size_t i = 0; i < joins.g.bridges.size(); ++i) {
    if (!joins.g.bridges[i]->IsPowered()) continue;
    const int n = static_cast<int>(i);
    const auto [it, fresh] = first.emplace(joins.part.Find(n), n);
    if (!fresh && joins.fwd.Find(n) != joins.fwd.Find(it->second)) return false;
  }
  return true;
}

bool OwesListenForReRoot(const StpPort& p) {
  const StpBridge& b = *p.bridge;
  // Under 802.1D-2004 setReRootTree kicks every port of the bridge.
  if (p.v2004 || !b.IsPowered() || !b.selected || b.reselect || p.updtInfo) return false;
  if (p.role != DesignatedPort || p.selectedRole != DesignatedPort) return false;
  if (!p.reRoot || p.rrWhile == 0 || p.operEdge || !(p.learn || p.forward)) return false;
  // The transitions tested before it: DESIGNATED_PROPOSE, DESIGNATED_SYNCED
  // (DESIGNATED_RETIRED needs rrWhile 0).
  if (!p.forward && !p.agreed && !p.proposing) return false;
  return !((!p.learning && !p.forwarding && !p.synced) || (p.agreed && !p.synced) || (p.sync && p.synced));
}

std::int32_t TickRunMs(const StpBridge& b, std::int32_t nowMs) {
  if (b.tickPending) return nowMs + 2;
  const std::int32_t tick = b.tickTimer ? b.tickTimer->expiry : 0;
  return tick > nowMs ? tick + 2 : INT32_MAX;
}

namespace {

// Spans of a condition over consecutive steps, each of one key: a bridge
// that holds it, or a gone root whose information goes round. A span runs
// from the first step that shows the condition to the first that does not;
// a condition that keeps coming and going has many short spans, and only
// one that lasts makes (part of) a finding.
template <class Data>
class Spans {
 public:
  struct Span {
    std::int32_t key = 0;
    std::int32_t fromMs = 0;
    std::int32_t fromStep = 0;
    std::int32_t lastSeenMs = 0;  // the last step that showed it
    std::int32_t toMs = 0;
    std::int32_t toStep = -1;  // -1: still so at the end
    Data data;
  };

  // The open span of a key that this step shows the condition for.
  Data& Show(std::int32_t key, const SimWorld& w) {
    auto [it, fresh] = open_.try_emplace(key);
    Span& s = it->second;
    if (fresh) {
      s.key = key;
      s.fromMs = w.Time();
      s.fromStep = w.step;
    }
    s.lastSeenMs = w.Time();
    shown_.insert(key);
    return s.data;
  }
  // Ends the spans of the keys this step did not show; `ending` sees
  // each one first.
  template <class Fn>
  void EndStep(const SimWorld& w, Fn ending) {
    for (auto it = open_.begin(); it != open_.end();) {
      if (shown_.count(it->first)) {
        ++it;
        continue;
      }
      it->second.toMs = w.Time();
      it->second.toStep = w.step;
      ending(it->second);
      ended_.push_back(std::move(it->second));
      it = open_.erase(it);
    }
    shown_.clear();
  }
  void Finish(std::int32_t endMs) {
    for (auto& [key, s] : open_) {
      s.toMs = endMs;
      ended_.push_back(std::move(s));
    }
    open_.clear();
  }

  // The spans that lasted longer than the grace time, in findings: spans
  // that ended, chained while they overlap, and spans still open at the
  // end by the key each holds then. A belief can change between steps,
  // which only changes of roles and states make, so an ended span counts
  // only what its steps showed. So does one still open at the end of a
  // settled run, unless the stability wait watched it (`watched`: roles
  // and states, unchanged for the whole stability time, keep it for good).
  template <class Key>
  std::vector<std::vector<const Span*>> Groups(std::int32_t graceMs, bool settled, bool watched, Key keyAtEnd) const {
    std::vector<const Span*> ended;
    std::map<std::int32_t, std::vector<const Span*>> atEnd;
    for (const Span& s : ended_) {
      if (s.toStep >= 0 && s.lastSeenMs - s.fromMs > graceMs) ended.push_back(&s);
      const bool lasting = settled ? watched || s.lastSeenMs - s.fromMs > graceMs : s.toMs - s.fromMs > graceMs;
      if (s.toStep < 0 && lasting) atEnd[keyAtEnd(s)].push_back(&s);
    }
    std::stable_sort(ended.begin(), ended.end(), [](const Span* a, const Span* b) { return a->fromMs < b->fromMs; });
    std::vector<std::vector<const Span*>> groups;
    std::int32_t groupTo = 0;
    for (const Span* s : ended) {
      if (groups.empty() || s->fromMs > groupTo) {
        groups.emplace_back();
        groupTo = s->toMs;
      }
      groups.back().push_back(s);
      groupTo = std::max(groupTo, s->toMs);
    }
    for (auto& [key, spans] : atEnd) groups.push_back(std::move(spans));
    return groups;
  }

 private:
  std::map<std::int32_t, Span> open_;
  std::set<std::int32_t> shown_;
  std::vector<Span> ended_;
};

// Why no Port Role Transition of a root or designated port can fire, now
// or once its running timers have run out; none when one can.
std::optional<std::vector<std::string>> Blockers(const StpPort& p) {
  const StpBridge& b = *p.bridge;
  // Waiting for role selection, which the bridge task runs next.
  if (!b.selected || p.updtInfo || b.reselect) return std::nullopt;
  std::vector<std::string> why;
  if (p.role == RootPort) {
    // fdWhile, and every other port's rrWhile, count down on a powered
    // bridge, so only proposed holds back ROOT_LEARN and ROOT_FORWARD.
    if (!p.proposed || !p.synced) return std::nullopt;
    std::vector<std::string> unsynced;
    b.ForEachPort([&](const StpPort* q) {
      if (q != &p && !q->synced) unsynced.push_back(std::to_string(q->portNumber));
    });
    if (unsynced.empty()) return std::nullopt;
    why.push_back("proposed is set, and ROOT_LEARN and ROOT_FORWARD need it clear");
    why.push_back("synced is set, so ROOT_PROPOSED cannot sync the bridge");
    std::string ports;
    for (const std::string& n : unsynced) ports += (ports.empty() ? "" : ", ") + n;
    why.push_back("allSynced is false (port" + std::string(unsynced.size() > 1 ? "s " : " ") + ports +
                  " not synced), so ROOT_AGREED cannot fire");
    return why;
  }
  if (p.role == DesignatedPort) {
    if (!p.forward && !p.agreed && !p.proposing && !p.operEdge) return std::nullopt;  // DESIGNATED_PROPOSE
    if ((!p.learning && !p.forwarding && !p.synced) || (p.agreed && !p.synced) || (p.operEdge && !p.synced) ||
        (p.sync && p.synced))
      return std::nullopt;  // DESIGNATED_SYNCED
    if (p.reRoot) return std::nullopt;  // DESIGNATED_RETIRED once rrWhile runs out
    if (p.sync && !p.synced && !p.operEdge && (p.learn || p.forward)) return std::nullopt;  // DESIGNATED_LISTEN
    if (!p.sync && (!p.learn || !p.forward)) return std::nullopt;  // LEARN or FORWARD once fdWhile runs out
    why.push_back("sync is set, and DESIGNATED_LEARN and DESIGNATED_FORWARD need it clear");
    why.push_back("DESIGNATED_SYNCED cannot clear it while the port is neither synced nor agreed");
    return why;
  }
  return std::nullopt;
}

std::string Join(const std::vector<std::string>& parts, const char* sep = ", ", const char* last = " and ") {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += i + 1 == parts.size() ? last : sep;
    out += parts[i];
  }
  return out;
}

std::string Span(const Finding& f) {
  if (f.lastsToEnd) return "from " + TimeText(f.fromMs) + " until the end of the run at " + TimeText(f.toMs);
  return "from " + TimeText(f.fromMs) + " to " + TimeText(f.toMs);
}

// A condition that holds over consecutive steps, with what it gathered.
template <class Data>
struct Episode {
  bool active = false;
  std::int32_t fromMs = 0;
  std::int32_t fromStep = 0;
  Data data;
};

class FindingBuilder {
 public:
  explicit FindingBuilder(const SimScenario& scenario) : scenario_(scenario) {
    ForEachBridge(*scenario_.head, [&](const StpBridge* b) { network_.push_back(b->bridgeNumber); });
    std::sort(network_.begin(), network_.end());
  }

  // Each recorded step in turn.
  void Visit(const SimWorld& w) {
    lastStepMs_ = w.Time();
    NoteChange(w);
    Loop(w);
    Partition(w);
    Stuck(w);
    Linger(w);
    Ageing(w);
  }

  // The findings of a run that ended at endMs, on stability when `settled`.
  std::vector<Finding> Finish(std::int32_t endMs, bool settled) {
    settled_ = settled;
    endMs_ = endMs;
    const std::int32_t end = endMs_;
    EndLoop(end, -1);
    RootFindings();
    CutOffFindings();
    DropStartUp();
    for (auto& [name, track] : stuck_) EndStuck(name, track, end, -1);
    for (auto& [name, track] : linger_) EndLinger(name, track, end, -1);
    for (auto& [bridge, events] : ageing_) AgeingFinding(bridge, events);
    std::stable_sort(findings_.begin(), findings_.end(), [](const Finding& a, const Finding& b) {
      return std::tuple(a.fromMs, static_cast<int>(a.kind)) < std::tuple(b.fromMs, static_cast<int>(b.kind));
    });
    return std::move(findings_);
  }

 private:
  struct LoopData {
    Loops seen;
  };
  // One bridge's span of taking another bridge of its part for the root.
  struct RootData {
    std::set<std::int32_t> roots;  // the bridges it took for the root
    std::int32_t lastRoot = 0;     // at the last step that showed it
    std::int32_t reached = 0;      // the part's root it believed once the span ended, if any
  };
  // A span in which some bridges believed in a root that is gone: its
  // information goes from bridge to bridge, each holding it a while, so
  // the span is the root's rather than any one bridge's.
  struct StaleData {
    std::set<std::int32_t> bridges;
    std::uint32_t firstCost = 0;  // the highest root path cost believed for it at its first step
    std::uint32_t maxCost = 0;
  };
  // One bridge's span of being cut off from the root it agrees on.
  struct CutData {
    std::int32_t root = 0;
    std::optional<PortName> rootPort;  // discarding, at the last step that showed it
  };
  struct StuckTrack {
    bool active = false;
    std::int32_t fromMs = 0;
    std::int32_t fromStep = 0;
    std::int32_t role = 0;
    std::int32_t fwdDelayMs = 0;
    std::optional<std::vector<std::string>> blockedBy;  // at the last step seen
    std::int32_t seenStep = 0;  // the last step that had the port
  };
  struct LingerTrack {
    bool active = false;
    std::int32_t fromMs = 0;
    std::int32_t fromStep = 0;
    bool forwarding = false;     // else learning, at the first step
    std::int32_t rootPort = 0;   // the bridge's root port then, whose REROOT it was; 0: none
    std::int32_t lan = 0;
    std::int32_t runsByMs = 0;   // when its machines run for certain, as of the last step that showed it
    std::int32_t seenStep = 0;   // the last step that showed it
  };
  struct AgeingEvent {
    std::int32_t timeMs;
    std::int32_t step;
    PortName port;
    std::uint16_t messageAge;  // of the information that aged
    std::uint16_t maxAge;
    bool stale;  // about a root that was switched off or gone
  };

  // What each port is plugged into, with its bridge's power, in ring
  // order: a link or a bridge that fails or comes back changes it. A
  // bridge's first power-on (from starting) is part of the network's start.
  struct Plug {
    PortName port;
    std::int32_t power = 0;
    std::int32_t lan = 0;
  };
  void NoteChange(const SimWorld& w) {
    if (firstChangeMs_ >= 0) return;
    std::vector<Plug> now;
    now.reserve(plugs_.size());
    ForEachPortOf(w, [&](const StpBridge* b, const StpPort* p) {
      now.push_back({NameOf(*p), b->power, p->node && p->node->hub ? SimLan::LanNumberOf(p->node->hub) : 0});
    });
    if (!plugs_.empty()) {
      bool changed = now.size() != plugs_.size();
      for (std::size_t i = 0; !changed && i < now.size(); ++i) {
        const Plug& was = plugs_[i];
        const Plug& is = now[i];
        if (was.port != is.port) changed = true;
        else if (was.power != is.power) changed = !(was.power == pow_Starting && is.power == pow_ON);
        else if (is.power == pow_ON && is.lan != was.lan) changed = true;
      }
      if (changed) firstChangeMs_ = w.Time();
    }
    plugs_ = std::move(now);
  }

  // A partition that came and went before any link or bridge failed or came
  // back is the network converging at its start, not a fault.
  void DropStartUp() {
    std::erase_if(findings_, [&](const Finding& f) {
      const bool partition = f.kind == FindingKind::RootDisagreement || f.kind == FindingKind::CutOff;
      return partition && !f.lastsToEnd && (firstChangeMs_ < 0 || f.toMs <= firstChangeMs_);
    });
  }

  Finding Start(FindingKind kind, std::int32_t fromMs, std::int32_t fromStep, std::int32_t toMs,
                std::int32_t toStep) const {
    Finding f;
    f.kind = kind;
    f.fromMs = fromMs;
    f.fromStep = fromStep;
    f.lastsToEnd = toStep < 0;
    f.toMs = toMs;
    f.toStep = toStep < 0 ? scenario_.StepCount() : toStep;
    return f;
  }

  void Loop(const SimWorld& w) {
    const Loops now = FindLoops(w);
    if (!now.Any()) return EndLoop(w.Time(), w.step);
    if (!loop_.active) loop_ = {true, w.Time(), w.step, {}};
    loop_.data.seen.ports.insert(now.ports.begin(), now.ports.end());
    loop_.data.seen.lans.insert(now.lans.begin(), now.lans.end());
    loop_.data.seen.bridges.insert(now.bridges.begin(), now.bridges.end());
  }
  void EndLoop(std::int32_t toMs, std::int32_t toStep) {
    if (!loop_.active) return;
    loop_.active = false;
    const Loops& seen = loop_.data.seen;
    Finding f = Start(FindingKind::ForwardingLoop, loop_.fromMs, loop_.fromStep, toMs, toStep);
    f.ports.assign(seen.ports.begin(), seen.ports.end());
    f.lans.assign(seen.lans.begin(), seen.lans.end());
    f.bridges.assign(seen.bridges.begin(), seen.bridges.end());
    std::ostringstream s;
    s << Span(f) << ' ';
    if (f.lans.size() == 1 && f.bridges.size() == 1) {
      std::vector<std::string> ports;
      for (const PortName& p : f.ports) ports.push_back(std::to_string(p.port));
      s << LanText(f.lans[0]) << " had " << (f.ports.size() == 2 ? "two" : std::to_string(f.ports.size()).c_str())
        << " forwarding ports of bridge " << BridgeText(f.bridges[0]) << " (ports " << Join(ports)
        << "): a loop";
    } else {
      std::vector<std::string> ports, lans;
      for (const PortName& p : f.ports) ports.push_back(PortText(p));
      for (std::int32_t l : f.lans) lans.push_back(LanText(l));
      s << "the forwarding ports " << Join(ports) << " and " << Join(lans)
        << " formed a loop";
    }
    f.text = s.str();
    findings_.push_back(std::move(f));
  }

  void Partition(const SimWorld& w) {
    const Parts parts = FindParts(w);
    std::map<std::int32_t, StaleData> stale;  // by gone root, at this step
    for (const auto& [bridge, wrong] : parts.wrongRoot) {
      if (wrong.gone) {
        StaleData& now = stale[wrong.root];
        now.bridges.insert(bridge);
        now.maxCost = std::max(now.maxCost, wrong.staleCost);
        continue;
      }
      RootData& d = roots_.Show(bridge, w);
      d.roots.insert(wrong.root);
      d.lastRoot = wrong.root;
    }
    roots_.EndStep(w, [&](auto& span) {
      const auto right = parts.rightRoot.find(span.key);
      if (right != parts.rightRoot.end()) span.data.reached = right->second;
    });
    for (std::int32_t root : parts.heldGone) stale.try_emplace(root);
    for (const auto& [root, now] : stale) {
      StaleData& d = stale_.Show(root, w);
      if (!d.maxCost) d.firstCost = now.maxCost;
      d.bridges.insert(now.bridges.begin(), now.bridges.end());
      d.maxCost = std::max(d.maxCost, now.maxCost);
    }
    stale_.EndStep(w, [](auto&) {});
    for (const auto& [bridge, cut] : parts.cutOff) {
      CutData& d = cut_.Show(bridge, w);
      d.root = cut.root;
      d.rootPort = cut.discardingRootPort;
    }
    cut_.EndStep(w, [](auto&) {});
    helloMs_ = std::max(helloMs_, MaxOver(w, [](const StpBridge& b) { return b.helloTimeMs; }));
    fwdDelayMs_ = std::max(fwdDelayMs_, MaxOver(w, [](const StpBridge& b) { return b.forwardDelayMs; }));
  }

  template <class Fn>
  static std::int32_t MaxOver(const SimWorld& w, Fn fn) {
    std::int32_t m = 0;
    ForEachBridge(w, [&](const StpBridge* b) { m = std::max(m, fn(*b)); });
    return m;
  }

  // Stale information lives at most three Hello Times without a refresh.
  std::int32_t RootGraceMs() const { return 3 * helloMs_ + kTickSlackMs; }
  // A root port without agreements forwards after two Forward Delays.
  std::int32_t CutOffGraceMs() const { return 2 * fwdDelayMs_ + kTickSlackMs; }

  // A finding over a group of bridge spans: from the first start to the
  // last end.
  template <class Span>
  Finding GroupFinding(FindingKind kind, const std::vector<const Span*>& group) const {
    const Span* first = group.front();
    std::int32_t toMs = 0, toStep = 0;
    for (const Span* s : group) {
      if (s->fromMs < first->fromMs) first = s;
      toMs = std::max(toMs, s->toMs);
      toStep = s->toStep < 0 || toStep < 0 ? -1 : std::max(toStep, s->toStep);
    }
    return Start(kind, first->fromMs, first->fromStep, toMs, toStep);
  }
  // The same, of spans that each belong to one bridge.
  template <class Span>
  Finding BridgesFinding(FindingKind kind, const std::vector<const Span*>& group) const {
    Finding f = GroupFinding(kind, group);
    std::set<std::int32_t> bridges;
    for (const Span* s : group) bridges.insert(s->key);
    f.bridges.assign(bridges.begin(), bridges.end());
    return f;
  }

  // A settled run keeps its steps only to just after its last change of a
  // role or a state; a belief may have changed after that, unseen, so one
  // still held at the last step is told as that, not as held to the end.
  std::string BeliefSpan(Finding& f) const {
    if (!f.lastsToEnd || !settled_) return Span(f);
    f.toMs = lastStepMs_;
    return "from " + TimeText(f.fromMs) + " and still at the last step recorded, " + TimeText(f.toMs) + ",";
  }

  void RootFindings() {
    roots_.Finish(endMs_);
    const auto rootAtEnd = [](const auto& span) { return span.data.lastRoot; };
    for (const auto& group : roots_.Groups(RootGraceMs(), settled_, false, rootAtEnd)) {
      Finding f = BridgesFinding(FindingKind::RootDisagreement, group);
      std::set<std::int32_t> roots, reached;
      for (const auto* span : group) {
        // What a lasting partition holds is what its bridges believe at
        // the end; of one that ended, all they took for the root meanwhile.
        if (f.lastsToEnd)
          roots.insert(span->data.lastRoot);
        else
          roots.insert(span->data.roots.begin(), span->data.roots.end());
        reached.insert(span->data.reached);
      }
      std::ostringstream s;
      s << BeliefSpan(f) << ' ' << BridgeList(f.bridges) << " believed in the wrong root: they took " << NumberList(roots)
        << " for the root";
      // Information that was only slow to come, from a root that was there.
      if (!f.lastsToEnd && reached.size() == 1 && *reached.begin() != 0)
        s << " until the information of root " << BridgeText(*reached.begin()) << " reached them";
      f.text = s.str();
      findings_.push_back(std::move(f));
    }
    stale_.Finish(endMs_);
    const auto root = [](const auto& span) { return span.key; };
    for (const auto& group : stale_.Groups(RootGraceMs(), settled_, false, root)) {
      std::set<std::int32_t> bridges, gone;
      for (const auto* span : group) bridges.insert(span->data.bridges.begin(), span->data.bridges.end());
      if (bridges.empty()) continue;  // held, but never believed
      Finding f = GroupFinding(FindingKind::RootDisagreement, group);
      // Ended groups come in order of their start.
      const std::uint32_t firstCost = group.front()->data.firstCost;
      std::uint32_t maxCost = 0;
      for (const auto* span : group) {
        gone.insert(span->key);
        maxCost = std::max(maxCost, span->data.maxCost);
      }
      f.bridges.assign(bridges.begin(), bridges.end());
      std::ostringstream s;
      s << BeliefSpan(f) << ' ' << BridgeList(bridges) << " believed in the wrong root: stale information about "
        << BridgeList(gone) << ", switched off or out of reach, went round";
      if (maxCost > firstCost) s << ", counting to infinity (root path cost " << firstCost << " up to " << maxCost << ")";
      f.text = s.str();
      findings_.push_back(std::move(f));
    }
  }

  void CutOffFindings() {
    cut_.Finish(endMs_);
    const auto rootOf = [](const auto& span) { return span.data.root; };
    for (const auto& group : cut_.Groups(CutOffGraceMs(), settled_, true, rootOf)) {
      Finding f = BridgesFinding(FindingKind::CutOff, group);
      std::set<std::int32_t> roots;
      std::set<PortName> rootPorts;
      for (const auto* span : group) {
        roots.insert(span->data.root);
        if (span->data.rootPort) rootPorts.insert(*span->data.rootPort);
      }
      f.ports.assign(rootPorts.begin(), rootPorts.end());
      std::ostringstream s;
      s << Span(f) << ' ' << BridgeList(f.bridges) << (f.bridges.size() > 1 ? " were" : " was")
        << " cut off from root " << BridgeList(roots);
      std::vector<std::string> ports;
      for (const PortName& p : f.ports) ports.push_back(std::to_string(p.port) + " of bridge " + BridgeText(p.bridge));
      if (!ports.empty())
        s << ": root port " << Join(ports) << (ports.size() > 1 ? " discard" : " discards")
          << ", though a path to the root exists";
      f.text = s.str();
      findings_.push_back(std::move(f));
    }
  }

  void Stuck(const SimWorld& w) {
    ForEachPortOf(w, [&](const StpBridge* b, const StpPort* p) {
      const PortName name = NameOf(*p);
      StuckTrack& t = stuck_[name];
      t.seenStep = w.step;
      const bool candidate = b->IsPowered() && p->role == p->selectedRole &&
                             (p->role == RootPort || p->role == DesignatedPort) && !p->forwarding;
      if (!candidate || (t.active && t.role != p->role)) EndStuck(name, t, w.Time(), w.step);
      if (!candidate) return;
      if (!t.active) {
        t.active = true;
        t.fromMs = w.Time();
        t.fromStep = w.step;
        t.role = p->role;
      }
      t.fwdDelayMs = p->FwdDelay();
      t.blockedBy = Blockers(*p);
    });
    for (auto& [name, t] : stuck_)
      if (t.seenStep != w.step) EndStuck(name, t, w.Time(), w.step);
  }
  void EndStuck(const PortName& name, StuckTrack& t, std::int32_t toMs, std::int32_t toStep) {
    if (!t.active) return;
    t.active = false;
    // A port's role and state make a step whenever they change, so the
    // port was a discarding root or designated port up to toMs.
    if (!t.blockedBy || !Lasting(t.fromMs, toMs, toMs, toStep, 2 * t.fwdDelayMs)) return;
    Finding f = Start(FindingKind::StuckPort, t.fromMs, t.fromStep, toMs, toStep);
    f.bridges = {name.bridge};
    f.ports = {name};
    f.blockedBy = *t.blockedBy;
    std::ostringstream s;
    s << "bridge " << BridgeText(name.bridge) << "'s " << (t.role == RootPort ? "root" : "designated") << " port "
      << name.port << (f.lastsToEnd ? " has been" : " was") << " discarding since " << TimeText(t.fromMs);
    if (!f.lastsToEnd) s << " until " << TimeText(toMs);
    s << " and no transition can fire: " << Join(f.blockedBy, "; ", "; ");
    f.text = s.str();
    findings_.push_back(std::move(f));
  }

  void Linger(const SimWorld& w) {
    ForEachPortOf(w, [&](const StpBridge* b, const StpPort* p) {
      if (!OwesListenForReRoot(*p)) return;
      LingerTrack& t = linger_[NameOf(*p)];
      if (!t.active)
        t = {true, w.Time(), w.step, p->forwarding, b->rootPort != b->ports ? b->rootPort->portNumber : 0,
             p->LanNumber(), 0, 0};
      t.seenStep = w.step;
      t.runsByMs = TickRunMs(*b, w.Time());
    });
    // The ports that do not owe it at this step, or are gone.
    for (auto& [name, t] : linger_)
      if (t.seenStep != w.step) EndLinger(name, t, w.Time(), w.step);
  }
  void EndLinger(const PortName& name, LingerTrack& t, std::int32_t toMs, std::int32_t toStep) {
    if (!t.active) return;
    t.active = false;
    // Taking DESIGNATED_LISTEN stops learning and forwarding, which makes a
    // step; DESIGNATED_RETIRED, when the tick runs rrWhile out, makes none:
    // either happens by the port's run after its bridge's next tick.
    const bool ended = t.runsByMs <= toMs;
    if (ended) toMs = t.runsByMs;
    // A kicked task runs within its window: a port that waits longer
    // waited for a kick.
    if (toMs - t.fromMs <= kTaskWindowMs) return;
    Finding f = Start(FindingKind::LingeringPort, t.fromMs, t.fromStep, toMs, toStep);
    if (ended) f.lastsToEnd = false;
    f.bridges = {name.bridge};
    f.ports = {name};
    if (t.lan) f.lans = {t.lan};
    std::ostringstream s;
    s << "bridge " << BridgeText(name.bridge) << "'s designated port " << name.port << " went on "
      << (t.forwarding ? "forwarding " : "learning ") << Span(f)
      << " while DESIGNATED_LISTEN could fire: REROOT";
    if (t.rootPort) s << " of root port " << t.rootPort;
    s << " set reRoot on every port of the bridge without running this one, and its task waited for a kick";
    f.text = s.str();
    findings_.push_back(std::move(f));
  }

  void Ageing(const SimWorld& w) {
    std::vector<BridgeId> powered;
    ForEachBridge(w, [&](const StpBridge* b) {
      if (b->IsPowered()) powered.push_back(OwnId(*b));
    });
    ForEachPortOf(w, [&](const StpBridge* b, const StpPort* p) {
      const PortName name = NameOf(*p);
      auto [it, fresh] = lastInfo_.try_emplace(name, PortInfo{p->infoIs, p->portTimes, p->portPriority.rootId});
      PortInfo& last = it->second;
      if (!fresh && b->IsPowered() && p->infoIs == Aged && last.infoIs == Received) {
        const bool stale = std::find(powered.begin(), powered.end(), last.rootId) == powered.end();
        ageing_[name.bridge].push_back({w.Time(), w.step, name, last.times.messageAge, last.times.maxAge, stale});
      }
      last.infoIs = p->infoIs;
      if (p->infoIs == Received) {
        last.times = p->portTimes;
        last.rootId = p->portPriority.rootId;
      }
    });
  }
  void AgeingFinding(std::int32_t bridge, const std::vector<AgeingEvent>& events) {
    // Ports of one bridge that age out in the same step lose one piece of
    // information: they count once.
    std::set<std::int32_t> moments;
    for (const AgeingEvent& e : events) moments.insert(e.step);
    if (static_cast<int>(moments.size()) < kAgeingRepeats) return;
    Finding f = Start(FindingKind::RepeatedAgeing, events.front().timeMs, events.front().step, events.back().timeMs,
                      events.back().step);
    f.lastsToEnd = false;
    f.bridges = {bridge};
    std::set<PortName> ports;
    for (const AgeingEvent& e : events) ports.insert(e.port);
    f.ports.assign(ports.begin(), ports.end());
    const AgeingEvent& e = events.back();
    const std::int32_t lifeMs =
        std::max(0, TimeToMs(e.maxAge) - MessageAgeIncrement(e.maxAge) - TimeToMs(e.messageAge));
    std::ostringstream s;
    s << Span(f) << " the information of bridge " << BridgeText(bridge) << " aged out " << moments.size()
      << " times: it arrived with message age " << (e.messageAge >> 8) << " s of Max Age " << (e.maxAge >> 8)
      << " s, so it lived " << lifeMs / 1000 << " s";
    // Stale information ages as its message age grows round a loop; live
    // information that cannot outlive a Hello Time comes from too far.
    if (e.stale)
      s << "; it was about a root that is gone";
    else if (lifeMs <= helloMs_)
      s << ", no longer than a Hello Time: the bridge is too far from the root for Max Age";
    f.text = s.str();
    findings_.push_back(std::move(f));
  }

  struct PortInfo {
    std::int32_t infoIs;
    StpTimes times;
    BridgeId rootId;
  };

  // Whether a condition that began at fromMs, was last seen at lastSeenMs
  // and gone at toMs (toStep -1: still there at the end) lasted long enough
  // to be a finding. A belief can change between steps, which only changes
  // of roles and states make: only what the steps showed counts, unless it
  // lasted to the end.
  bool Lasting(std::int32_t fromMs, std::int32_t lastSeenMs, std::int32_t toMs, std::int32_t toStep,
               std::int32_t graceMs) const {
    if (toStep < 0) return settled_ || toMs - fromMs > graceMs;
    return lastSeenMs - fromMs > graceMs;
  }

  // Bridge numbers in words; three or more that follow one another in the
  // network read "0x13 to 0x20".
  template <class Numbers>
  std::string NumberList(const Numbers& numbers) const {
    std::vector<std::string> names;
    const std::vector<std::int32_t> sorted(numbers.begin(), numbers.end());
    const auto next = [&](std::size_t i) {
      const auto at = std::lower_bound(network_.begin(), network_.end(), sorted[i]);
      return at != network_.end() && *at == sorted[i] && at + 1 != network_.end() && at[1] == sorted[i + 1];
    };
    for (std::size_t i = 0; i < sorted.size();) {
      std::size_t j = i;
      while (j + 1 < sorted.size() && next(j)) ++j;
      if (j - i >= 2) {
        names.push_back(BridgeText(sorted[i]) + " to " + BridgeText(sorted[j]));
      } else {
        for (std::size_t k = i; k <= j; ++k) names.push_back(BridgeText(sorted[k]));
      }
      i = j + 1;
    }
    return Join(names);
  }
  template <class Numbers>
  std::string BridgeList(const Numbers& bridges) const {
    return (bridges.size() > 1 ? "bridges " : "bridge ") + NumberList(bridges);
  }

  const SimScenario& scenario_;
  std::vector<std::int32_t> network_;  // every bridge's number, ascending
  std::int32_t endMs_ = 0;
  bool settled_ = false;
  std::int32_t lastStepMs_ = 0;
  std::int32_t firstChangeMs_ = -1;  // the first link or bridge failure or return; -1: none
  std::vector<Plug> plugs_;  // at the last step
  std::int32_t helloMs_ = 0;
  std::int32_t fwdDelayMs_ = 0;
  Episode<LoopData> loop_;
  Spans<RootData> roots_;
  Spans<StaleData> stale_;
  Spans<CutData> cut_;
  std::map<PortName, StuckTrack> stuck_;
  std::map<PortName, LingerTrack> linger_;
  std::map<PortName, PortInfo> lastInfo_;
  std::map<std::int32_t, std::vector<AgeingEvent>> ageing_;
  std::vector<Finding> findings_;
};

// The steps whose roles, states or powers differ from the step before's,
// made by any walk of the steps and kept with them.
struct ChangeSteps {
  bool made = false;
  std::vector<std::pair<std::int32_t, std::int32_t>> changes;  // (step, time), in order
};

void CountBpdu(BpduCounts& c, std::uint8_t type) {
  if (type == bpdu::kTypeRst)
    ++c.rst;
  else if (type == bpdu::kTypeTcn)
    ++c.tcn;
  else
    ++c.config;
}

// The metrics, gathered step by step. The last step lasts until the end of
// the run, known only when the walk is over, so its share waits for Finish.
class MetricsBuilder {
 public:
  void Visit(const SimWorld& w) {
    const bool later = w.step > 1;
    if (later && w.Differs(before_, SimWorld::kDiffRole | SimWorld::kDiffState)) {
      m_.lastChangeMs = w.Time();
      changes_.changes.emplace_back(w.step, w.Time());
    }
    w.TakeMarks(before_);
    // The step before lasted until this one.
    const std::int32_t beforeMs = std::max(0, w.Time() - lastMs_);
    for (const Share& share : lastShares_) Add(share, beforeMs);
    lastShares_.clear();
    lastMs_ = w.Time();
    std::size_t place = 0;
    ForEachPortOf(w, [&](const StpBridge* b, const StpPort* p) {
      for (const StpBpduTs& e : p->txLog) {
        CountBpdu(m_.sent, e.bpdu.type);
        CountBpdu(perLan_[e.lanNumber], e.bpdu.type);
      }
      const std::size_t at = IndexOf(NameOf(*p), place++);
      lastShares_.push_back({at, b->IsPowered(), p->selectedRole, p->forwarding, p->learning});
      std::uint8_t& was = wasForwarding_[at];
      // Going to forwarding is what starts a topology change (DETECTED
      // restarts tcWhile in the same pass), except at an edge port.
      if (p->forwarding && !was && later && !p->operEdge && p->tcWhile != 0 && p->tcWhile == p->DetectedTcWhile())
        ++m_.topologyChanges;
      was = p->forwarding;
    });
  }

  std::int32_t LastChangeMs() const { return m_.lastChangeMs; }

  // The walk is over: what it found of the changes is kept.
  void KeepChanges(const SimScenario& scenario) {
    changes_.made = true;
    scenario.Derived<ChangeSteps>() = std::move(changes_);
  }

  Metrics Finish(std::int32_t endMs, std::int32_t steps, const RunInfo& run) {
    m_.steps = steps;
    m_.settled = run.settled;
    m_.bpduCountsComplete = run.everyBpduRecorded;
    m_.endMs = endMs;
    m_.stableAtMs = m_.settled ? endMs : -1;
    const std::int32_t spanMs = std::max(0, endMs - lastMs_);
    for (const Share& share : lastShares_) Add(share, spanMs);
    for (auto& [lan, counts] : perLan_) m_.perLan.push_back({lan, counts});
    // As in the activity list, a port that was disabled throughout has no
    // times worth showing.
    std::erase_if(m_.ports, [](const PortTimes& t) {
      std::int32_t other = 0;
      for (std::int32_t r = UnknownPort; r <= BackupPort; ++r)
        if (r != DisabledPort) other += t.roleMs[r];
      return other == 0;
    });
    return std::move(m_);
  }

 private:
  // What a port was at a step, for the time the step lasted, known once
  // the next step or the end of the run is.
  struct Share {
    std::size_t port;
    bool powered;
    std::int32_t role;
    bool forwarding;
    bool learning;
  };
  void Add(const Share& s, std::int32_t spanMs) {
    PortTimes& t = m_.ports[s.port];
    if (!s.powered) {
      t.unpoweredMs += spanMs;
    } else {
      if (s.role >= UnknownPort && s.role <= BackupPort) t.roleMs[s.role] += spanMs;
      (s.forwarding ? t.forwardingMs : s.learning ? t.learningMs : t.discardingMs) += spanMs;
    }
  }

  Metrics m_;
  std::map<std::int32_t, BpduCounts> perLan_;
  // A port's place in m_.ports. Ports keep their place in the rings from
  // step to step unless the network changes, so the port at the same place
  // the step before is tried first.
  std::size_t IndexOf(const PortName& name, std::size_t place) {
    if (place < byPlace_.size() && m_.ports[byPlace_[place]].port == name) return byPlace_[place];
    auto [it, fresh] = portIndex_.emplace(name, m_.ports.size());
    if (fresh) {
      m_.ports.push_back(PortTimes{name});
      wasForwarding_.push_back(0);
    }
    if (place >= byPlace_.size()) byPlace_.resize(place + 1);
    byPlace_[place] = it->second;
    return it->second;
  }

  std::map<PortName, std::size_t> portIndex_;
  std::vector<std::size_t> byPlace_;        // by place in the rings at the last step
  std::vector<std::uint8_t> wasForwarding_;  // by place in m_.ports
  DiffMarks before_;
  std::int32_t lastMs_ = 0;
  std::vector<Share> lastShares_;
  ChangeSteps changes_;
};

}  // namespace

void SentBpdus::OnBpduSent(const StpPort&, const Bpdu& b, std::int32_t timeMs, std::int32_t lanNumber) {
  if (!sent_.empty() && timeMs < sent_.back().timeMs)
    sent_.erase(std::lower_bound(sent_.begin(), sent_.end(), timeMs,
                                 [](const Sent& e, std::int32_t t) { return e.timeMs < t; }),
                sent_.end());
  sent_.push_back({timeMs, lanNumber, b.type});
}

BpduCounts SentBpdus::Total() const {
  BpduCounts total;
  for (const Sent& e : sent_) CountBpdu(total, e.type);
  return total;
}

void SentBpdus::Into(Metrics& metrics) const {
  std::map<std::int32_t, BpduCounts> perLan;
  for (const Sent& e : sent_) CountBpdu(perLan[e.lan], e.type);
  metrics.sent = Total();
  metrics.perLan.clear();
  for (const auto& [lan, counts] : perLan) metrics.perLan.push_back({lan, counts});
  metrics.bpduCountsComplete = true;
}

const char* FindingKindName(FindingKind kind) {
  switch (kind) {
    case FindingKind::ForwardingLoop:
      return "loop";
    case FindingKind::RootDisagreement:
      return "partition";
    case FindingKind::CutOff:
      return "cut off";
    case FindingKind::StuckPort:
      return "stuck port";
    case FindingKind::RepeatedAgeing:
      return "ageing";
    case FindingKind::LingeringPort:
      return "lingering";
  }
  return "";
}

RunInfo RunInfoOf(const CalcResult& result, const CalcInputs& inputs) {
  RunInfo run;
  run.settled = result.outcome == CalcOutcome::Settled;
  // The loop stops at the first millisecond past the stability time.
  const std::int64_t end =
      run.settled ? std::int64_t{result.timeMs} + std::int64_t{inputs.stabilitySecs} * 1000 + 1 : result.timeMs;
  run.endMs = static_cast<std::int32_t>(std::min<std::int64_t>(end, INT32_MAX));
  run.everyBpduRecorded = inputs.listTxBpdus;
  return run;
}

// What a walk of the steps gathers, before the run's end is known: each
// run asked about finishes a copy of it.
struct Gathered {
  MetricsBuilder metrics;
  FindingBuilder findings;
  std::int32_t visited = 0;  // steps 1 .. visited, in order
  explicit Gathered(const SimScenario& scenario) : findings(scenario) {}
  void Visit(const SimWorld& w) {
    metrics.Visit(w);
    findings.Visit(w);
    visited = w.step;
  }
};

namespace {

// The walk last made of a scenario's steps, kept with them until they
// change, and the analysis last finished from it.
struct Kept {
  std::shared_ptr<const Gathered> walk;
  bool made = false;
  RunInfo run;
  Analysis analysis;
};

Analysis Finish(Gathered walk, const SimScenario& scenario, const RunInfo& run) {
  std::int32_t endMs = std::max(run.endMs, scenario.tail->Time());
  // The loop stops at the first millisecond past the stability time.
  if (run.settled && run.endMs < 0) endMs = std::max(endMs, walk.metrics.LastChangeMs() + run.stabilityMs + 1);
  Analysis a;
  a.metrics = walk.metrics.Finish(endMs, scenario.StepCount(), run);
  a.findings = walk.findings.Finish(endMs, run.settled);
  return a;
}

void KeepWalk(const SimScenario& scenario, std::unique_ptr<Gathered> walk) {
  walk->metrics.KeepChanges(scenario);
  scenario.Derived<Kept>().walk = std::move(walk);
}

}  // namespace

StepsGatherer::StepsGatherer(const SimScenario& scenario) : scenario_(scenario) {
  if (scenario.StepCount() > 0) walk_ = std::make_unique<Gathered>(scenario);
}

StepsGatherer::~StepsGatherer() = default;

void StepsGatherer::Visit(const SimWorld& w) {
  // A step out of order leaves the analysis to a walk of its own.
  if (walk_ && w.step == walk_->visited + 1)
    walk_->Visit(w);
  else
    walk_.reset();
}

void StepsGatherer::Keep() {
  if (walk_ && walk_->visited == scenario_.StepCount()) KeepWalk(scenario_, std::move(walk_));
  walk_.reset();
}

const Analysis& AnalysisOf(const SimScenario& scenario, const RunInfo& run) {
  Kept& kept = scenario.Derived<Kept>();
  if (kept.made && kept.run == run) return kept.analysis;
  if (scenario.StepCount() == 0) {
    kept.analysis = {};
  } else {
    if (!kept.walk) {
      // One walk of the steps for both: each step is rebuilt from the one before.
      auto walk = std::make_unique<Gathered>(scenario);
      for (const SimWorld* step : scenario.Steps()) walk->Visit(*step);
      KeepWalk(scenario, std::move(walk));
    }
    kept.analysis = Finish(*kept.walk, scenario, run);
  }
  kept.run = run;
  kept.made = true;
  return kept.analysis;
}

Analysis Analyse(const SimScenario& scenario, const RunInfo& run) { return AnalysisOf(scenario, run); }

std::int32_t LastChangeMs(const SimScenario& scenario, std::int32_t step) {
  ChangeSteps& kept = scenario.Derived<ChangeSteps>();
  if (!kept.made) {
    DiffMarks before;
    for (const SimWorld* w : scenario.Steps()) {
      if (w->step > 1 && w->Differs(before, SimWorld::kDiffRole | SimWorld::kDiffState))
        kept.changes.emplace_back(w->step, w->Time());
      w->TakeMarks(before);
    }
    kept.made = true;
  }
  const auto after = std::upper_bound(kept.changes.begin(), kept.changes.end(), std::pair(step, INT32_MAX));
  return after == kept.changes.begin() ? 0 : std::prev(after)->second;
}

}  // namespace analysis
