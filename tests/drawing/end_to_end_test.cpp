// From a drawing file to a rendered drawing file: scan, extract, prepare the
// head world as a rebuild does, calculate to stability, render the last step,
// save, and read back what the saved drawing shows.
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/drawing/test_page.h"
#include "drawing/extract.h"
#include "drawing/page_scan.h"
#include "drawing/render.h"
#include "host/drawing_file.h"
#include "host/memory_host.h"
#include "host/stencil.h"
#include "sim/calculate.h"
#include "sim/scenario.h"
#include "sim/world.h"
#include "stp/bridge.h"
#include "stp/path_cost.h"
#include "stp/port.h"
#include "stp/bpdu_listener.h"

namespace drawingtest {
namespace {

using host::MemShape;
using host::Ref;

const std::filesystem::path kExamples = std::filesystem::path(__FILE__).parent_path() / ".." / ".." / "examples";

// One end of a segment: the segment and whether its begin is that end.
struct SegmentEnd {
  Ref<MemShape> segment;
  bool begin = false;
  std::string Arrow() const { return segment->Formula(begin ? "BeginArrow" : "EndArrow"); }
  std::string ArrowSize() const { return segment->Formula(begin ? "BeginArrowSize" : "EndArrowSize"); }
  std::string FarArrow() const { return segment->Formula(begin ? "EndArrow" : "BeginArrow"); }
  std::string FarArrowSize() const { return segment->Formula(begin ? "EndArrowSize" : "BeginArrowSize"); }
};

class EndToEndTest : public ::testing::Test {
 protected:
  void TearDown() override {
    if (!saved.empty()) std::filesystem::remove(saved);
    SetDefaultPathCost(kInitialDefaultPathCost);
  }

  // The whole road of a recalculation on the example, then the saved and
  // reloaded drawing in `reloaded`. `edit` changes the page before the scan.
  void Run(const std::string& file, void (*edit)(host::MemPage&) = nullptr) {
    app = host::MemApplication::Create();
    app->SeedUuids(11);
    std::string error;
    Ref<host::MemDocument> doc;
    ASSERT_EQ(app->OpenDrawing(kExamples / file, doc, error), host::kOk) << error;
    Ref<host::MemPage> page = doc->pages().front();
    if (edit) edit(*page);

    controller = std::make_unique<drawingtest::TestPage>(page);
    ASSERT_GE(drawing::ScanPage(*controller), 0);
    controller->m_pScenario = std::make_unique<SimScenario>(controller->m_scenarioTitle.c_str());
    tracing.emplace(*controller->m_pScenario, trace);
    controller->m_nextLanNumber = 1;
    controller->m_nextBridgeNumber = 1;
    const host::Status extracted = drawing::ExtractNetwork(*controller, *controller->m_pScenario, *app, true);
    ASSERT_GE(extracted, 0) << drawing::ErrorText(extracted);

    SimScenario& scenario = *controller->m_pScenario;
    drawing::PrepareHeadWorld(*scenario.head);
    scenario.AppendStep();
    scenario.drawingWorld = scenario.currentWorld = scenario.tail;
    CalcInputs inputs;
    inputs.mode = ToStability;
    inputs.listTxBpdus = controller->m_listTxBpdus;
    inputs.listRxBpdus = controller->m_listRxBpdus;
    inputs.stabilitySecs = controller->m_stabilitySecs;
    inputs.backstopSecs = controller->m_backstopSecs;
    Calculate(scenario, inputs);

    scenario.GotoStep(scenario.StepCount());
    SimWorld* shown = scenario.currentWorld;
    scenario.drawingWorld = shown;
    (void)controller->m_stepShape->SetText(drawing::StepText(shown->step, scenario.StepCount()));
    (void)controller->m_timeShape->SetText(drawing::TimeText(shown->Time()));
    drawing::RenderWorld(*controller, *shown);
    stepText = drawing::StepText(shown->step, scenario.StepCount());
    timeText = drawing::TimeText(shown->Time());

    saved = std::filesystem::temp_directory_path() /
            ("rstpsim_e2e_" + std::to_string(::getpid()) + "_" + file);
    ASSERT_EQ(doc->Save(saved, error), host::kOk) << error;
    ASSERT_EQ(host::ReadDrawing(saved, reloaded, error), host::kOk) << error;
    ASSERT_FALSE(reloaded->pages().empty());
    page2 = reloaded->pages().front();
  }

