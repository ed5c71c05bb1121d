// The drawing `rstpsim new` makes of a network without places, read back
// from the page: Graphviz's layout crosses far fewer links than a circle,
// no segment runs through a bridge or a hub, each end leaves its bridge
// outwards, and the same seed gives the same drawing byte for byte.
#include <cmath>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "apps/topology/layout.h"
#include "apps/topology/topology.h"
#include "host/drawing_file.h"
#include "host/memory_host.h"
#include "host/stencil.h"
#include "picture/graph_layout.h"
#include "vocabulary/names.h"

namespace picturetest {
namespace {

struct Pt {
  double x, y;
};

struct Box {
  std::string name;
  double left, bottom, right, top;
};

struct Segment {
  std::string name;
  Pt a, b;
};

// The bridge bodies and hubs, and every segment, in page inches.
struct Geometry {
  std::vector<Box> boxes;
  std::vector<Segment> segments;
};

Box BoxOf(const host::MemShape& shape) {
  double x0 = 0, y0 = 0, x1 = shape.Inches("Width"), y1 = shape.Inches("Height");
  shape.ToPage(x0, y0);
  shape.ToPage(x1, y1);
  return {shape.parent() ? shape.parent()->name() : shape.name(), std::min(x0, x1), std::min(y0, y1), std::max(x0, x1),
          std::max(y0, y1)};
}

Geometry Read(const host::MemPage& page) {
  Geometry g;
  for (const auto& shape : page.shapes()) {
    const std::string& name = shape->name();
    if (name.rfind(vocabulary::kBridgePrefix, 0) == 0) g.boxes.push_back(BoxOf(*host::stencil::BodyOf(shape)));
    if (name.rfind(vocabulary::kHubPrefix, 0) == 0) g.boxes.push_back(BoxOf(*shape));
    if (shape->kind() == host::ShapeKind::kConnector && name.rfind(vocabulary::kSegPrefix, 0) == 0)
      g.segments.push_back({name,
                            {shape->Inches(vocabulary::kBeginX), shape->Inches("BeginY")},
                            {shape->Inches(vocabulary::kEndX), shape->Inches("EndY")}});
  }
  return g;
}

bool Cross(Pt a, Pt b, Pt c, Pt d) {
  auto side = [](Pt p, Pt q, Pt r) { return (q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x); };
  const double d1 = side(c, d, a), d2 = side(c, d, b), d3 = side(a, b, c), d4 = side(a, b, d);
  return ((d1 > 1e-9 && d2 < -1e-9) || (d1 < -1e-9 && d2 > 1e-9)) && ((d3 > 1e-9 && d4 < -1e-9) || (d3 < -1e-9 && d4 > 1e-9));
}

int Crossings(const Geometry& g) {
  int n = 0;
  for (std::size_t i = 0; i < g.segments.size(); ++i)
    for (std::size_t j = i + 1; j < g.segments.size(); ++j)
      n += Cross(g.segments[i].a, g.segments[i].b, g.segments[j].a, g.segments[j].b);
  return n;
}

// Segments whose inside (all but the ends) enters a box, sampled finely:
// its own bridge's body included, so an end that starts inwards counts.
std::vector<std::string> ThroughBoxes(const Geometry& g) {
  std::vector<std::string> found;
  constexpr double kInset = 0.02;
  for (const Segment& s : g.segments)
    for (const Box& box : g.boxes) {
      const int samples = 400;
      for (int k = 1; k < samples; ++k) {
        const double t = static_cast<double>(k) / samples;
        const Pt p{s.a.x + t * (s.b.x - s.a.x), s.a.y + t * (s.b.y - s.a.y)};
        if (p.x > box.left + kInset && p.x < box.right - kInset && p.y > box.bottom + kInset && p.y < box.top - kInset) {
          found.push_back(s.name + " runs through " + box.name);
          break;
        }
      }
    }
  return found;
}

// The same network placed on a circle, as drawings were before Graphviz,
// with each end still turned to its far end.
rstpsim::Topology OnACircle(rstpsim::Topology t) {
  const std::size_t nodes = t.bridges.size() + t.hubs.size();
  const double radius = static_cast<double>(nodes) * 2.0 / (2 * std::numbers::pi);
  for (std::size_t i = 0; i < nodes; ++i) {
    const double a = 2 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(nodes);
    t.cells.push_back({radius * 1.4 * (1 + std::sin(a)), radius * (1 - std::cos(a))});
  }
  return t;
}

struct RandomCase {
  int bridges;
  std::uint32_t seed;
  int extra, hubs;
};

// The drawing of `t`, checked for segments through boxes and for giving
// byte for byte the same drawing from the same network.
Geometry LaidOut(const rstpsim::Topology& t) {
  const auto laid = rstpsim::DrawTopology(t, "net");
  Geometry g = Read(*laid->pages().front());
  EXPECT_EQ(g.boxes.size(), t.bridges.size() + t.hubs.size());
  for (const std::string& through : ThroughBoxes(g)) ADD_FAILURE() << through;
  EXPECT_EQ(host::FormatDrawing(*rstpsim::DrawTopology(t, "net")), host::FormatDrawing(*laid));
  return g;
}

rstpsim::Topology Random(const RandomCase& c) { return rstpsim::MakeRandom(c.bridges, c.seed, c.extra, c.hubs); }

class RandomLayout : public ::testing::TestWithParam<RandomCase> {};

TEST_P(RandomLayout, CrossesFarLessThanACircleAndRunsThroughNoBox) {
  const rstpsim::Topology t = Random(GetParam());
  const Geometry g = LaidOut(t);
  const auto circle = rstpsim::DrawTopology(OnACircle(t), "net");
  const int crossings = Crossings(g), on_circle = Crossings(Read(*circle->pages().front()));
  EXPECT_LE(crossings * 4, on_circle) << crossings << " crossings, " << on_circle << " on a circle";
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomLayout,
                         ::testing::Values(RandomCase{30, 1, 15, 6}, RandomCase{30, 7, 15, 6}, RandomCase{30, 3, 15, 6},
                                           RandomCase{12, 7, 6, 2}, RandomCase{30, 11, 30, 0}),
                         [](const auto& row) {
                           return std::to_string(row.param.bridges) + "_seed" + std::to_string(row.param.seed);
                         });

// Every seed of a range, not chosen ones: a layout that left one segment
// through a box on a few seeds in thirty passed the chosen seeds. Then the
// seeds beyond the range on which nudging and spreading still left a box
// held on a segment by the segments round it (B20 on both links from B12
// to B17 at 30 bridges, seed 290), found by trying every seed to 300 at 30
// bridges and to 80 at 60.
std::vector<RandomCase> EverySeed() {
  std::vector<RandomCase> rows;
  for (std::uint32_t seed = 1; seed <= 60; ++seed) rows.push_back({30, seed, 15, 6});
  for (std::uint32_t seed = 1; seed <= 20; ++seed) rows.push_back({60, seed, 30, 12});
  rows.push_back({30, 290, 15, 6});
  for (std::uint32_t seed : {32u, 65u}) rows.push_back({60, seed, 30, 12});
  return rows;
}

class EverySeedLayout : public ::testing::TestWithParam<RandomCase> {};

TEST_P(EverySeedLayout, RunsThroughNoBoxAndRepeatsByteForByte) { LaidOut(Random(GetParam())); }

INSTANTIATE_TEST_SUITE_P(Range, EverySeedLayout, ::testing::ValuesIn(EverySeed()), [](const auto& row) {
  return std::to_string(row.param.bridges) + "_seed" + std::to_string(row.param.seed);
});

// Graphviz's places are the same bit for bit from one call to the next:
// neato's overlap removal once differed in the last bits, which nudging
// turned into another drawing of the same network.
TEST(GraphvizLayout, GivesTheSamePlacesEveryTime) {
  const rstpsim::Topology t = Random({60, 32, 30, 12});
  std::vector<picture::LayoutNode> nodes(t.bridges.size(), {1.7, 1.3});
  nodes.resize(t.bridges.size() + t.hubs.size(), {1.6, 0.6});
  std::vector<picture::LayoutEdge> edges;
  for (const auto& [a, b] : t.links) edges.push_back({a.bridge, b.bridge, 2.4});
  for (std::size_t h = 0; h < t.hubs.size(); ++h)
    for (const rstpsim::PortEnd& end : t.hubs[h].ends) edges.push_back({end.bridge, static_cast<int>(t.bridges.size() + h), 1.8});
  std::vector<std::pair<double, double>> first;
  std::string error;
  ASSERT_TRUE(picture::LayOutNetwork(nodes, edges, first, error)) << error;
  for (int again = 0; again < 4; ++again) {
    std::vector<std::pair<double, double>> places;
    ASSERT_TRUE(picture::LayOutNetwork(nodes, edges, places, error)) << error;
    EXPECT_EQ(places, first) << "call " << again + 2;
  }
}

// A user's topology text names its ports: laid out by Graphviz, each link
// and hub end stays on the slot the text gives it.
TEST(TextLayout, KeepsTheSlotsTheTextNames) {
  const rstpsim::Topology t = rstpsim::ParseTopology(
      "bridge A\nbridge B\nbridge C\nlink A.1 B.5\nlink B.2 C.7\nlink C.4 A.6\nhub H A.3 C.8 B.4\n", "net.txt");
  const auto doc = rstpsim::DrawTopology(t, "net");
  std::multiset<std::string> glued;
  for (const auto& c : doc->pages().front()->connects()) {
    const host::MemShape* to = c->to().Get();
    if (to->parent()) glued.insert(to->parent()->name() + "." + c->to_cell()->name());
  }
  EXPECT_EQ(glued, (std::multiset<std::string>{"Bridge.A.Connections.X1", "Bridge.A.Connections.X3", "Bridge.A.Connections.X6",
                                               "Bridge.B.Connections.X2", "Bridge.B.Connections.X4", "Bridge.B.Connections.X5",
                                               "Bridge.C.Connections.X4", "Bridge.C.Connections.X7", "Bridge.C.Connections.X8"}));
  for (const std::string& through : ThroughBoxes(Read(*doc->pages().front())))
    if (through.find("Hub") != std::string::npos) ADD_FAILURE() << through;
}

// Slots a user gave that face away from each other (d.1 on top of d, c.3
// on top of c) once pulled the two bridges onto each other.
TEST(TextLayout, BoxesStayApartWhateverTheSlots) {
  const rstpsim::Topology t = rstpsim::ParseTopology(
      "bridge a\nbridge b\nbridge c\nbridge d\nlink a.1 b.1\nlink b.2 c.1\nlink c.2 a.2\nlink c.3 d.1\n", "net.txt");
  const Geometry g = Read(*rstpsim::DrawTopology(t, "net")->pages().front());
  ASSERT_EQ(g.boxes.size(), 4u);
  for (std::size_t i = 0; i < g.boxes.size(); ++i)
    for (std::size_t j = i + 1; j < g.boxes.size(); ++j) {
      const Box &a = g.boxes[i], &b = g.boxes[j];
      EXPECT_TRUE(a.right < b.left || b.right < a.left || a.top < b.bottom || b.top < a.bottom)
          << a.name << " and " << b.name << " overlap";
    }
}

}  // namespace
}  // namespace picturetest
