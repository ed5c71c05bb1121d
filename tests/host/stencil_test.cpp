// The stencil honours the drawing contract: bridge groups with their body,
// eight port slots and labels; settings; markers; a passing activation icon.
#include "host/stencil.h"

#include <gtest/gtest.h>

#include "host/example_drawings.h"
#include "tests/host/host_fixture.h"
#include "vocabulary/names.h"

namespace host::testing {
namespace {

// Builds shapes in the in-memory host and reads them back through their names, cell formulas and
// connection lists. The first three tests take shapes straight from the stencil: one bridge group,
// the page settings, then the full set of page objects. The last test walks the ready-made example
// drawing and follows its glue from segments to bridges and hub. The class adds nothing to
// HostTest; it only groups these tests.
class StencilTest : public HostTest {};

// A backward search that starts at position 0 has only that position to try, so it yields 0 for a
// match and npos otherwise.
bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

TEST_F(StencilTest, ABridgeGroupHasOneBodyEightSlotsAndItsLabels) {
  Drop(stencil::Bridge(1, 1));  // so the second one carries suffixes
  Ref<MemShape> bridge = Drop(stencil::Bridge(4, 4, 0x5));
  int bodies = 0, ids = 0, roots = 0;
  std::vector<int> slots;
  for (const auto& child : bridge->children()) {
    const std::string& n = child->name();
    // The test is on the start of the name: "IBridge" and "IdOfBridge" hold the word further in
    // and pass.
    EXPECT_FALSE(StartsWith(n, "Bridge")) << "sub-shapes are never taken for bridge groups";
    if (StartsWith(n, "IBridge")) ++bodies;
    if (StartsWith(n, "IdOfBridge")) {
      ++ids;
      EXPECT_EQ(child->data(1), "5");
    }
    if (StartsWith(n, "RootId_PathCost")) ++roots;
    // "PortNumb" has 8 characters, so the number starts at index 8. It is read as hexadecimal up
    // to the first character that is no hex digit, so a suffix starting with a dot is ignored. The
    // vector keeps child order, so the slots must also come in order 1 to 8.
    if (StartsWith(n, "PortNumb")) slots.push_back(std::stoi(n.substr(8), nullptr, 16));
  }
  EXPECT_EQ(bodies, 1);
  EXPECT_EQ(ids, 1);
  EXPECT_EQ(roots, 1);
  EXPECT_EQ(slots, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));

