/*
 * Collects nodes and links under the file's names, refusing bad ones as they come, and turns them
 * into a drawable topology. Nodes must be added before their places and links, which look them up.
 * Finish then works in a fixed order: AssignSlots names and numbers the interfaces, Connect uses
 * those slots to build links, hubs and port settings, and PlaceCells needs the final list of hubs.
 * A refusal throws from wherever it is found, and names or interfaces claimed up to then stay
 * claimed.
 */
#include "apps/topology/import/net_builder.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

namespace rstpsim::import {

namespace {

// Nearest neighbours in the drawing sit this far apart, in inches, whatever
// the file's unit: a bridge body is 1.2 wide.
constexpr double kSpacing = 2.2;
// Places whose nearest two are far closer than the rest are laid out anew.
constexpr double kMaxSpread = 2000;

std::size_t DigitsEnd(const std::string& s, std::size_t i) {
  while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
  return i;
}

}  // namespace

// Walks both names in step, comparing a whole run of digits where both have one and a single
// character elsewhere. It is a strict order, as std::sort requires.
bool NaturalLess(const std::string& a, const std::string& b) {
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    const bool da = std::isdigit(static_cast<unsigned char>(a[i])) != 0;
    const bool db = std::isdigit(static_cast<unsigned char>(b[j])) != 0;
    if (da && db) {
      const std::size_t ea = DigitsEnd(a, i), eb = DigitsEnd(b, j);
      std::size_t za = i, zb = j;  // leading zeros do not count
      while (za + 1 < ea && a[za] == '0') ++za;
      while (zb + 1 < eb && b[zb] == '0') ++zb;
      // Without leading zeros the longer run is the larger number, so no run is converted and none
      // can overflow: for eth2 and eth10 the lengths are 1 and 2. Runs of equal length compare
      // correctly as text.
      if (ea - za != eb - zb) return ea - za < eb - zb;
      const int c = a.compare(za, ea - za, b, zb, eb - zb);
      if (c != 0) return c < 0;
      i = ea;
      j = eb;
    } else {
      if (a[i] != b[j]) return a[i] < b[j];
      ++i;
      ++j;
    }
  }
  // One name is used up, or both: the one with less left goes first, so eth comes before eth1.
  if ((a.size() - i) != (b.size() - j)) return a.size() - i < b.size() - j;
  // Names that differ only in leading zeros get here, such as eth1 and eth01. Comparing the text
  // puts eth01 first and keeps distinct names from counting as equal.
  return a < b;
}

void NetBuilder::Fail(int line, const std::string& what) const {
  // A line of 0 or less means no line is known, and the text goes from "lab.dot:12: ..." to
  // "lab.dot: ...".
  throw TopologyError{source_ + (line > 0 ? ":" + std::to_string(line) : std::string()) + ": " + what};
}

// The limit of 40 counts bytes. The cast to unsigned char is needed because isalnum is undefined
// for negative values.
bool NetBuilder::DrawableName(const std::string& name) {
  if (name.empty() || name.size() > 40) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-';
  });
}

// Returns null for a hub or a host, which have no bridge settings. A host's name escapes the
// drawing's rules because hosts are not drawn.
TopoBridge* NetBuilder::AddNode(const std::string& name, NodeKind kind, int line) {
  if (nodes_.count(name)) Fail(line, "node '" + name + "' is declared twice");
  if (kind != NodeKind::kHost && !DrawableName(name))
    Fail(line, "node name '" + name + "' cannot name a shape of the drawing (letters, digits, _ and -, at most 40)");
  if (kind == NodeKind::kBridge && static_cast<int>(bridges_.size()) >= kMaxBridges)
    Fail(line, "more than " + std::to_string(kMaxBridges) + " bridges");
  // Hubs and named links share one set of names, and the insert both tests and claims the name.
  if (kind == NodeKind::kHub && !names_used_.insert(name).second)
    Fail(line, "'" + name + "' names two hubs or links");
  // The index stays 0 for a host, where it means nothing; EndOf is called for bridge ends alone.
  Node n{kind, line, 0, std::nullopt, {}, 0};
  TopoBridge* bridge = nullptr;
  if (kind == NodeKind::kBridge) {
    n.index = static_cast<int>(bridges_.size());
    bridges_.emplace_back();
    bridges_.back().name = name;
    bridge = &bridges_.back();
  } else if (kind == NodeKind::kHub) {
    n.index = static_cast<int>(hub_names_.size());
    hub_names_.push_back(name);
  }
  nodes_.emplace(name, std::move(n));
  order_.push_back(name);
  return bridge;
}

