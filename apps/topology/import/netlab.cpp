// netlab: nodes (names, a list or a map), links (a string "r1-r2", a list
// of nodes, a map of nodes and link attributes, or a map with interfaces)
// and the stp module's settings on the topology, its nodes, links and
// interfaces. Linux nodes are hosts.
#include <set>

#include "apps/topology/import/import.h"
#include "apps/topology/import/yaml_read.h"
#include "apps/topology/settable.h"

namespace rstpsim {

namespace {

using import::Link;
using import::LinkEnd;
using import::NodeKind;
using import::YamlReader;

// Walks a parsed netlab document and feeds the builder, which it holds by reference. Settings come
// from the nearest place that gives them: the node before the topology for a bridge, the interface
// before the link before the node for a port. What the drawing cannot express is refused instead
// of being dropped in silence.
struct Netlab {
  import::NetBuilder& b;
  YamlReader r;
  YAML::Node doc;
  bool told_default = false;

  // The module key may be a single word or a list of words; other entries in the list are passed
  // over.
  static bool HasStp(const YAML::Node& modules) {
    if (modules.IsScalar()) return modules.Scalar() == "stp";
    if (!modules.IsSequence()) return false;
    for (const YAML::Node& m : modules)
      if (m.IsScalar() && m.Scalar() == "stp") return true;
    return false;
  }

  // A key netlab has that changes the network in a way drawn here nowhere.
  // Written as "lag: {...}" or with dotted keys ("lag.members").
  void Refuse(const YAML::Node& map, const char* key, const std::string& why) const {
    if (!map.IsMap()) return;
    // The dot is part of the prefix, so "lag.members" is caught with "lag" while a key such as
    // "lagoon" is not.
    const std::string dotted = std::string(key) + ".";
    for (auto it = map.begin(); it != map.end(); ++it) {
      if (!(*it).first.IsScalar()) continue;
      const std::string& k = (*it).first.Scalar();
      if (k == key || k.rfind(dotted, 0) == 0) r.Fail((*it).first, std::string("'") + key + "' is not supported: " + why);
    }
  }

  // An absent key passes like a true one; an explicit false is what gets refused.
  void CheckEnable(const YAML::Node& map, const std::string& where) const {
    const YAML::Node v = YamlReader::Find(map, "stp.enable");
    if (v.IsDefined() && !r.Flag(v, "stp.enable of " + where))
      r.Fail(v, "stp.enable false on " + where + " is not supported: every bridge and port here runs the spanning tree");
  }

  // stp.port_type: edge asks for an edge port; normal, network and auto do not.
  std::optional<bool> PortType(const YAML::Node& map, const std::string& where) const {
    const YAML::Node v = YamlReader::Find(map, "stp.port_type");
    // Nothing is returned for an absent key, not false, so that a wider setting stands; an
    // explicit "normal" does turn a node's edge setting off.
    if (!v.IsDefined()) return std::nullopt;
    return r.Word(v, "stp.port_type of " + where, {"normal", "edge", "network", "auto"}) == "edge";
  }

  // Writes just the keys that are present, so calling it for the link and then for the interface
  // lets the interface win.
  void PortSettings(const YAML::Node& map, LinkEnd& e, const std::string& where) const {
    CheckEnable(map, where);
    if (auto edge = PortType(map, where)) e.edge = *edge;
    const YAML::Node cost = YamlReader::Find(map, "stp.cost");
    if (cost.IsDefined()) {
      const Checked c = CheckPortCost(r.Text(cost, "stp.cost"));
      if (!c.error.empty()) r.Fail(cost, "stp.cost of " + where + ": " + c.error);
      e.cost = static_cast<int>(c.value);
    }
    // The file's 0 to 15 is scaled to the 0 to 255 range of a LinkEnd: 8 becomes 128 and 15
    // becomes 240.
    const YAML::Node priority = YamlReader::Find(map, "stp.port_priority");
    // Four bits on the wire, the port priority's high half.
    if (priority.IsDefined()) e.priority = 16 * r.Number(priority, "stp.port_priority of " + where, 0, 15);
  }

