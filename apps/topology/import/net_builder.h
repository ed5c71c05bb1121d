// What the three readers share: nodes and links in the file's names, checked
// as they come, then made into a `Topology` with each interface on a port
// slot. Every refusal names the file and the line.
#pragma once

#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "apps/topology/import/import.h"

namespace rstpsim::import {

// A bridge runs the protocol; a hub joins the ports on it into one LAN; a
// host sends no BPDUs, so a bridge port facing it is an edge port.
enum class NodeKind { kBridge, kHub, kHost };

// One end of a link as the file gives it, with what the file sets on that port.
struct LinkEnd {
  std::string node;
  std::string iface;  // empty: numbered in the order of the node's links
  int line = 0;
  std::optional<int> cost;
  std::optional<int> priority;  // 0 to 255
  bool edge = false;            // the file asks for an edge port
};

struct Link {
  std::vector<LinkEnd> ends;
  std::string name;          // empty: none
  bool shared = false;       // a multi-access LAN, drawn as a hub
  int line = 0;
};

class NetBuilder {
 public:
  explicit NetBuilder(std::string source) : source_(std::move(source)) {}

  [[noreturn]] void Fail(int line, const std::string& what) const;
  const std::string& source() const { return source_; }

  // A node's name must be new and, for a bridge or hub, one the drawing can
  // carry. Returns the bridge to set priority and protocol on (bridges only).
  TopoBridge* AddNode(const std::string& name, NodeKind kind, int line);
  bool Has(const std::string& name) const { return nodes_.count(name) != 0; }
  std::optional<NodeKind> KindOf(const std::string& name) const;
  // The file's position of a node, y downwards, in any unit.
  void Place(const std::string& name, double x, double y);

  // Checks each end's node and that no interface is used twice.
  void AddLink(Link link);
  void Note(const std::string& text) { notes_.push_back(text); }

  Imported Finish();

 private:
  struct Node {
    NodeKind kind;
    int line;
    int index;  // in bridges_ (a bridge) or hubs (a hub), in the order declared
    std::optional<std::pair<double, double>> place;
    std::set<std::string> ifaces;
    int unnamed = 0;  // interfaces left to number
  };
  struct Slotted {
    std::string iface;
    int line;
  };

  static bool DrawableName(const std::string& name);
  void AssignSlots();
  void Connect(Imported& out);
  void PlaceCells(Topology& t);
  PortEnd EndOf(const LinkEnd& e) const;
  void SetPort(const LinkEnd& e, bool edge);

  std::string source_;
  std::map<std::string, Node> nodes_;
  std::vector<std::string> order_;  // node names as declared
  std::deque<TopoBridge> bridges_;  // stable: AddNode hands out pointers
  std::vector<std::string> hub_names_;
  std::vector<Link> links_;
  std::vector<std::string> notes_;
  std::map<std::pair<std::string, std::string>, int> slot_;  // (node, interface) -> slot
  std::set<std::string> names_used_;  // link and hub names
  std::set<std::string> hosts_told_;
};

// Natural order of interface names: digit runs compare as numbers.
bool NaturalLess(const std::string& a, const std::string& b);

}  // namespace rstpsim::import