std::optional<NodeKind> NetBuilder::KindOf(const std::string& name) const {
  auto it = nodes_.find(name);
  if (it == nodes_.end()) return std::nullopt;
  return it->second.kind;
}

void NetBuilder::Place(const std::string& name, double x, double y) {
  // The bounds also keep NaN and infinity out of the distances and the scale PlaceCells computes.
  if (!std::isfinite(x) || !std::isfinite(y) || std::abs(x) > 1e9 || std::abs(y) > 1e9)
    Fail(nodes_.at(name).line, "node '" + name + "' has a position out of range");
  nodes_.at(name).place = std::pair{x, y};
}

void NetBuilder::AddLink(Link link) {
  if (link.ends.empty()) Fail(link.line, "a link with no ends");
  for (const LinkEnd& e : link.ends) {
    auto it = nodes_.find(e.node);
    if (it == nodes_.end()) Fail(e.line, "a link to an unknown node '" + e.node + "'");
    if (e.iface.empty()) {
      ++it->second.unnamed;
    } else if (!it->second.ifaces.insert(e.iface).second) {
      Fail(e.line, "interface " + e.node + ":" + e.iface + " is used twice");
    }
  }
  if (!link.name.empty()) {
    if (!DrawableName(link.name))
      Fail(link.line, "link name '" + link.name + "' cannot name a shape of the drawing (letters, digits, _ and -, at most 40)");
    if (!names_used_.insert(link.name).second) Fail(link.line, "'" + link.name + "' names two hubs or links");
  }
  links_.push_back(std::move(link));
}

// Interfaces without a name are numbered 1, 2, ... in the order of the
// node's links (skipping numbers a named one has); then every bridge's
// interfaces take slots 1 to 8 in natural order.
void NetBuilder::AssignSlots() {
  // Runs once all links are in, so the numbering also avoids names given by later links: a node
  // with two unnamed interfaces and one called 2 gets 1 and 3.
  std::map<std::string, int> next_number;
  std::map<std::string, std::vector<Slotted>> of_node;
  for (Link& link : links_) {
    for (LinkEnd& e : link.ends) {
      Node& n = nodes_.at(e.node);
      if (e.iface.empty()) {
        // A new entry starts at 0 and is raised before each test, so the first number tried is 1.
        int& k = next_number[e.node];
        do ++k;
        while (n.ifaces.count(std::to_string(k)));
        e.iface = std::to_string(k);
        n.ifaces.insert(e.iface);
      }
      // Hosts and hubs have their interfaces numbered too, but take no slots.
      if (n.kind == NodeKind::kBridge) of_node[e.node].push_back({e.iface, e.line});
    }
  }
  for (auto& [name, ifaces] : of_node) {
    if (ifaces.size() > static_cast<std::size_t>(kSlots)) {
      // The interfaces are still in link order here, so the line reported is that of the first one
      // beyond the limit, not the last by name.
      Fail(ifaces[kSlots].line, "node '" + name + "' has " + std::to_string(ifaces.size()) +
                                    " interfaces, more than the " + std::to_string(kSlots) +
                                    " port slots of a bridge (the ninth is " + name + ":" + ifaces[kSlots].iface + ")");
    }
    std::vector<std::string> sorted;
    for (const Slotted& s : ifaces) sorted.push_back(s.iface);
    std::sort(sorted.begin(), sorted.end(), NaturalLess);
    // The slot is the rank among the node's interfaces, not the number in the name: eth2, eth5 and
    // eth10 take slots 1, 2 and 3.
    for (std::size_t i = 0; i < sorted.size(); ++i) slot_[{name, sorted[i]}] = static_cast<int>(i) + 1;
  }
}