  void Node(const std::string& name, const YAML::Node& attrs, int line) {
    r.ExpectMap(attrs, "node '" + name + "'");
    Refuse(attrs, "include", "topology components; write the nodes out");
    YAML::Node device = YamlReader::Find(attrs, "device");
    // A node without a device takes the one under the topology's defaults, so a default of linux
    // makes hosts of the nodes that name none.
    if (!device.IsDefined()) device = YamlReader::Find(YamlReader::Find(doc, "defaults"), "device");
    const YAML::Node role = YamlReader::Find(attrs, "role");
    // Either sign is enough: a linux device, or the role of host on some other device.
    const bool host = (device.IsDefined() && r.Text(device, "device") == "linux") ||
                      (role.IsDefined() && r.Text(role, "role") == "host");
    TopoBridge* bridge = b.AddNode(name, host ? NodeKind::kHost : NodeKind::kBridge, line);
    // A host stops here, so its stp settings are neither read nor checked.
    if (!bridge) return;
    CheckEnable(attrs, "node '" + name + "'");
    YAML::Node priority = YamlReader::Find(attrs, "stp.priority");
    // The fallback keeps the YAML node itself, so a bad value is reported where it was written, on
    // the node or at the top.
    if (!priority.IsDefined()) priority = YamlReader::Find(doc, "stp.priority");
    if (priority.IsDefined()) {
      const Checked c = CheckBridgePriority(r.Text(priority, "stp.priority"));
      if (!c.error.empty()) r.Fail(priority, "stp.priority of node '" + name + "': " + c.error);
      bridge->priority = static_cast<int>(c.value);
    }
    YAML::Node protocol = YamlReader::Find(attrs, "stp.protocol");
    if (!protocol.IsDefined()) protocol = YamlReader::Find(doc, "stp.protocol");
    YAML::Node modules = YamlReader::Find(attrs, "module");
    // A node's own module list replaces the topology's instead of adding to it: a node listing
    // other modules does not inherit stp from the top.
    if (!modules.IsDefined()) modules = YamlReader::Find(doc, "module");
    // Stands when neither a protocol nor the stp module is given.
    std::string flavour = "rstp";
    if (protocol.IsDefined()) {
      // mstp and pvrst are accepted as words so that they can be refused with their own message
      // just below.
      flavour = r.Word(protocol, "stp.protocol", {"stp", "rstp", "mstp", "pvrst"});
      if (flavour == "mstp" || flavour == "pvrst")
        r.Fail(protocol, "stp.protocol " + flavour + " is not supported: bridges here run rstp, or stp as RSTP's STP compatibility");
    } else if (HasStp(modules)) {
      flavour = "stp";  // the module's own default
      if (!told_default) b.Note("the stp module runs stp unless stp.protocol says rstp: the bridges run STP-compatible");
      told_default = true;
    }
    // Force version 0 selects STP compatibility and 2 is normal RSTP operation.
    bridge->forceVersion = flavour == "stp" ? 0 : 2;
    // Kept for End, which starts each of the bridge's ports from it.
    node_port_type[name] = PortType(attrs, "node '" + name + "'");
  }

  void Nodes() {
    const YAML::Node nodes = YamlReader::Find(doc, "nodes");
    if (nodes.IsMap()) {
      for (auto it = nodes.begin(); it != nodes.end(); ++it)
        Node(r.Text((*it).first, "a node's name"), (*it).second, YamlReader::Line((*it).first));
    } else if (nodes.IsSequence()) {
      // Items may be mixed: a bare name, or a map that carries its name among the attributes.
      for (const YAML::Node& n : nodes) {
        if (n.IsScalar()) {
          Node(n.Scalar(), YAML::Node(), YamlReader::Line(n));
        } else {
          const YAML::Node name = YamlReader::Find(n, "name");
          if (!name.IsDefined()) r.Fail(n, "a node in a list needs a name");
          Node(r.Text(name, "a node's name"), n, YamlReader::Line(n));
        }
      }
    } else {
      b.Fail(YamlReader::Line(doc), "no 'nodes' (a list of names or a map of nodes)");
    }
  }

