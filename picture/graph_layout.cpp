#include "picture/graph_layout.h"

#include <gvc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>

namespace picture {

namespace {

// neato's stress model weighs every pair of nodes: past this many the
// multilevel spring model (sfdp) lays a network out in a time that grows
// with its links.
constexpr std::size_t kNeatoLimit = 600;

constexpr double kPointsPerInch = 72;

char* Chars(const char* text) { return const_cast<char*>(text); }

std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", value);
  return text;
}

// neato's prism overlap removal gives the same places from one layout to
// the next only to a few units in the last place, which nudging can turn
// into a different drawing: a thousandth of an inch is as fine as a
// drawing needs.
double Rounded(double inches) { return std::round(inches * 1000) / 1000; }

}  // namespace

std::mutex& GraphvizLock() {
  static std::mutex lock;
  return lock;
}

// Graphviz measures text with fonts its context keeps, and remembers the
// last font across contexts: a second context would read the first's
// freed. One context serves the process.
GVC_s* GraphvizContext() {
  static const std::unique_ptr<GVC_t, decltype(&gvFreeContext)> gvc(gvContext(), gvFreeContext);
  return gvc.get();
}

bool LayOutNetwork(const std::vector<LayoutNode>& nodes, const std::vector<LayoutEdge>& edges,
                   std::vector<std::pair<double, double>>& centres, std::string& error) {
  centres.assign(nodes.size(), {0.0, 0.0});
  if (nodes.size() < 2) return true;
  const bool large = nodes.size() > kNeatoLimit;
  std::lock_guard<std::mutex> hold(GraphvizLock());
  GVC_t* gvc = GraphvizContext();
  std::unique_ptr<Agraph_t, decltype(&agclose)> g(agopen(Chars("network"), Agundirected, nullptr), agclose);
  if (!gvc || !g) {
    error = "Graphviz cannot start";
    return false;
  }
  // Fixed seeds and no randomness from the clock: the same network is laid
  // out the same way every time.
  const std::pair<const char*, const char*> graph_attrs[] = {
      {"start", "1"},   {"mode", "major"},  {"overlap", "prism"}, {"sep", "+18"},
      {"splines", "false"}, {"maxiter", "600"}, {"seed", "1"}};
  for (const auto& [name, value] : graph_attrs) agattr(g.get(), AGRAPH, Chars(name), Chars(value));
  agattr(g.get(), AGNODE, Chars("shape"), Chars("box"));
  agattr(g.get(), AGNODE, Chars("fixedsize"), Chars("true"));
  agattr(g.get(), AGNODE, Chars("label"), Chars(""));
  Agsym_t* width = agattr(g.get(), AGNODE, Chars("width"), Chars("1"));
  Agsym_t* height = agattr(g.get(), AGNODE, Chars("height"), Chars("1"));
  Agsym_t* len = agattr(g.get(), AGEDGE, Chars("len"), Chars("2"));
  std::vector<Agnode_t*> made;
  made.reserve(nodes.size());
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const std::string name = "n" + std::to_string(i);
    Agnode_t* n = agnode(g.get(), Chars(name.c_str()), 1);
    agxset(n, width, Chars(Number(nodes[i].width).c_str()));
    agxset(n, height, Chars(Number(nodes[i].height).c_str()));
    made.push_back(n);
  }
  for (const LayoutEdge& e : edges) {
    if (e.a < 0 || e.b < 0 || static_cast<std::size_t>(e.a) >= made.size() || static_cast<std::size_t>(e.b) >= made.size() ||
        e.a == e.b)
      continue;
    // One edge a pair: parallel links pull no harder than one.
    Agedge_t* edge = agedge(g.get(), made[static_cast<std::size_t>(e.a)], made[static_cast<std::size_t>(e.b)], nullptr, 1);
    agxset(edge, len, Chars(Number(e.length).c_str()));
  }
  if (gvLayout(gvc, g.get(), large ? "sfdp" : "neato") != 0) {
    error = "Graphviz cannot lay out the network";
    return false;
  }
  double left = std::numeric_limits<double>::max(), top = -left;
  for (std::size_t i = 0; i < made.size(); ++i) {
    const pointf at = ND_coord(made[i]);
    centres[i] = {Rounded(at.x / kPointsPerInch), Rounded(at.y / kPointsPerInch)};
    left = std::min(left, centres[i].first - nodes[i].width / 2);
    top = std::max(top, centres[i].second + nodes[i].height / 2);
  }
  gvFreeLayout(gvc, g.get());
  for (auto& [x, y] : centres) {
    x -= left;
    y = top - y;
  }
  return true;
}

}  // namespace picture
