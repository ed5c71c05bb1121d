// The network of a page as a graph: its bridges and hubs as nodes, its
// segments as links with the state their ports give them. Written as
// Graphviz DOT (laid out as a tree hanging from the root bridge, the links
// the tree leaves out as back edges) or Mermaid, and drawn by Graphviz as
// the "tree" view.
#pragma once

#include <string>
#include <vector>

#include "host/memory_host.h"
#include "picture/line_ends.h"
#include "picture/picture.h"

namespace picture {

struct GraphNode {
  std::string id;     // "b0", "h0", "x0" (a free segment end)
  std::string label;  // a bridge's number and root label; a hub's name
  enum Kind { kBridge, kHub, kFreeEnd } kind = kBridge;
  bool root = false;
};

struct GraphLink {
  int a = -1, b = -1;  // nodes; `a` nearer the root in the tree
  int portA = 0, portB = 0;  // port slots, 0 off a bridge
  LinkState state = LinkState::kNoPort;
  bool inTree = false;  // forwarding or in transition, reached from the root
  bool blocksA = false, blocksB = false;  // an alternate or backup port at that end
  std::string name;  // the name its user gave it; empty when none
};

struct NetworkGraph {
  std::vector<GraphNode> nodes;
  std::vector<GraphLink> links;
  std::string caption;  // the step and its time
};

NetworkGraph ReadGraph(const host::MemPage& page);
std::string GraphDot(const NetworkGraph& graph);
std::string GraphMermaid(const NetworkGraph& graph);
// The tree view, laid out by Graphviz's dot. False with `error` when the
// page has no network or Graphviz cannot draw it.
bool RenderTree(const host::MemPage& page, Format format, double dotsPerInch, std::string& bytes, std::string& error);

}  // namespace picture
