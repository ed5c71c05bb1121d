// Drawing a bridge and a segment as a user would: glue, unglue, move and
// delete, with the connections, cells and events the add-on sees.
#include <gtest/gtest.h>

#include "host/formula.h"
#include "tests/host/host_fixture.h"

namespace host::testing {
namespace {

class GlueTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    bridge = Drop(stencil::Bridge(3.0, 4.0));
    body = stencil::BodyOf(bridge);
    seg = Drop(stencil::Segment(0.5, 0.5, 1.5, 0.5));
    sink->seen.clear();
  }
  // Where connection point n of the bridge body lies on the page.
  std::pair<double, double> PointOnPage(int n) {
    double x = body->Inches("Connections.X" + std::to_string(n));
    double y = body->Inches("Connections.Y" + std::to_string(n));
    body->ToPage(x, y);
    return {x, y};
  }

  Ref<MemShape> bridge, body, seg;
};

TEST_F(GlueTest, GluingMovesTheEndAndConnectsInsideTheEdit) {
  int seen_inside = -1;
  sink->during = [&](int code, const HostRef&) {
    if (code == kEventConnectionsAdded) seen_inside = static_cast<int>(Incoming(body).size());
  };
  ASSERT_EQ(CellOf(seg, "BeginX")->GlueTo(CellOf(body, "Connections.Y3")), kOk);
  EXPECT_EQ(sink->Codes(), std::vector<int>{kEventConnectionsAdded});
  EXPECT_EQ(seen_inside, 1) << "the connection exists when the event is raised";

  auto [x, y] = PointOnPage(3);
  EXPECT_NEAR(seg->Inches("BeginX"), x, 1e-6);
  EXPECT_NEAR(seg->Inches("BeginY"), y, 1e-6);
  EXPECT_EQ(seg->Formula("EndX"), "1.5 in") << "the other end stays where it was";

  auto out = Outgoing(seg);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_TRUE(FromSheet(out[0]) == Ref<Shape>(seg));
  EXPECT_EQ(NameOf(FromCell(out[0])), "BeginX");
  EXPECT_TRUE(ToSheet(out[0]) == Ref<Shape>(body));
  EXPECT_EQ(NameOf(ToCell(out[0])), "Connections.X3") << "glue to either cell of a point names its X cell";
  EXPECT_TRUE(ToCell(out[0]) == CellOf(body, "Connections.X3")) << "cells keep their identity";
  auto in = Incoming(body);
  ASSERT_EQ(in.size(), 1u);
  EXPECT_TRUE(in[0] == out[0]);
  EXPECT_TRUE(Incoming(bridge).empty()) << "the group is not the to-sheet, its body is";
}

TEST_F(GlueTest, RegluingDeletesThenAddsAndSettingTheEndUnglues) {
  ASSERT_EQ(stencil::Glue(seg, true, bridge, 1), kOk);
  ASSERT_EQ(stencil::Glue(seg, true, bridge, 2), kOk);
  EXPECT_EQ(sink->Codes(),
            (std::vector<int>{kEventConnectionsAdded, kEventConnectionsDeleted, kEventConnectionsAdded}));
  ASSERT_EQ(Outgoing(seg).size(), 1u);
  EXPECT_EQ(NameOf(ToCell(Outgoing(seg)[0])), "Connections.X2");

  sink->seen.clear();
  ASSERT_EQ(stencil::Glue(seg, true, bridge, 2), kOk);
  EXPECT_TRUE(sink->seen.empty()) << "gluing where it already is changes nothing";

  ASSERT_EQ(CellOf(seg, "EndX")->SetFormula("2 in"), kOk);
  EXPECT_EQ(Outgoing(seg).size(), 1u) << "moving the free end keeps the other end glued";
  EXPECT_TRUE(sink->seen.empty());

  // The connections-deleted event carries the connection that went away.
  Ref<Connects> gone;
  sink->during = [&](int code, const HostRef& subject) {
    if (code == kEventConnectionsDeleted) gone = Ref<Connects>(subject);
  };
  ASSERT_EQ(CellOf(seg, "BeginY")->SetFormula("1.25 in"), kOk);
  EXPECT_EQ(sink->Codes(), std::vector<int>{kEventConnectionsDeleted});
  EXPECT_TRUE(Outgoing(seg).empty());
  EXPECT_TRUE(Incoming(body).empty());
  EXPECT_EQ(seg->Formula("BeginY"), "1.25 in") << "the formula is kept exactly";
  ASSERT_TRUE(gone);
  ASSERT_EQ(Items(gone).size(), 1u);
  EXPECT_EQ(NameOf(ToCell(Items(gone)[0])), "Connections.X2");
}