  Ref<MemShape> body = stencil::BodyOf(bridge);
  EXPECT_EQ(body->Formula("LinePattern"), "1") << "a new bridge is powered";
  EXPECT_EQ(body->Formula("LineColor"), "0") << "a new bridge runs RSTP";
  // The pin is taken as the centre of the group: with PinX 4 and a Width of 2 the edges are 3 and
  // 5.
  const double left = bridge->Inches("PinX") - bridge->Inches("Width") / 2;
  const double right = bridge->Inches("PinX") + bridge->Inches("Width") / 2;
  const double bottom = bridge->Inches("PinY") - bridge->Inches("Height") / 2;
  const double top = bridge->Inches("PinY") + bridge->Inches("Height") / 2;
  // Points are compared exactly here, while the edge test below allows 1e-9.
  std::set<std::pair<double, double>> points;
  for (int n = 1; n <= 8; ++n) {
    bool exists = false;
    ASSERT_EQ(body->CellExists("Connections.X" + std::to_string(n), false, exists), kOk);
    ASSERT_TRUE(exists) << n;
    double x = body->Inches("Connections.X" + std::to_string(n));
    double y = body->Inches("Connections.Y" + std::to_string(n));
    // Turns the body's own coordinates into page coordinates in place; the four edges above are
    // page values, so comparing before this step would mix two systems.
    body->ToPage(x, y);
    const bool on_edge = std::abs(x - left) < 1e-9 || std::abs(x - right) < 1e-9 ||
                         std::abs(y - bottom) < 1e-9 || std::abs(y - top) < 1e-9;
    EXPECT_TRUE(on_edge) << "slot " << n << " lies on the body's outline";
    EXPECT_TRUE(points.insert({x, y}).second) << "slot " << n << " has a place of its own";
  }
  // Starts as true so that a call that leaves it untouched fails the test. A missing cell is no
  // error: the status is still kOk.
  bool ninth = true;
  ASSERT_EQ(body->CellExists("Connections.X9", false, ninth), kOk);
  EXPECT_FALSE(ninth);
}

TEST_F(StencilTest, EverySettingShowsItsValueAsTheLastWord) {
  // The page object test below counts on the same 19, so a new setting changes both numbers.
  ASSERT_EQ(std::size(vocabulary::kPageSettings), 19u);
  for (const vocabulary::PageSetting& setting : vocabulary::kPageSettings) {
    const char* name = setting.name;
    Ref<MemShape> s = stencil::Setting(name, 9, 5);
    ASSERT_TRUE(s) << name;
    EXPECT_EQ(s->name(), name);
    const std::string text = s->text();
    if (std::string(name) == "ScenarioTitle") {
      EXPECT_EQ(text, "results.txt");
    } else if (std::string(name) == "ResultsPath") {
      EXPECT_NE(text.find('='), std::string::npos);
    } else {
      // The value is what follows the last space: "Speed 9" would give "9", while a text ending in
      // a space gives an empty value and fails.
      ASSERT_NE(text.rfind(' '), std::string::npos) << name;
      EXPECT_FALSE(text.substr(text.rfind(' ') + 1).empty()) << name;
    }
  }
  EXPECT_FALSE(stencil::Setting("NoSuchSetting", 1, 1));
}

TEST_F(StencilTest, PageObjectsAreAllThereAndTheIconPassesItsCheck) {
  ASSERT_EQ(stencil::AddPageObjects(*page), kOk);
  for (const char* marker : {"RSTVersionNumberHopefulyUni", "Time", "StepNumb", "ChangeList",
                             "ActivityList", "ProbeOutput", "MorvaneActivationIcon"}) {
    EXPECT_TRUE(page->FindByName(marker)) << marker;
  }
  // Seven markers and 19 settings make 26 shapes; the exact count also catches a shape added
  // twice.
  EXPECT_EQ(page->shapes().size(), 7u + 19u);
  Ref<MemShape> icon = page->FindByName("MorvaneActivationIcon");
  double h = 0, w = 0, x = 0, y = 0;
  ASSERT_EQ(app->FormulaToInches(FormulaOf(icon, "Height"), h), kOk);
  ASSERT_EQ(app->FormulaToInches(FormulaOf(icon, "Width"), w), kOk);
  ASSERT_EQ(app->FormulaToInches(FormulaOf(icon, "PinX"), x), kOk);
  ASSERT_EQ(app->FormulaToInches(FormulaOf(icon, "PinY"), y), kOk);
  EXPECT_GE(h, 0.5);
  EXPECT_GE(w, 5.0);
  EXPECT_TRUE(x >= 3.0 && x <= 5.0) << x;
  EXPECT_TRUE(y >= 0.1 && y <= 2.5) << y;
}

TEST_F(StencilTest, TheWorkedExampleListsConnectionsInGlueOrder) {
  Ref<MemDocument> example = examples::WorkedExample();
  Ref<MemPage> p = example->pages()[0];
  std::vector<Ref<MemShape>> bridges, segs;
  Ref<MemShape> hub;
  for (const auto& s : p->shapes()) {
    if (StartsWith(s->name(), "Bridge")) bridges.push_back(s);
    if (StartsWith(s->name(), "Seg")) segs.push_back(s);
    if (StartsWith(s->name(), "Hub")) hub = s;
  }
  ASSERT_EQ(bridges.size(), 2u);
  ASSERT_EQ(segs.size(), 4u);
  ASSERT_TRUE(hub);
  // Keeps the order of the connections, so the comparisons below check glue order as well as
  // membership.
  auto from_names = [](const std::vector<Ref<Connect>>& cs) {
    std::vector<std::string> names;
    for (const auto& c : cs) names.push_back(NameOf(FromSheet(c)));
    return names;
  };
  EXPECT_EQ(from_names(Incoming(hub)),
            (std::vector<std::string>{segs[1]->name(), segs[2]->name(), segs[3]->name()}));
  auto a = Incoming(stencil::BodyOf(bridges[0]));
  EXPECT_EQ(from_names(a), (std::vector<std::string>{segs[0]->name(), segs[1]->name()}));
  EXPECT_EQ(NameOf(ToCell(a[0])), "Connections.X1");
  EXPECT_EQ(NameOf(ToCell(a[1])), "Connections.X2");
  auto b = Incoming(stencil::BodyOf(bridges[1]));
  ASSERT_EQ(b.size(), 2u);
  EXPECT_EQ(NameOf(ToCell(b[0])), "Connections.X1");
  EXPECT_EQ(NameOf(ToCell(b[1])), "Connections.X2");
  // The fourth segment is glued at both ends: the hub's list above already names it, and its
  // second connection leads to the WalkFrom shape.
  auto s4 = Outgoing(segs[3]);
  ASSERT_EQ(s4.size(), 2u);
  EXPECT_TRUE(StartsWith(NameOf(ToSheet(s4[1])), "WalkFrom"));
}

}  // namespace
}  // namespace host::testing