// Valid for bridge ends after AssignSlots; a host or hub end has no entry in slot_ and at() would
// throw.
PortEnd NetBuilder::EndOf(const LinkEnd& e) const {
  return {nodes_.at(e.node).index, slot_.at({e.node, e.iface})};
}

// A cost or priority the file leaves out keeps the port's present value, while edge is overwritten
// on each call.
void NetBuilder::SetPort(const LinkEnd& e, bool edge) {
  const PortEnd end = EndOf(e);
  PortSettings& p = bridges_[static_cast<std::size_t>(end.bridge)].ports[end.slot];
  if (e.cost) p.cost = *e.cost;
  if (e.priority) p.priority = *e.priority;
  p.edge = edge;
}

// Sorts each link's ends by kind and takes the first shape that fits: two bridges on a plain link,
// bridges on a hub node, a LAN that becomes a hub, or a bridge with no other bridge. Hubs left
// with fewer than two ports are removed afterwards, and the mapping is written last, when the
// slots' surroundings are settled.
void NetBuilder::Connect(Imported& out) {
  Topology& t = out.topology;
  std::vector<std::vector<PortEnd>> hub_ends(hub_names_.size());
  std::vector<int> hub_line(hub_names_.size());
  for (const auto& [name, node] : nodes_)
    if (node.kind == NodeKind::kHub) hub_line[static_cast<std::size_t>(node.index)] = node.line;
  std::map<std::pair<int, int>, std::string> faces;  // bridge port -> what is at its far end
  auto name_of = [](const LinkEnd& e) { return e.node + ":" + e.iface; };
  for (const Link& link : links_) {
    std::vector<const LinkEnd*> bridges, hosts, hubs;
    for (const LinkEnd& e : link.ends) {
      switch (nodes_.at(e.node).kind) {
        case NodeKind::kBridge: bridges.push_back(&e); break;
        case NodeKind::kHost: hosts.push_back(&e); break;
        case NodeKind::kHub: hubs.push_back(&e); break;
      }
    }
    // A shared link turns into a hub itself, so even one hub node on it would make two hubs joined
    // together.
    if (!hubs.empty() && (link.shared || hubs.size() > 1))
      Fail(link.line, "a link between two hubs (" + name_of(*hubs.front()) + " and " + name_of(*hubs.back()) +
                          ") is not supported: join the bridges to one hub");
    for (const LinkEnd* h : hosts) {
      // The set makes the note appear once for a host, however many links it has.
      if (hosts_told_.insert(h->node).second)
        Note("host '" + h->node + "' runs no spanning tree and is not drawn; a bridge port facing it alone is an edge port");
    }
    const bool lan = link.shared;
    // This counts ends, not distinct bridges, so a bridge linked to itself by two interfaces also
    // comes here.
    if (bridges.size() == 2 && !lan && hubs.empty()) {
      for (const LinkEnd* e : bridges) {
        if (e->edge)
          Fail(e->line, name_of(*e) + " is set as an edge port but links bridge '" + bridges[0]->node + "' to '" +
                            bridges[1]->node + "': an edge port here is one with no bridge at the far end");
        SetPort(*e, false);
      }
      // The size before the push is the index the link is about to get, so this must come first.
      if (!link.name.empty()) t.linkNames.push_back({t.links.size(), link.name});
      t.links.push_back({EndOf(*bridges[0]), EndOf(*bridges[1])});
      faces[{t.links.back().first.bridge, t.links.back().first.slot}] = "to " + bridges[1]->node;
      faces[{t.links.back().second.bridge, t.links.back().second.slot}] = "to " + bridges[0]->node;
      continue;
    }
    if (hubs.size() == 1) {
      const int h = nodes_.at(hubs[0]->node).index;
      for (const LinkEnd* e : bridges) {
        if (e->edge) Fail(e->line, name_of(*e) + " is set as an edge port but is on hub '" + hubs[0]->node + "'");
        SetPort(*e, false);
        // Ends are only gathered here, since other links may add to the same hub; its size is
        // checked after the loop.
        hub_ends[static_cast<std::size_t>(h)].push_back(EndOf(*e));
      }
      continue;
    }
    if (bridges.size() >= 2) {  // a multi-access LAN of its own
      std::string name = link.name;
      // An unnamed LAN tries LAN1, LAN2 and so on, starting one past the LANs made so far. If a
      // node is called LAN1, the first LAN becomes LAN2.
      for (int k = static_cast<int>(t.hubs.size()) + 1; name.empty(); ++k) {
        const std::string candidate = "LAN" + std::to_string(k);
        if (!nodes_.count(candidate) && names_used_.insert(candidate).second) name = candidate;
      }
      if (bridges.size() > static_cast<std::size_t>(kMaxHubEnds))
        Fail(link.line, "a LAN of " + std::to_string(bridges.size()) + " bridge ports; a hub joins at most " +
                            std::to_string(kMaxHubEnds));
      TopoHub hub{name, {}};
      for (const LinkEnd* e : bridges) {
        if (e->edge) Fail(e->line, name_of(*e) + " is set as an edge port but is on a LAN with other bridges");
        SetPort(*e, false);
        hub.ends.push_back(EndOf(*e));
        faces[{hub.ends.back().bridge, hub.ends.back().slot}] = "on hub " + name;
      }
      t.hubs.push_back(hub);
      continue;
    }
    // One bridge with no other bridge: a stub link, or a link to hosts.
    for (const LinkEnd* e : bridges) {
      // The port becomes an edge port whatever the file says of it, as no other bridge is on the
      // link. With hosts alone the loop does nothing.
      SetPort(*e, true);
      faces[{EndOf(*e).bridge, EndOf(*e).slot}] = hosts.empty() ? "edge" : "edge, host " + hosts.front()->node;
    }
  }
  // Hub nodes after the LANs of their own: the order of the hubs is the
  // order of their places.
  std::vector<TopoHub> node_hubs;
  for (std::size_t h = 0; h < hub_ends.size(); ++h) {
    const std::string& name = hub_names_[h];
    if (hub_ends[h].size() > static_cast<std::size_t>(kMaxHubEnds))
      Fail(hub_line[h], "hub '" + name + "' joins " + std::to_string(hub_ends[h].size()) + " bridge ports, at most " +
                            std::to_string(kMaxHubEnds));
    for (const PortEnd& e : hub_ends[h]) faces[{e.bridge, e.slot}] = "on hub " + name;
    node_hubs.push_back({name, hub_ends[h]});
  }
  // The insert goes to the front, so hub nodes precede the LANs made from links, and PlaceCells
  // follows that order.
  t.hubs.insert(t.hubs.begin(), node_hubs.begin(), node_hubs.end());
  // A hub with one bridge is that bridge's edge; with none, nothing.
  for (auto it = t.hubs.begin(); it != t.hubs.end();) {
    if (it->ends.size() >= 2) {
      ++it;
      continue;
    }
    if (it->ends.empty()) {
      Note("hub '" + it->name + "' joins no bridge and is not drawn");
    } else {
      const PortEnd e = it->ends.front();
      // Replaces the false that SetPort stored when the port was put on the hub; a port alone
      // there faces no bridge.
      bridges_[static_cast<std::size_t>(e.bridge)].ports[e.slot].edge = true;
      faces[{e.bridge, e.slot}] = "edge, alone on hub " + it->name;
    }
    it = t.hubs.erase(it);
  }
  // The mapping, bridge by bridge in slot order.
  for (const std::string& name : order_) {
    if (nodes_.at(name).kind != NodeKind::kBridge) continue;
    std::vector<std::pair<int, std::string>> slots;
    for (const auto& [key, slot] : slot_)
      if (key.first == name) slots.push_back({slot, key.second});
    // slot_ is keyed by name in text order, where eth10 precedes eth2, so the slots have to be
    // sorted.
    std::sort(slots.begin(), slots.end());
    const int b = nodes_.at(name).index;
    for (const auto& [slot, iface] : slots) {
      std::string line = name + ":" + iface + " -> " + name + "." + std::to_string(slot);
      auto f = faces.find({b, slot});
      if (f != faces.end()) line += " (" + f->second + ")";
      out.mapping.push_back(line);
    }
  }
}