TEST_F(GlueTest, GlueFollowsTheShapeItIsGluedTo) {
  ASSERT_EQ(stencil::Glue(seg, false, bridge, 4), kOk);
  ASSERT_EQ(CellOf(bridge, "PinX")->SetFormula("5 in"), kOk);
  auto [x, y] = PointOnPage(4);
  EXPECT_NEAR(seg->Inches("EndX"), x, 1e-6);
  EXPECT_NEAR(seg->Inches("EndY"), y, 1e-6);
  EXPECT_EQ(Outgoing(seg).size(), 1u);
}

TEST_F(GlueTest, RefusesWhatCannotBeGlued) {
  EXPECT_EQ(CellOf(seg, "LineWeight")->GlueTo(CellOf(body, "Connections.X1")), kRefused);
  EXPECT_EQ(CellOf(seg, "BeginX")->GlueTo(CellOf(body, "PinX")), kRefused);
  EXPECT_EQ(CellOf(body, "PinX")->GlueTo(CellOf(body, "Connections.X1")), kRefused);
  Ref<MemShape> apart = stencil::Segment(0, 0, 1, 1);
  Ref<Cell> begin;
  ASSERT_EQ(apart->GetCell("BeginX", begin), kOk);
  EXPECT_EQ(begin->GlueTo(CellOf(body, "Connections.X1")), kRefused) << "not on the page";
  EXPECT_TRUE(sink->seen.empty());
}

TEST_F(GlueTest, DeletingAShapeRemovesItsConnectionsAndSelection) {
  ASSERT_EQ(stencil::Glue(seg, true, bridge, 1), kOk);
  ASSERT_EQ(window->Select({bridge}), kOk);
  sink->seen.clear();
  bool present_when_told = false;
  sink->during = [&](int code, const HostRef&) {
    if (code == kEventBeforeShapeDelete) present_when_told = !Incoming(body).empty();
  };
  Ref<Cell> kept = CellOf(body, "Connections.X1");
  ASSERT_EQ(bridge->Delete(), kOk);
  EXPECT_EQ(sink->Codes(),
            (std::vector<int>{kEventBeforeShapeDelete, kEventConnectionsDeleted, kEventSelectionChanged}));
  EXPECT_TRUE(present_when_told) << "the shape is still whole while it is about to be deleted";
  EXPECT_EQ(sink->seen[0].subject, bridge.Untyped());
  EXPECT_TRUE(Outgoing(seg).empty());
  EXPECT_TRUE(window->selection().empty());
  ASSERT_EQ(page->shapes().size(), 1u);
  EXPECT_TRUE(page->shapes()[0] == seg);

  // References kept by the simulation stay safe and report the shape missing.
  std::string s;
  EXPECT_EQ(bridge->GetName(s), kMissing);
  EXPECT_EQ(body->GetText(s), kMissing);
  EXPECT_EQ(kept->GetFormula(s), kMissing);
  EXPECT_EQ(bridge->Delete(), kMissing);
  Ref<Shapes> shapes;
  ASSERT_EQ(page->GetShapes(shapes), kOk);
  int n = 0;
  ASSERT_EQ(shapes->GetCount(n), kOk);
  EXPECT_EQ(n, 1);
}

TEST_F(GlueTest, DeletingTheConnectorRemovesItsGlue) {
  ASSERT_EQ(stencil::Glue(seg, true, bridge, 1), kOk);
  ASSERT_EQ(stencil::Glue(seg, false, bridge, 5), kOk);
  sink->seen.clear();
  ASSERT_EQ(seg->Delete(), kOk);
  EXPECT_EQ(sink->Codes(), (std::vector<int>{kEventBeforeShapeDelete, kEventConnectionsDeleted}));
  EXPECT_TRUE(Incoming(body).empty());
}

TEST_F(GlueTest, SinksMayEditTheDrawingInsideAnEvent) {
  // The add-on's handlers write texts and cells while the host is raising.
  sink->during = [&](int code, const HostRef&) {
    if (code == kEventConnectionsAdded) {
      (void)body->SetText("glued");
      (void)CellOf(seg, "EndX")->SetFormula("4 in");
    }
  };
  ASSERT_EQ(stencil::Glue(seg, true, bridge, 1), kOk);
  EXPECT_EQ(body->text(), "glued");
  EXPECT_EQ(seg->Formula("EndX"), "4 in");
  EXPECT_EQ(Outgoing(seg).size(), 1u);
}

}  // namespace
}  // namespace host::testing
