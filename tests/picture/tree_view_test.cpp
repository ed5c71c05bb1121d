// The tree view as Graphviz lays it out, read back from its SVG: the active
// topology of a 30-bridge random network hangs from its root with no link
// through a bridge box and no two tree links crossing; and the network as
// DOT and Mermaid text, with the root and the blocked link marked.
#include <array>
#include <cmath>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "apps/topology/layout.h"
#include "apps/topology/topology.h"
#include "host/drawing_file.h"
#include "picture/graph.h"
#include "picture/picture.h"
#include "stp/path_cost.h"
#include "tests/drawing_run.h"

namespace picturetest {
namespace {

struct Pt {
  double x, y;
};

// A node's extents in SVG units, y growing downwards. When box is false the extents are all zero
// and mean nothing, so check box before using them.
struct Node {
  double left, top, right, bottom;
  bool box;
};

// One link, its ends named as the nodes' titles are. The kind is the class Graphviz writes after
// "edge", or empty when there is none.
struct Edge {
  std::string from, to, kind;
  std::vector<Pt> points;  // the spline sampled
};

// Letters, commas and spaces only separate: "M10,-20.5" gives 10 and -20.5. Exponents are not
// understood.
std::vector<double> Numbers(const std::string& text) {
  std::vector<double> out;
  static const std::regex number(R"(-?[0-9]+(\.[0-9]+)?)");
  for (std::sregex_iterator it(text.begin(), text.end(), number), end; it != end; ++it) out.push_back(std::stod(it->str()));
  return out;
}

// Nodes by name and edges, from Graphviz's SVG.
void ReadTree(const std::string& svg, std::map<std::string, Node>& nodes, std::vector<Edge>& edges) {
  // Takes only the first shape after each title, so an edge's arrowhead, drawn after its path, is
  // not read as part of the spline.
  static const std::regex group(R"re(<g id="[a-z]+[0-9]+" class="(node|edge)([^"]*)">\s*<title>([^<]*)</title>\s*<(polygon|ellipse|path)[^>]*?(points|cx|d)="([^"]*)"([^>]*)>)re");
  for (std::sregex_iterator it(svg.begin(), svg.end(), group), end; it != end; ++it) {
    const std::string what = (*it)[1], extra = (*it)[2], title = (*it)[3], shape = (*it)[4], rest = (*it)[7];
    if (what == "node") {
      if (shape == "polygon") {
        const auto v = Numbers((*it)[6]);
        // Starts inside out, so that the first corner replaces all four extents.
        Node n{1e9, 1e9, -1e9, -1e9, true};
        for (std::size_t i = 0; i + 1 < v.size(); i += 2) {
          n.left = std::min(n.left, v[i]);
          n.right = std::max(n.right, v[i]);
          n.top = std::min(n.top, v[i + 1]);
          n.bottom = std::max(n.bottom, v[i + 1]);
        }
        nodes[title] = n;
      } else {
        nodes[title] = {0, 0, 0, 0, false};
      }
      continue;
    }
    Edge e;
    // The arrow is escaped in the title and nine characters long: in "b0&#45;&gt;b1" it is found
    // at 2, so the second name starts at 11.
    const std::size_t arrow = title.find("&#45;&gt;");
    e.from = title.substr(0, arrow);
    e.to = title.substr(arrow + 9);
    // Drops the space before the class: " blocked" becomes "blocked".
    e.kind = extra.empty() ? "" : extra.substr(1);
    // A piece needs eight numbers but the next starts only six further on, because its first point
    // is the last one's end: 14 numbers make two pieces.
    const auto v = Numbers((*it)[6]);
    // M p0 C p1 p2 p3 [p4 p5 p6 ...]: cubic pieces, each sampled.
    for (std::size_t i = 0; i + 7 < v.size(); i += 6)
      for (int k = 0; k <= 16; ++k) {
        const double t = k / 16.0, u = 1 - t;
        // The Bernstein weights of a cubic, which sum to 1: at t = 0 only the start point counts,
        // at t = 1/2 they are 1/8, 3/8, 3/8, 1/8.
        const double w[4] = {u * u * u, 3 * u * u * t, 3 * u * t * t, t * t * t};
        Pt p{0, 0};
        for (int j = 0; j < 4; ++j) {
          p.x += w[j] * v[i + 2 * j];
          p.y += w[j] * v[i + 2 * j + 1];
        }
        e.points.push_back(p);
      }
    edges.push_back(std::move(e));
  }
}

// The inset shrinks the box on every side, so a line that just touches the border is not inside. A
// node that is no box contains nothing.
bool Inside(const Node& n, Pt p, double inset) {
  return n.box && p.x > n.left + inset && p.x < n.right - inset && p.y > n.top + inset && p.y < n.bottom - inset;
}

// Whether ab and cd properly cross: each segment's ends must lie strictly on opposite sides of the
// other. (0,0)-(2,2) and (0,2)-(2,0) give -4, 4 and 4, -4, so they cross. A touch, a collinear
// overlap or a segment of no length gives a zero and does not count.
bool Cross(Pt a, Pt b, Pt c, Pt d) {
  auto side = [](Pt p, Pt q, Pt r) { return (q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x); };
  const double d1 = side(c, d, a), d2 = side(c, d, b), d3 = side(a, b, c), d4 = side(a, b, d);
  return ((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0));
}

class TreeView : public ::testing::Test {
 protected:
  // Puts the default path cost back so that a test leaves the next one the initial value.
  void TearDown() override { SetDefaultPathCost(kInitialDefaultPathCost); }