// The file's places when every drawn node has one, scaled so that the
// nearest two are a bridge's spacing apart.
void NetBuilder::PlaceCells(Topology& t) {
  // Bridges come first in declared order, then hubs in the order of t.hubs, and the cells are
  // pushed in this same order. Either each drawn shape gets a cell or none does.
  std::vector<std::string> drawn;
  for (const std::string& name : order_)
    if (nodes_.at(name).kind == NodeKind::kBridge) drawn.push_back(name);
  for (const TopoHub& h : t.hubs) drawn.push_back(h.name);
  std::vector<std::pair<double, double>> places;
  std::size_t given = 0;
  for (const std::string& name : drawn) {
    // A LAN given a made-up name has no node and so no place: three placed bridges on such a LAN
    // count as 3 of 4, and the places are dropped.
    auto it = nodes_.find(name);
    if (it != nodes_.end() && it->second.place) {
      ++given;
      places.push_back(*it->second.place);
    }
  }
  if (given == 0) return;
  if (given < drawn.size()) {
    Note("positions are given for " + std::to_string(given) + " of " + std::to_string(drawn.size()) +
         " bridges and hubs: the drawing lays them all out anew");
    return;
  }
  double nearest = std::numeric_limits<double>::max();
  for (std::size_t i = 0; i < places.size(); ++i)
    for (std::size_t j = i + 1; j < places.size(); ++j)
      nearest = std::min(nearest, std::hypot(places[i].first - places[j].first, places[i].second - places[j].second));
  // A zero distance cannot be scaled up to the spacing. A single place has no neighbour and keeps
  // scale 1.
  if (places.size() > 1 && !(nearest > 0)) {
    Note("two bridges or hubs share a position: the drawing lays them all out anew");
    return;
  }
  // If the nearest two are 110 units apart the scale is 0.02, and places 550 apart end up 11
  // inches apart.
  const double scale = places.size() > 1 ? kSpacing / nearest : 1;
  // Measured from the first place along each axis. With the nearest two 0.001 apart the scale is
  // 2200, so a shape one unit away already passes the limit of 2000.
  double spread = 0;
  for (const auto& [x, y] : places)
    spread = std::max({spread, std::abs(x - places.front().first) * scale, std::abs(y - places.front().second) * scale});
  if (spread > kMaxSpread) {
    Note("the positions given would spread the drawing over more than " + std::to_string(static_cast<int>(kMaxSpread)) +
         " inches: the drawing lays them out anew");
    return;
  }
  for (auto& [x, y] : places) t.cells.push_back({x * scale, y * scale});
}

Imported NetBuilder::Finish() {
  // A file with no nodes at all is refused here as well.
  if (bridges_.empty()) Fail(0, "no bridges: every node is a hub or a host");
  AssignSlots();
  Imported out;
  Connect(out);
  int number = 0;
  // The bridges are copied only now because Connect writes port settings into bridges_. Numbers
  // run from 1 in declared order.
  for (TopoBridge& b : bridges_) {
    b.number = ++number;
    out.topology.bridges.push_back(b);
  }
  PlaceCells(out.topology);
  out.notes = notes_;
  return out;
}

}  // namespace rstpsim::import