  // "r1-r2-r3": node names may hold dashes, so the longest name that fits
  // is taken at each step.
  std::vector<std::string> SplitDashed(const YAML::Node& n) const {
    const std::string text = n.Scalar();
    std::vector<std::string> names;
    std::size_t at = 0;
    while (at < text.size()) {
      std::size_t best = std::string::npos;
      // Tries the longest stretch first and shortens it to a dash or the end. With nodes r1, r1-a
      // and b, "r1-a-b" fails whole, then gives r1-a, then b. A name once taken is not
      // reconsidered.
      for (std::size_t end = text.size(); end > at; --end) {
        if ((end == text.size() || text[end] == '-') && b.Has(text.substr(at, end - at))) {
          best = end;
          break;
        }
      }
      if (best == std::string::npos) {
        // The message quotes the text up to the next dash, or all that remains.
        const std::size_t dash = text.find('-', at);
        r.Fail(n, "link '" + text + "': a link to an unknown node '" + text.substr(at, dash == std::string::npos ? dash : dash - at) + "'");
      }
      names.push_back(text.substr(at, best - at));
      // Steps over the dash; after the last name this lands past the end and stops the loop.
      at = best + 1;
    }
    return names;
  }

  // Layers the settings from wide to narrow: the node's port type, the link's keys, then the
  // interface's. With stp.cost 100 on the link and 20 on the interface, the port gets 20. Ends at
  // a host skip all three.
  LinkEnd End(const std::string& node, const YAML::Node& attrs, const YAML::Node& link, int line) const {
    LinkEnd e{node, {}, line, {}, {}, false};
    if (b.KindOf(node) == NodeKind::kBridge) {
      if (auto it = node_port_type.find(node); it != node_port_type.end() && (*it).second) e.edge = *(*it).second;
      PortSettings(link, e, "a link of node '" + node + "'");
    }
    // A node key with no value, as in "r1:", is a plain end with its interface unnamed.
    if (!attrs.IsDefined() || attrs.IsNull()) return e;
    r.ExpectMap(attrs, "interface of node '" + node + "'");
    const YAML::Node ifname = YamlReader::Find(attrs, "ifname"), ifindex = YamlReader::Find(attrs, "ifindex");
    // ifname wins over ifindex. An ifindex of 3 gives the name "3", which the builder's own
    // numbering then skips; with neither, the builder numbers the interface.
    if (ifname.IsDefined()) {
      e.iface = r.Text(ifname, "ifname");
    } else if (ifindex.IsDefined()) {
      e.iface = std::to_string(r.Number(ifindex, "ifindex", 0, 100000));
    }
    if (b.KindOf(node) == NodeKind::kBridge) PortSettings(attrs, e, "interface " + node + (e.iface.empty() ? "" : ":" + e.iface));
    return e;
  }

  void OneLink(const YAML::Node& l) {
    Link link;
    link.line = YamlReader::Line(l);
    if (l.IsScalar()) {
      // A link written as text has nowhere to put attributes, so empty nodes stand for the
      // interface's and the link's.
      for (const std::string& name : SplitDashed(l)) link.ends.push_back(End(name, YAML::Node(), YAML::Node(), link.line));
    } else if (l.IsSequence()) {
      for (const YAML::Node& n : l) {
        const std::string name = r.Text(n, "a node of a link");
        // Checked here because End asks for the node's kind, and so that the refusal points at
        // this entry.
        if (!b.Has(name)) r.Fail(n, "a link to an unknown node '" + name + "'");
        link.ends.push_back(End(name, YAML::Node(), YAML::Node(), YamlReader::Line(n)));
      }
    } else if (l.IsMap()) {
      Refuse(l, "lag", "link aggregation; draw each member as a link");
      Refuse(l, "vlan", "VLAN trunks and access ports; every link here carries the one spanning tree");
      const YAML::Node type = YamlReader::Find(l, "type");
      if (type.IsDefined()) {
        const std::string t = r.Text(type, "a link's type");
        if (t != "lan" && t != "p2p" && t != "stub")
          r.Fail(type, "links of type '" + t + "' are not supported (lan, p2p or stub)");
        // A lan is shared even with two nodes, and is then drawn as a hub instead of a plain link.
        link.shared = t == "lan";
      }
      const YAML::Node name = YamlReader::Find(l, "name");
      if (name.IsDefined()) link.name = r.Text(name, "a link's name");
      const YAML::Node interfaces = YamlReader::Find(l, "interfaces");
      if (interfaces.IsDefined()) {
        if (!interfaces.IsSequence()) r.Fail(interfaces, "'interfaces' must be a list");
        for (const YAML::Node& i : interfaces) {
          const YAML::Node node = YamlReader::Find(i, "node");
          if (!node.IsDefined()) r.Fail(i, "an interface needs a node");
          const std::string n = r.Text(node, "an interface's node");
          if (!b.Has(n)) r.Fail(node, "a link to an unknown node '" + n + "'");
          link.ends.push_back(End(n, i, l, YamlReader::Line(i)));
        }
      }
      // Node names and link attributes share this map, so a key that names no node is passed over
      // as an attribute. Ends found here are added to those from the interfaces list.
      for (auto it = l.begin(); it != l.end(); ++it) {
        const std::string key = r.Text((*it).first, "a link's key");
        if (b.Has(key)) link.ends.push_back(End(key, (*it).second, l, YamlReader::Line((*it).first)));
      }
    } else {
      r.Fail(l, "a link must be a text, a list or a map");
    }
    // More than two ends cannot be a point-to-point link, whatever type was given.
    if (link.ends.size() > 2) link.shared = true;
    if (link.ends.empty()) r.Fail(l, "a link names no node (a node unknown here is a link attribute to netlab)");
    b.AddLink(std::move(link));
  }

