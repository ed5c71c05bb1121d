// The object model through the interface: names, unique IDs, data strings,
// cells and sections, z-order, windows, events and injected failures.
#include <regex>

#include <gtest/gtest.h>

#include "tests/host/host_fixture.h"

namespace host::testing {
namespace {

class ModelTest : public HostTest {};

TEST_F(ModelTest, CopiesGetSuffixedNamesUniqueOnThePage) {
  Ref<MemShape> first = Drop(stencil::Bridge(2, 4));
  Ref<MemShape> second = Drop(stencil::Bridge(5, 4));
  Ref<MemShape> copy;
  ASSERT_EQ(page->Duplicate(first, copy), kOk);
  EXPECT_EQ(first->name(), "Bridge");
  EXPECT_EQ(second->name(), "Bridge." + std::to_string(second->id()));
  EXPECT_EQ(copy->name(), "Bridge." + std::to_string(copy->id()));
  EXPECT_EQ(stencil::BodyOf(second)->name().rfind("IBridge.", 0), 0u);
  // Port labels keep their slot digit in front of the suffix.
  EXPECT_EQ(second->children()[1]->name().rfind("PortNumb1.", 0), 0u);
  std::set<std::string> names;
  for (const auto& s : page->AllShapes()) EXPECT_TRUE(names.insert(s->name()).second) << s->name();
  EXPECT_EQ(copy->Rename("Bridge"), kRefused);
  EXPECT_EQ(copy->Rename("BridgeX"), kOk);
  // A name freed by a rename or a delete can be taken again.
  Ref<MemShape> third = Drop(stencil::Hub(1, 1));
  EXPECT_EQ(third->Rename("Bridge." + std::to_string(copy->id())), kOk);
  ASSERT_EQ(first->Delete(), kOk);
  EXPECT_EQ(Drop(stencil::Bridge(1, 1))->name(), "Bridge");
  EXPECT_EQ(Drop(stencil::Bridge(1, 1))->name().rfind("Bridge.", 0), 0u);
}

TEST_F(ModelTest, UniqueIdsAreMadeOnFirstRequestAndFindSubShapes) {
  Ref<MemShape> bridge = Drop(stencil::Bridge(2, 4));
  Ref<MemShape> body = stencil::BodyOf(bridge);
  EXPECT_TRUE(body->unique_id().empty());
  std::string id, again;
  ASSERT_EQ(body->GetUniqueId(id), kOk);
  ASSERT_EQ(body->GetUniqueId(again), kOk);
  EXPECT_EQ(id, again);
  EXPECT_TRUE(std::regex_match(id, std::regex(R"(\{[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}\})"))) << id;
  Ref<Shapes> shapes;
  ASSERT_EQ(page->GetShapes(shapes), kOk);
  Ref<Shape> found;
  ASSERT_EQ(shapes->GetItemByUniqueId(id, found), kOk);
  EXPECT_TRUE(found == Ref<Shape>(body));
  EXPECT_EQ(shapes->GetItemByUniqueId("{00000000-0000-0000-0000-000000000000}", found), kMissing);
  Ref<MemShape> copy;
  ASSERT_EQ(page->Duplicate(bridge, copy), kOk);
  EXPECT_TRUE(stencil::BodyOf(copy)->unique_id().empty()) << "a copy is a new shape";
}

TEST_F(ModelTest, TextsDataStringsAndParent) {
  Ref<MemShape> bridge = Drop(stencil::Bridge(2, 4, 0x222));
  Ref<Shapes> subs;
  ASSERT_EQ(bridge->GetShapes(subs), kOk);
  int n = 0;
  ASSERT_EQ(subs->GetCount(n), kOk);
  EXPECT_EQ(n, 11);
  Ref<Shape> id_label;
  ASSERT_EQ(subs->GetItem(10, id_label), kOk);
  EXPECT_EQ(NameOf(id_label), "IdOfBridge");
  std::string d;
  ASSERT_EQ(id_label->GetData(1, d), kOk);
  EXPECT_EQ(d, "222");
  EXPECT_EQ(id_label->GetData(0, d), kInvalidArgument);
  EXPECT_EQ(id_label->SetData(4, "x"), kInvalidArgument);
  ASSERT_EQ(id_label->SetData(3, "tag"), kOk);
  ASSERT_EQ(id_label->GetData(3, d), kOk);
  EXPECT_EQ(d, "tag");
  ASSERT_EQ(id_label->SetText("111"), kOk);
  ASSERT_EQ(id_label->GetText(d), kOk);
  EXPECT_EQ(d, "111");
  Ref<Shape> parent;
  ASSERT_EQ(id_label->GetParent(parent), kOk);
  EXPECT_TRUE(parent == Ref<Shape>(bridge));
  EXPECT_EQ(bridge->GetParent(parent), kMissing) << "a top-level shape has no parent group";
  Ref<Shape> none;
  EXPECT_EQ(subs->GetItem(0, none), kMissing);
  EXPECT_EQ(subs->GetItem(12, none), kMissing);
}

TEST_F(ModelTest, CellsKeepFormulasExactlyAndNumericCellsMustConvert) {
  Ref<MemShape> box = Drop(stencil::Time(1, 1));
  Ref<Cell> color = CellOf(box, "LineColor");
  ASSERT_EQ(color->SetFormula("=3"), kOk);
  EXPECT_EQ(FormulaOf(box, "LineColor"), "=3");
  ASSERT_EQ(CellOf(box, "Width")->SetFormula("30 mm"), kOk);
  double w = 0;
  ASSERT_EQ(app->FormulaToInches(FormulaOf(box, "Width"), w), kOk);
  EXPECT_NEAR(w, 30 / 25.4, 1e-9);
  EXPECT_EQ(CellOf(box, "Width")->SetFormula("wide"), kBadFormula);
  EXPECT_EQ(FormulaOf(box, "Width"), "30 mm") << "a refused formula leaves the old one";
  Ref<Cell> none;
  EXPECT_EQ(box->GetCell("NoSuchCell", none), kMissing);
  bool exists = true;
  ASSERT_EQ(box->CellExists("NoSuchCell", false, exists), kOk);
  EXPECT_FALSE(exists);
  ASSERT_EQ(box->CellExists("PinX", true, exists), kOk);
  EXPECT_TRUE(exists);
}

TEST_F(ModelTest, SectionRowsInsertAppendAndDelete) {
  Ref<MemShape> list = Drop(stencil::ChangeList(4, 1.5));
  bool exists = true;
  ASSERT_EQ(list->CellExistsSrc(kSectionUser, 0, kUserValue, false, exists), kOk);
  EXPECT_FALSE(exists);
  int row = -1;
  ASSERT_EQ(list->AddRow(kSectionUser, kRowLast, 0, row), kOk);
  EXPECT_EQ(row, 0);
  Ref<Cell> first;
  ASSERT_EQ(list->GetCellSrc(kSectionUser, 0, kUserValue, first), kOk);
  ASSERT_EQ(first->SetFormula("\"1 1 1500 {A} BeginX 2 1#in 2#in 1 {B} Connections.X1\""), kOk);
  ASSERT_EQ(list->AddRow(kSectionUser, kRowLast, 0, row), kOk);
  EXPECT_EQ(row, 1);
  EXPECT_EQ(NameOf(first), "User.Row_1");

  // Inserting at row 0 moves the earlier row, cell identity and all, to row 1.
  ASSERT_EQ(list->AddRow(kSectionUser, 0, 0, row), kOk);
  EXPECT_EQ(row, 0);
  Ref<Cell> moved;
  ASSERT_EQ(list->GetCellSrc(kSectionUser, 1, kUserValue, moved), kOk);
  EXPECT_TRUE(moved == first);
  EXPECT_EQ(NameOf(first), "User.Row_2");
  Ref<Cell> by_name;
  ASSERT_EQ(list->GetCell("User.Row_2", by_name), kOk);
  EXPECT_TRUE(by_name == first);

  EXPECT_EQ(list->AddRow(kSectionUser, 9, 0, row), kInvalidArgument);
  EXPECT_EQ(list->AddRow(99, kRowLast, 0, row), kInvalidArgument);
  Ref<Cell> none;
  EXPECT_EQ(list->GetCellSrc(kSectionUser, 3, 0, none), kMissing);
  EXPECT_EQ(list->GetCellSrc(kSectionUser, 0, 2, none), kMissing);

  ASSERT_EQ(list->DeleteSection(kSectionUser), kOk);
  ASSERT_EQ(list->CellExistsSrc(kSectionUser, 0, kUserValue, false, exists), kOk);
  EXPECT_FALSE(exists);
  std::string f;
  EXPECT_EQ(first->GetFormula(f), kMissing) << "a cell of a deleted row is gone";
  EXPECT_EQ(list->DeleteSection(kSectionUser), kOk) << "deleting a missing section is no error";
  ASSERT_EQ(list->AddRow(kSectionUser, kRowLast, 0, row), kOk) << "appending makes the section again";
}

TEST_F(ModelTest, ActionRowsHaveMenuPromptAndActionCells) {
  Ref<MemShape> bridge = Drop(stencil::Bridge(2, 4));
  int row = -1;
  ASSERT_EQ(bridge->AddRow(kSectionActions, 0, 0, row), kOk);
  ASSERT_EQ(bridge->AddRow(kSectionActions, 0, 0, row), kOk);
  Ref<Cell> action, menu;
  ASSERT_EQ(bridge->GetCellSrc(kSectionActions, 1, kActionAction, action), kOk);
  ASSERT_EQ(bridge->GetCellSrc(kSectionActions, 0, kActionMenu, menu), kOk);
  EXPECT_EQ(NameOf(action), "Actions.Row_2.Action");
  EXPECT_EQ(NameOf(menu), "Actions.Row_1.Menu");
  ASSERT_EQ(bridge->DeleteSection(kSectionActions), kOk);
  bool exists = true;
  ASSERT_EQ(bridge->CellExistsSrc(kSectionActions, 0, kActionAction, false, exists), kOk);
  EXPECT_FALSE(exists);
}

TEST_F(ModelTest, BringForwardAndSendBackwardMoveOneStep) {
  Ref<MemShape> a = Drop(stencil::Hub(1, 1));
  Ref<MemShape> b = Drop(stencil::Hub(2, 2));
  Ref<MemShape> c = Drop(stencil::Hub(3, 3));
  ASSERT_EQ(a->BringForward(), kOk);
  EXPECT_TRUE(page->shapes()[0] == b && page->shapes()[1] == a && page->shapes()[2] == c);
  ASSERT_EQ(c->SendBackward(), kOk);
  EXPECT_TRUE(page->shapes()[1] == c && page->shapes()[2] == a);
  ASSERT_EQ(b->SendBackward(), kOk);  // already at the back
  ASSERT_EQ(a->BringForward(), kOk);  // already at the front
  EXPECT_TRUE(page->shapes()[0] == b && page->shapes()[2] == a);
}

TEST_F(ModelTest, CollectionsAreSnapshotsSoWalksNeitherSkipNorRepeat) {
  Ref<MemShape> a = Drop(stencil::Segment(0, 0, 1, 1));
  Ref<MemShape> b = Drop(stencil::Segment(0, 0, 1, 1));
  Ref<Shapes> shapes;
  ASSERT_EQ(page->GetShapes(shapes), kOk);
  std::vector<std::string> walked;
  for (int i = 1; i <= 2; ++i) {
    Ref<Shape> s;
    ASSERT_EQ(shapes->GetItem(i, s), kOk);
    walked.push_back(NameOf(s));
    EXPECT_EQ(s->BringForward(), kOk);
  }
  EXPECT_EQ(walked, (std::vector<std::string>{a->name(), b->name()}));
}

TEST_F(ModelTest, WindowsSelectionsAndPageTurns) {
  EXPECT_EQ(sink->Codes(), std::vector<int>{}) << "the fixture's window opened before the advises";
  Ref<MemShape> seg = Drop(stencil::Segment(0, 0, 1, 1));
  Ref<MemShape> hub = Drop(stencil::Hub(2, 2));
  EXPECT_EQ(sink->Codes(), (std::vector<int>{kEventShapeAdded, kEventShapeAdded}));
  sink->seen.clear();

  ASSERT_EQ(window->Select({seg}), kOk);
  ASSERT_EQ(window->Select({seg}), kOk);
  ASSERT_EQ(window->Select({seg, hub}), kOk);
  EXPECT_EQ(sink->Codes(), (std::vector<int>{kEventSelectionChanged, kEventSelectionChanged}));
  EXPECT_EQ(sink->seen[0].subject, window.Untyped());
  Ref<Window> active;
  ASSERT_EQ(app->GetActiveWindow(active), kOk);
  Ref<Selection> sel;
  ASSERT_EQ(active->GetSelection(sel), kOk);
  int n = 0;
  ASSERT_EQ(sel->GetCount(n), kOk);
  EXPECT_EQ(n, 2);

  Ref<MemPage> other = doc->AddPage("Page-2");
  EXPECT_EQ(window->Select({Ref<MemShape>(stencil::Hub(1, 1))}), kInvalidArgument);
  sink->seen.clear();
  ASSERT_EQ(window->TurnTo(other), kOk);
  ASSERT_EQ(window->TurnTo(other), kOk);  // already shown: no event
  EXPECT_EQ(sink->Codes(), std::vector<int>{kEventWindowTurnedToPage});
  EXPECT_TRUE(window->selection().empty());
  Ref<Page> shown;
  ASSERT_EQ(app->GetActivePage(shown), kOk);
  EXPECT_TRUE(shown == Ref<Page>(other));

  Ref<MemWindow> second = app->OpenWindow(page);
  window->Activate();
  window->Activate();
  EXPECT_EQ(sink->Codes(), (std::vector<int>{kEventWindowTurnedToPage, kEventWindowActivated,
                                             kEventWindowActivated}));
  EXPECT_EQ(sink->seen[1].subject, second.Untyped());
  app->CloseDocument(doc);
  EXPECT_EQ(app->GetActiveWindow(active), kMissing);
  EXPECT_EQ(app->GetActivePage(shown), kMissing);
}

TEST_F(ModelTest, DeletedAdvisesStopAtOnceEvenDuringARaise) {
  // The first sink deletes the second advise of the same code mid-raise.
  Ref<RecordingSink> later(new RecordingSink());
  Ref<EventList> list;
  ASSERT_EQ(app->GetEventList(list), kOk);
  Ref<Event> later_event;
  ASSERT_EQ(list->AddAdvise(kEventShapeAdded, later, later_event), kOk);
  sink->during = [&](int code, const HostRef&) {
    if (code == kEventShapeAdded) (void)later_event->Delete();
  };
  Drop(stencil::Hub(1, 1));
  EXPECT_TRUE(later->seen.empty());
  EXPECT_EQ(later_event->Delete(), kMissing);
  EXPECT_EQ(app->AdviseCount(kEventShapeAdded), 1);
  for (auto& e : events) ASSERT_EQ(e->Delete(), kOk);
  sink->seen.clear();
  Drop(stencil::Hub(2, 2));
  EXPECT_TRUE(sink->seen.empty());
}

TEST_F(ModelTest, InjectedFailuresReachTheCallerUnchanged) {
  Drop(stencil::Hub(1, 1));
  Ref<MemShape> hub = Drop(stencil::Hub(2, 2));
  const Status odd = static_cast<Status>(0x80004005u);
  app->faults().Inject("Shapes.GetItem", odd, 1);
  Ref<Shapes> shapes;
  ASSERT_EQ(page->GetShapes(shapes), kOk);
  Ref<Shape> s;
  EXPECT_EQ(shapes->GetItem(1, s), kOk);
  EXPECT_EQ(shapes->GetItem(2, s), odd);
  app->faults().Inject("Shape.GetName", kMissing);
  std::string name;
  EXPECT_EQ(hub->GetName(name), kMissing);
  app->faults().Clear();
  EXPECT_EQ(hub->GetName(name), kOk);
}

TEST_F(ModelTest, MessageBoxesAreRecordedWithTheirOwnerAndUuidsDiffer) {
  ASSERT_EQ(app->ShowMessageBox("RSTP", "Please re-adjust the size of the 'Activation Icon'"), kOk);
  ASSERT_EQ(app->messages().size(), 1u);
  EXPECT_TRUE(app->messages()[0].owner == Ref<Window>(window));
  EXPECT_EQ(app->messages()[0].caption, "RSTP");
  std::string a, b;
  ASSERT_EQ(app->NewUuid(a), kOk);
  ASSERT_EQ(app->NewUuid(b), kOk);
  EXPECT_NE(a, b);
  EXPECT_EQ(a.size(), 38u);
}

}  // namespace
}  // namespace host::testing