  Ref<MemShape> Named(const std::string& name) const {
    Ref<MemShape> s = page2->FindByName(name);
    EXPECT_TRUE(s) << name;
    return s;
  }
  // The bridge groups of the reloaded page, in page order.
  std::vector<Ref<MemShape>> Bridges() const {
    std::vector<Ref<MemShape>> out;
    for (const auto& s : page2->shapes())
      if (drawing::NameHasPrefix(s->name(), drawing::kBridgePrefix)) out.push_back(s);
    return out;
  }
  static Ref<MemShape> Sub(const Ref<MemShape>& group, const std::string& prefix) {
    for (const auto& c : group->children())
      if (drawing::NameHasPrefix(c->name(), prefix)) return c;
    return {};
  }
  static std::string Text(const Ref<MemShape>& group, const std::string& prefix) {
    Ref<MemShape> s = Sub(group, prefix);
    return s ? s->text() : "<none>";
  }
  // The segment end glued to a shape's connection point, from the reloaded glue.
  SegmentEnd EndAt(const Ref<MemShape>& shape, int point) const {
    const Ref<MemShape> target = host::stencil::BodyOf(shape);
    const std::string cell = "Connections.X" + std::to_string(point);
    for (const auto& c : page2->connects())
      if (c->to() == target && c->to_cell()->name() == cell) return {c->from(), c->from_cell()->name() == "BeginX"};
    ADD_FAILURE() << "nothing glued to " << shape->name() << " point " << point;
    return {};
  }