  void Links() {
    const YAML::Node links = YamlReader::Find(doc, "links");
    // A topology without links is accepted; its bridges simply stand alone.
    if (!links.IsDefined() || links.IsNull()) return;
    if (links.IsMap()) {  // links grouped under names, each a list
      // The group's name is not used; its links are read as if they stood in one list.
      for (auto it = links.begin(); it != links.end(); ++it) {
        if (!(*it).second.IsSequence()) r.Fail((*it).second, "a group of links must be a list");
        for (const YAML::Node& l : (*it).second) OneLink(l);
      }
    } else if (links.IsSequence()) {
      for (const YAML::Node& l : links) OneLink(l);
    } else {
      r.Fail(links, "'links' must be a list");
    }
  }

  void Read() {
    Refuse(doc, "components", "topology components; write the nodes out");
    CheckEnable(doc, "the topology");
    // Groups may list their members, but another key would set something on those nodes that is
    // not applied here, so it is refused. A group that is not a map is passed over.
    const YAML::Node groups = YamlReader::Find(doc, "groups");
    if (groups.IsMap()) {
      for (auto it = groups.begin(); it != groups.end(); ++it) {
        if (!(*it).second.IsMap()) continue;
        for (auto k = (*it).second.begin(); k != (*it).second.end(); ++k)
          if ((*k).first.IsScalar() && (*k).first.Scalar() != "members")
            r.Fail((*k).first, "group '" + (*it).first.Scalar() + "' sets '" + (*k).first.Scalar() +
                                 "' on its members, which is not supported: set it on the nodes");
      }
    }
    // VLANs as such are passed over; one that carries spanning tree settings of its own is
    // refused, since there is a single tree here.
    const YAML::Node vlans = YamlReader::Find(doc, "vlans");
    if (vlans.IsMap()) {
      for (auto it = vlans.begin(); it != vlans.end(); ++it)
        if (YamlReader::Find((*it).second, "stp").IsDefined() || YamlReader::Find((*it).second, "stp.enable").IsDefined() ||
            YamlReader::Find((*it).second, "stp.priority").IsDefined())
          r.Fail((*it).first, "per-VLAN spanning tree settings (vlan '" + (*it).first.Scalar() + "') are not supported");
    }
    // Nodes must come first: splitting a dashed link, telling node keys from attributes and
    // looking up a port type all depend on the nodes already added.
    Nodes();
    Links();
  }

  // Has an entry for each bridge and none for hosts; an empty value means the node sets no port
  // type.
  std::map<std::string, std::optional<bool>> node_port_type;
};

}  // namespace

Imported ReadNetlab(const std::string& text, const std::string& source) {
  import::NetBuilder b(source);
  // The initialisers follow the order of the members, the last being the port types, so a new
  // member has to be fitted in here too.
  Netlab n{b, YamlReader(b), {}, false, {}};
  // The document must be loaded before Read, which takes everything from it.
  n.doc = n.r.Load(text);
  n.Read();
  return b.Finish();
}

}  // namespace rstpsim
