// Graphviz for the whole process: the one context every layout and
// rendering shares, and a spring layout of an undirected network that
// places its nodes with few crossings and room between them.
#pragma once

#include <mutex>
#include <string>
#include <utility>
#include <vector>

struct GVC_s;

namespace picture {

// Graphviz keeps global state across contexts and is not thread-safe: hold
// the lock while a graph is laid out or rendered with the context.
std::mutex& GraphvizLock();
GVC_s* GraphvizContext();

struct LayoutNode {
  double width = 1, height = 1;  // inches
};

struct LayoutEdge {
  int a = 0, b = 0;
  double length = 2;  // the length the spring wants, inches
};

// Node centres in inches, y downwards, the top left node at or near (0, 0).
// The same nodes and edges give the same places. False with `error` when
// Graphviz cannot lay the graph out.
bool LayOutNetwork(const std::vector<LayoutNode>& nodes, const std::vector<LayoutEdge>& edges,
                   std::vector<std::pair<double, double>>& centres, std::string& error);

}  // namespace picture
