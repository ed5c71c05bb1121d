// containerlab: topology.nodes by name with a kind, topology.links with
// endpoints "node:interface" (or, extended, type veth and endpoint maps).
// Linux and Open vSwitch bridges are hubs; every other node is a bridge.
#include <cmath>

#include "apps/topology/import/import.h"
#include "apps/topology/import/yaml_read.h"

namespace rstpsim {

namespace {

using import::Link;
using import::LinkEnd;
using import::NodeKind;
using import::YamlReader;

// The node's kind, from itself, its group or the defaults.
std::string KindOf(const YamlReader& r, const YAML::Node& topology, const YAML::Node& node, const std::string& name) {
  // The node's own kind wins, then that of its group, then the defaults. A group without a kind
  // still falls through to the defaults, and an empty string comes back when none of them names
  // one, which ReadClab treats as a bridge.
  YAML::Node kind = YamlReader::Find(node, "kind");
  if (!kind.IsDefined()) {
    YAML::Node group = YamlReader::Find(node, "group");
    if (group.IsDefined()) kind = YamlReader::Find(YamlReader::Find(YamlReader::Find(topology, "groups"), r.Text(group, "group of node '" + name + "'")), "kind");
  }
  if (!kind.IsDefined()) kind = YamlReader::Find(YamlReader::Find(topology, "defaults"), "kind");
  return kind.IsDefined() ? r.Text(kind, "kind of node '" + name + "'") : std::string();
}

// A position label (graph-posX), or nothing.
std::optional<double> Position(const YamlReader& r, const YAML::Node& labels, const char* key) {
  // An absent label is fine and gives nothing, but one that is present must be a finite number, or
  // the import fails.
  YAML::Node v = YamlReader::Find(labels, key);
  if (!v.IsDefined()) return std::nullopt;
  const std::string text = r.Text(v, key);
  try {
    std::size_t used = 0;
    const double d = std::stod(text, &used);
    // stod stops at the first character it can't use, so "12px" would read as 12 without the
    // length test; it also accepts "nan" and "inf", which isfinite turns away. These cases and a
    // thrown conversion all come to the failure below.
    if (used == text.size() && std::isfinite(d)) return d;
  } catch (const std::exception&) {
  }
  r.Fail(v, std::string(key) + " '" + text + "' is not a number");
}

// Takes exactly one colon with text on both sides: "leaf1:eth1" gives node "leaf1" and interface
// "eth1", while ":eth1", "leaf1:" and "a:b:c" are refused.
LinkEnd EndOfText(const YamlReader& r, const YAML::Node& n) {
  const std::string text = r.Text(n, "an endpoint");
  const std::size_t colon = text.find(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == text.size() || text.find(':', colon + 1) != std::string::npos)
    r.Fail(n, "endpoint '" + text + "' is not node:interface");
  return {text.substr(0, colon), text.substr(colon + 1), YamlReader::Line(n), {}, {}, false};
}

// The extended form of an endpoint; it yields the same LinkEnd as the text form, so the caller
// handles both alike.
LinkEnd EndOfMap(const YamlReader& r, const YAML::Node& n) {
  const YAML::Node node = YamlReader::Find(n, "node"), iface = YamlReader::Find(n, "interface");
  if (!node.IsDefined() || !iface.IsDefined()) r.Fail(n, "an endpoint needs a node and an interface");
  return {r.Text(node, "an endpoint's node"), r.Text(iface, "an endpoint's interface"), YamlReader::Line(n), {}, {}, false};
}

// Names of endpoints that are no node of the lab but the host's own.
bool SpecialNode(const std::string& name) { return name == "host" || name == "mgmt-net" || name == "macvlan"; }

}  // namespace

// Adds all the nodes before reading a link, because the check of special endpoint names asks the
// builder which nodes exist. Finish comes last, once the builder has been given everything.
Imported ReadClab(const std::string& text, const std::string& source) {
  import::NetBuilder b(source);
  YamlReader r(b);
  const YAML::Node doc = r.Load(text);
  const YAML::Node topology = YamlReader::Find(doc, "topology");
  if (!topology.IsMap()) b.Fail(YamlReader::Line(doc), "no 'topology' map (containerlab puts nodes and links there)");
  const YAML::Node nodes = YamlReader::Find(topology, "nodes");
  if (!nodes.IsMap()) b.Fail(YamlReader::Line(topology), "no 'nodes' map under 'topology'");
  for (auto it = nodes.begin(); it != nodes.end(); ++it) {
    const std::string name = r.Text((*it).first, "a node's name");
    const YAML::Node node = (*it).second;
    r.ExpectMap(node, "node '" + name + "'");
    const std::string kind = KindOf(r, topology, node, name);
    const bool hub = kind == "bridge" || kind == "ovs-bridge";
    b.AddNode(name, hub ? NodeKind::kHub : NodeKind::kBridge, YamlReader::Line((*it).first));
    const YAML::Node labels = YamlReader::Find(node, "labels");
    const auto x = Position(r, labels, "graph-posX"), y = Position(r, labels, "graph-posY");
    // A node is placed only when both coordinates are given; one alone is ignored.
    if (x && y) b.Place(name, *x, *y);
  }
  const YAML::Node links = YamlReader::Find(topology, "links");
  // A topology without links is accepted, whether the key is missing or left empty; any other
  // value that is not a list is refused.
  if (links.IsDefined() && !links.IsNull() && !links.IsSequence()) r.Fail(links, "'links' must be a list");
  for (const YAML::Node& l : links) {
    if (!l.IsMap()) r.Fail(l, "a link must be a map with endpoints");
    const YAML::Node type = YamlReader::Find(l, "type");
    // A link without a type counts as veth, which is the short form of writing one.
    if (type.IsDefined() && r.Text(type, "a link's type") != "veth")
      r.Fail(type, "links of type '" + type.Scalar() + "' are not supported (only veth links between nodes)");
    const YAML::Node endpoints = YamlReader::Find(l, "endpoints");
    if (!endpoints.IsSequence() || endpoints.size() != 2) r.Fail(l, "a link needs two endpoints");
    Link link;
    link.line = YamlReader::Line(l);
    for (const YAML::Node& e : endpoints) {
      // The form is chosen for each endpoint by itself, so one link may mix text and map.
      LinkEnd end = e.IsMap() ? EndOfMap(r, e) : EndOfText(r, e);
      // These names are refused only when the lab has no node called so; a node that is really
      // named "host" links like any other.
      if (SpecialNode(end.node) && !b.Has(end.node))
        b.Fail(end.line, "endpoint " + end.node + ":" + end.iface + " leaves the lab (the host's " + end.node +
                             "), which is not supported: link two nodes");
      link.ends.push_back(std::move(end));
    }
    b.AddLink(std::move(link));
  }
  return b.Finish();
}

}  // namespace rstpsim