  // Calculates a network to its last step.
  void Run(const rstpsim::Topology& topology) {
    // The process id keeps test processes running side by side from writing the same file.
    const auto path = std::filesystem::temp_directory_path() / ("rstpsim_tree_" + std::to_string(::getpid()) + ".json");
    std::string error;
    // A failed ASSERT only leaves Run, not the test that called it; callers therefore wrap the
    // call in ASSERT_NO_FATAL_FAILURE.
    ASSERT_EQ(host::WriteDrawing(*rstpsim::DrawTopology(topology, "tree"), path, error), host::kOk) << error;
    ASSERT_TRUE(run.Open(path, trace, error)) << error;
    std::filesystem::remove(path);
    run.Calculate();
    // The tests render run.page(), so the last step has to be the one shown.
    run.ShowStep(run.StepCount());
  }

  fixture::DrawingRun run;
  std::ostringstream trace;
};

TEST_F(TreeView, RandomNetworkHangsFromItsRootWithoutCrossings) {
  ASSERT_NO_FATAL_FAILURE(Run(rstpsim::MakeRandom(30, 1, 15, 6)));
  std::string svg, error;
  ASSERT_TRUE(picture::RenderTree(run.page(), picture::Format::kSvg, 72, svg, error)) << error;
  std::map<std::string, Node> nodes;
  std::vector<Edge> edges;
  ReadTree(svg, nodes, edges);
  ASSERT_EQ(nodes.size(), 36u) << "30 bridges and 6 hubs";
  // Points into edges, which must not grow or be reordered from here on.
  std::vector<const Edge*> tree;
  for (const Edge& e : edges)
    if (e.kind == "forwarding" || e.kind == "transition") tree.push_back(&e);
  EXPECT_EQ(tree.size(), nodes.size() - 1) << "the active topology is a tree over every bridge and hub";
  int blocked = 0;
  for (const Edge& e : edges) blocked += e.kind == "blocked";
  EXPECT_GT(blocked, 0) << "a random network with loops leaves links out";

  // The root on top: the one node of the first rank, ringed in gold.
  const std::regex root(R"re(<title>(b[0-9]+)</title>\s*<polygon[^>]*stroke="#d4a017")re");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(svg, m, root));
  const std::string top = m[1];
  // SVG's y grows downwards, so a larger top means lower on the page.
  for (const auto& [name, n] : nodes) {
    if (name != top) {
      EXPECT_GT(n.top, nodes[top].top) << name << " is below the root";
    }
  }

  for (const Edge& e : edges)
    for (const auto& [name, n] : nodes) {
      // A link meets the boxes at its own two ends, so these are left out.
      if (name == e.from || name == e.to) continue;
      for (const Pt& p : e.points)
        EXPECT_FALSE(Inside(n, p, 1)) << e.from << "-" << e.to << " (" << e.kind << ") runs through " << name;
    }
  for (std::size_t i = 0; i < tree.size(); ++i)
    for (std::size_t j = i + 1; j < tree.size(); ++j) {
      const Edge &a = *tree[i], &b = *tree[j];
      // Links that share a node come together there, which is no crossing.
      if (a.from == b.from || a.from == b.to || a.to == b.from || a.to == b.to) continue;
      bool crossed = false;
      // Compares the sampled splines chord by chord. The sample repeated where two pieces join
      // makes a chord of no length, which Cross never reports.
      for (std::size_t p = 0; p + 1 < a.points.size(); ++p)
        for (std::size_t q = 0; q + 1 < b.points.size(); ++q)
          crossed = crossed || Cross(a.points[p], a.points[p + 1], b.points[q], b.points[q + 1]);
      EXPECT_FALSE(crossed) << a.from << "-" << a.to << " crosses " << b.from << "-" << b.to;
    }
}

// A ring of four as text for other tools: the root first in rank, the link
// to the alternate port dashed with a bar at that port's end.
TEST_F(TreeView, RingAsDotAndMermaid) {
  rstpsim::Topology ring = rstpsim::MakeRing(4);
  ASSERT_NO_FATAL_FAILURE(Run(ring));
  const picture::NetworkGraph graph = picture::ReadGraph(run.page());
  const std::string dot = picture::GraphDot(graph), mermaid = picture::GraphMermaid(graph);
  EXPECT_NE(dot.find("b0 [label=\"1\\n1, 0\", color=\"#d4a017\", penwidth=3];"), std::string::npos) << dot;
  EXPECT_NE(dot.find("{ rank=min; b0; }"), std::string::npos) << dot;
  // The match runs on to the end of the line, so that the checks below see all of the edge's
  // attributes.
  const std::regex edge(R"re(b[0-9] -> b[0-9] \[class="(\w+)"[^\n]*)re");
  std::map<std::string, int> kinds;
  for (std::sregex_iterator it(dot.begin(), dot.end(), edge), end; it != end; ++it) {
    ++kinds[(*it)[1]];
    if ((*it)[1] == "blocked") {
      EXPECT_NE(it->str().find("style=dashed, constraint=false, dir="), std::string::npos) << it->str();
      EXPECT_NE(it->str().find("arrowhead=tee"), std::string::npos);
    }
  }
  // Four links in the ring, one of them blocked to break the loop. Comparing whole maps also fails
  // on a kind not listed.
  EXPECT_EQ(kinds, (std::map<std::string, int>{{"blocked", 1}, {"forwarding", 3}}));
  // rfind from position 0 can match only at the start, so this asks whether the text begins with
  // the header.
  EXPECT_EQ(mermaid.rfind("graph TD\n", 0), 0u);
  std::size_t dashed = 0, solid = 0;
  for (std::size_t at = 0; (at = mermaid.find(" -.- ", at)) != std::string::npos; ++at) ++dashed;
  for (std::size_t at = 0; (at = mermaid.find(" --- ", at)) != std::string::npos; ++at) ++solid;
  EXPECT_EQ(dashed, 1u);
  EXPECT_EQ(solid, 3u);
  std::string png, error;
  // For these two formats only the success of rendering is checked, not the bytes.
  for (picture::Format f : {picture::Format::kPng, picture::Format::kPdf})
    EXPECT_TRUE(picture::RenderTree(run.page(), f, 60, png, error)) << error;
}

}  // namespace
}  // namespace picturetest