  Ref<host::MemApplication> app;
  std::unique_ptr<drawingtest::TestPage> controller;
  std::ostringstream trace;
  std::optional<ScopedBpduTrace> tracing;
  std::filesystem::path saved;
  Ref<host::MemDocument> reloaded;
  Ref<host::MemPage> page2;
  std::string stepText, timeText;
};

void ShowLanIds(host::MemPage& page) {
  (void)page.FindByName("ShowLanIDs")->SetText("Show  Lan IDs  (Yes, No)   =   yes");
}

TEST_F(EndToEndTest, WorkedExampleShowsTheTreeItConvergesTo) {
  ASSERT_NO_FATAL_FAILURE(Run("worked_example.json", ShowLanIds));
  const auto bridges = Bridges();
  ASSERT_EQ(bridges.size(), 2u);
  const Ref<MemShape> a = bridges[0], b = bridges[1];
  const Ref<MemShape> hub = Named("Hub"), walk = Named("WalkFrom");

  EXPECT_EQ(Named("Time")->text(), timeText);
  EXPECT_EQ(Named("StepNumb")->text(), stepText);
  EXPECT_EQ(Named("ShowLanIDs")->text(), "Show  Lan IDs  (Yes, No)   =   Yes");

  EXPECT_EQ(Text(a, "IdOfBridge"), "111");
  EXPECT_EQ(Text(b, "IdOfBridge"), "222");
  EXPECT_EQ(Text(a, "RootId_PathCost"), "111, 0");
  EXPECT_EQ(Text(b, "RootId_PathCost"), "111, 10");
  // Used ports only: the plugged slots 1 and 2.
  for (const auto& g : {a, b}) {
    EXPECT_EQ(Text(g, "PortNumb1"), "1");
    EXPECT_EQ(Text(g, "PortNumb2"), "2");
    EXPECT_EQ(Text(g, "PortNumb3"), "");
  }

  const SegmentEnd s1AtA = EndAt(a, 1), s1AtB = EndAt(b, 1);
  const SegmentEnd s2AtA = EndAt(a, 2), s3AtB = EndAt(b, 2), s4AtW = EndAt(walk, 1);
  ASSERT_EQ(s1AtA.segment, s1AtB.segment);
  // LAN numbers as numbered, shown because ShowLanIDs is on.
  EXPECT_EQ(s1AtA.segment->data(1), "2");
  EXPECT_EQ(s1AtA.segment->text(), "2");
  for (const auto& end : {s2AtA, s3AtB, s4AtW}) {
    EXPECT_EQ(end.segment->data(1), "1");
    EXPECT_EQ(end.segment->text(), "1");
  }

  // A is root: designated forwarding on both of its LANs. B's root port is
  // slot 1 (A's port 1 beats A's port 2), so slot 2 is an alternate.
  EXPECT_EQ(s1AtA.Arrow(), "42");
  EXPECT_EQ(s1AtA.ArrowSize(), "3");
  EXPECT_EQ(s1AtB.Arrow(), "41");
  EXPECT_EQ(s1AtB.ArrowSize(), "2");
  EXPECT_EQ(s2AtA.Arrow(), "42");
  EXPECT_EQ(s2AtA.ArrowSize(), "3");
  EXPECT_EQ(s3AtB.Arrow(), "25");
  EXPECT_EQ(s3AtB.ArrowSize(), "2");
  // Hub ends show what the port last sent: an alternate sends nothing, a
  // designated port at most a plain designated BPDU once converged.
  EXPECT_EQ(s3AtB.FarArrow(), "0");
  EXPECT_TRUE(s2AtA.FarArrow() == "0" || s2AtA.FarArrow() == "4") << s2AtA.FarArrow();
  // S4 joins the hub and W: no port writes it, extraction left no arrowheads.
  EXPECT_EQ(s4AtW.Arrow(), "0");
  EXPECT_EQ(s4AtW.FarArrow(), "0");
  EXPECT_EQ(EndAt(hub, 6).segment, s2AtA.segment);

  EXPECT_EQ(Sub(a, "IBridge")->Formula("LinePattern"), "1");
  EXPECT_EQ(Sub(a, "IBridge")->Formula("LineWeight"), "0.72pt");
  EXPECT_EQ(s1AtA.segment->Formula("LineWeight"), "0.6pt");
}

TEST_F(EndToEndTest, RingOfFourBlocksExactlyOnePort) {
  ASSERT_NO_FATAL_FAILURE(Run("ring_of_four.json"));
  const auto bridges = Bridges();
  ASSERT_EQ(bridges.size(), 4u);
  // Extraction numbers the ring from the first group around its segments.
  const char* numbers[] = {"111", "222", "333", "444"};
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(Text(bridges[i], "IdOfBridge"), numbers[i]);
  const char* roots[] = {"111, 0", "111, 10", "111, 20", "111, 10"};
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(Text(bridges[i], "RootId_PathCost"), roots[i]);

  // The slots each segment joins, as the example draws the ring.
  const std::pair<int, int> slots[] = {{4, 8}, {6, 2}, {8, 4}, {2, 6}};
  std::map<std::string, int> looks;
  for (std::size_t i = 0; i < 4; ++i) {
    const SegmentEnd near = EndAt(bridges[i], slots[i].first);
    const SegmentEnd far = EndAt(bridges[(i + 1) % 4], slots[i].second);
    ASSERT_EQ(near.segment, far.segment);
    EXPECT_EQ(near.segment->data(1), std::to_string(i + 1)) << i;
    EXPECT_EQ(near.segment->text(), "") << "ShowLanIDs is off";
    ++looks[near.Arrow()];
    ++looks[far.Arrow()];
  }
  // 333 reaches the root through 222; its port towards 444 is the one
  // alternate, facing 444's designated port.
  EXPECT_EQ(EndAt(bridges[2], 8).Arrow(), "25");
  EXPECT_EQ(EndAt(bridges[3], 4).Arrow(), "42");
  EXPECT_EQ(looks, (std::map<std::string, int>{{"25", 1}, {"41", 3}, {"42", 4}}));
}

// Port label costs outside what 802.1w allows are held to 1 .. 200000000,
// so root path costs never wrap into a split network reported as stable.
TEST_F(EndToEndTest, PathCostsOutsideTheRangeAreHeldToIt) {
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"-5", {"111, 0", "111, 1", "111, 2", "111, 1"}},
      {"2147483647", {"111, 0", "111, 200000000", "111, 400000000", "111, 200000000"}},
      {"99999999999999999999", {"111, 0", "111, 200000000", "111, 400000000", "111, 200000000"}},
  };
  static const char* labelCost = nullptr;
  for (const auto& [cost, roots] : cases) {
    labelCost = cost;
    ASSERT_NO_FATAL_FAILURE(Run("ring_of_four.json", [](host::MemPage& page) {
      for (const auto& shape : page.AllShapes())
        if (drawing::NameHasPrefix(shape->name(), drawing::kPortNumbPrefix)) (void)shape->SetData(2, labelCost);
    }));
    const auto bridges = Bridges();
    ASSERT_EQ(bridges.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(Text(bridges[i], "RootId_PathCost"), roots[i]) << cost << " " << i;
  }
}

TEST(PathCostSum, StopsAtTheLargestCostInsteadOfWrapping) {
  SimScenario scenario("t");
  auto* b = new StpBridge(scenario.head, 1, 4, 20000, 2000, 15000);
  auto* p = new StpPort(1, b, nullptr, false);
  p->portPriority.rootPathCost = 4294967290u;
  p->ownPortCost = 200000000;
  EXPECT_EQ(b->RootPathVector(*p).rootPathCost, 4294967295u);
}

TEST_F(EndToEndTest, EdgeLansForwardAtOnceAndALonelyHubPortIsDisabled) {
  ASSERT_NO_FATAL_FAILURE(Run("edge_lans_and_probe.json"));
  const auto bridges = Bridges();
  ASSERT_EQ(bridges.size(), 1u);
  const Ref<MemShape> bridge = bridges[0];
  const SegmentEnd toW1 = EndAt(bridge, 4), loose = EndAt(bridge, 8), toHublet = EndAt(bridge, 6);
  // Edge ports (a WalkFrom or a free far end) forward as designated edge ports
  // although alone on their LANs; the port on the hublet is alone and no edge.
  EXPECT_EQ(toW1.Arrow(), "38");
  EXPECT_EQ(toW1.ArrowSize(), "2");
  EXPECT_EQ(loose.Arrow(), "38");
  EXPECT_EQ(toHublet.Arrow(), "23");
  EXPECT_EQ(toHublet.ArrowSize(), "1");
  EXPECT_EQ(toHublet.FarArrow(), "0");
  // The walk starts at W1 (texts "1" < "10" < "2") and makes the bridge
  // from there, which numbers its other segments in glue order.
  EXPECT_EQ(toW1.segment->data(1), "1");
  EXPECT_EQ(loose.segment->data(1), "2");
  EXPECT_EQ(toHublet.segment->data(1), "3");
  EXPECT_EQ(EndAt(Named("HubletRound"), 4).segment->data(1), "3");
  EXPECT_EQ(Text(bridge, "RootId_PathCost"), "111, 0");
  EXPECT_EQ(Text(bridge, "PortNumb4"), "4");
  EXPECT_EQ(Text(bridge, "PortNumb1"), "");
}

}  // namespace
}  // namespace drawingtest
