// The connection change recorder driven through the host as a user drives
// it: select a segment, glue and unglue its ends, read back the ChangeList
// shape's text and stored rows; rebuild-time loading and resolving; putting
// changes onto the drawing and taking them back.
#include <sstream>

#include "addon/bridge_actions.h"
#include "addon/test_access.h"
#include "drawing/extract.h"
#include "drawing/page_scan.h"
#include "drawing/random.h"
#include "stp/bridge.h"
#include "tests/addon/recorder_fixture.h"

namespace recordertest {
namespace {

// Glue and unglue events on a selected segment are compared with a snapshot of its ends taken
// before, and a difference becomes a timed change in the controller's list, which the tests read
// back as shown text and as stored rows. The load tests go the other way: rows written by hand are
// loaded, resolved against the shapes on the page, then shown and stored again. Resolving needs a
// loaded list, and applying needs changes that were resolved or freshly recorded. Tests that apply
// changes switch recording off first, so that the glue they make is not taken for the user's.
std::string Header() { return kChangeListHeader; }

TEST_F(RecorderTest, GluingAFreeEndRecordsOneChangeShownAndStored) {
  Select(seg);
  At(1500);
  ASSERT_EQ(GlueEnd(seg, false, bridgeB, 3), host::kOk);
  ASSERT_EQ(controller->changes().GetSize(), 1);
  // 1500 ms is shown as seconds with three decimals, and a coordinate as the first four characters
  // of its formula: "2.5 in" becomes "2.5 ", while "1 in" fits whole.
  EXPECT_EQ(changeListShape->text(), Header() + "  1.500  Seg EndX                  x=2.5  y=1 in           Bridge.2 X3");
  const std::string segId = seg->unique_id(), bodyId = host::stencil::BodyOf(bridgeB)->unique_id();
  // The leading 1 marks a segment change. An end's state is 2 with its two formulas when free, or
  // 1 with a shape id and cell name when glued. Blanks separate the fields, so the blank in "2.5
  // in" is stored as #. The glued shape is the bridge's body, not the bridge itself.
  EXPECT_EQ(StoredRows(), std::vector<std::string>{"\"1 1 1500 " + segId + " EndX 2 2.5#in 1#in 1 " + bodyId +
                                                   " Connections.X3\""});
  EXPECT_FALSE(controller->changes().m_dirty);

  // Clearing must reach all three places at once: the list, the stored rows and the shown text,
  // which goes back to the bare header.
  controller->ClearChangeList();
  EXPECT_EQ(controller->changes().GetSize(), 0);
  EXPECT_TRUE(StoredRows().empty());
  EXPECT_EQ(changeListShape->text(), Header());
}

TEST_F(RecorderTest, DraggingAFreeEndIsNoChange) {
  Select(seg);
  Ref<host::Cell> endX;
  ASSERT_EQ(seg->GetCell("EndX", endX), host::kOk);
  // The end moves from one free position to another. Both states are free, so the comparison must
  // not count the new coordinates as a change.
  ASSERT_EQ(endX->SetFormula("4 in"), host::kOk);
  controller->RecordConnectionChange(seg);  // as a glue event of another end would
  EXPECT_EQ(controller->changes().GetSize(), 0);
  EXPECT_EQ(changeListShape->text(), Header()) << "the stencil's text is untouched";
  EXPECT_TRUE(StoredRows().empty());
}

TEST_F(RecorderTest, UnglueThenGlueRecordsTwoChangesThroughTheFreePosition) {
  // Glued before the selection and without an event, so that the snapshot taken on selecting
  // already holds port 5 as the starting state.
  Quietly([&] { ASSERT_EQ(GlueEnd(seg, true, bridgeA, 5), host::kOk); });
  Select(seg);
  At(2000);
  Ref<host::Cell> beginY;
  ASSERT_EQ(seg->GetCell("BeginY", beginY), host::kOk);
  ASSERT_EQ(beginY->SetFormula("0.5 in"), host::kOk);  // pulls the end off its port
  At(3250);
  // The second change must start where the first one ended, at the free position, and not at the
  // old port 5. That keeps the two changes a chain that can be replayed in either direction.
  ASSERT_EQ(GlueEnd(seg, true, bridgeB, 7), host::kOk);
  ASSERT_EQ(controller->changes().GetSize(), 2);
  EXPECT_EQ(changeListShape->text(), Header() +
                                         "  2.000  Seg BeginX                Bridge X5               x=3.4  y=0.5 \n"
                                         "  3.250  Seg BeginX                x=3.4  y=0.5            Bridge.2 X7");
  ASSERT_EQ(StoredRows().size(), 2u);
  // The ten characters are the opening quote, the two leading fields and the time 3250 with the
  // blank after it.
  EXPECT_EQ(StoredRows()[1].substr(0, 10), "\"1 1 3250 ");
}

TEST_F(RecorderTest, BothEndsChangedInOneEventGiveTwoChangesBeginFirst) {
  Select(seg);
  At(4000);
  Quietly([&] { ASSERT_EQ(GlueEnd(seg, false, bridgeA, 2), host::kOk); });
  ASSERT_EQ(GlueEnd(seg, true, bridgeB, 8), host::kOk);  // this event finds both ends moved
  ASSERT_EQ(controller->changes().GetSize(), 2);
  // Both changes carry the same time, so inserting by time must keep the order in which they were
  // made: begin end first, although the end end was glued first.
  auto* first = static_cast<CSegTermMov*>(controller->changes().GetAt(0));
  auto* second = static_cast<CSegTermMov*>(controller->changes().GetAt(1));
  EXPECT_EQ(first->m_xCellName, "BeginX");
  EXPECT_EQ(second->m_xCellName, "EndX");
  EXPECT_EQ(first->m_timeMs, 4000);
  EXPECT_EQ(second->m_timeMs, 4000);
}

TEST_F(RecorderTest, RecordsNothingFromAnEndNeverCapturedOrFromAnotherSegment) {
  // Regression: such a change was stored with empty tokens that shifted
  // every later field of its row.
  Ref<MemShape> other = Drop(host::stencil::Segment(1, 2, 2, 2));
  // Index 0 is the begin end and index 1 the end end, in this array as in the controller's own
  // snapshot.
  CSegTermMov otherEnds[2];
  controller->CaptureSegmentEnds(other, otherEnds);
  ASSERT_EQ(GlueEnd(seg, true, bridgeA, 1), host::kOk);  // nothing selected: no event reaches the recorder
  CSegTermMov now[2];
  controller->CaptureSegmentEnds(seg, now);
  ASSERT_EQ(now[0].m_from.m_kind, SegEndPosition::kGlued);
  const CSegTermMov never;
  // Four pairs that must be refused: no known state before, no known state after, two different
  // segments, and two different ends of one segment.
  controller->RecordSegmentChange(never, now[0]);
  controller->RecordSegmentChange(now[0], never);
  controller->RecordSegmentChange(otherEnds[0], now[0]);
  controller->RecordSegmentChange(now[1], now[0]);  // the end end's record for the begin end
  EXPECT_EQ(controller->changes().GetSize(), 0);
  controller->CaptureSegmentEnds({}, now);
  EXPECT_EQ(now[0].m_from.m_kind, SegEndPosition::kNeverCaptured) << "no segment, nothing captured";
}

TEST_F(RecorderTest, AConnectionThatCannotBeReadIsNoUnglue) {
  // Regression: the end behind a failed read was taken for a free end, and
  // the next glue event recorded it as pulled off its port.
  Quietly([&] { ASSERT_EQ(GlueEnd(seg, true, bridgeA, 5), host::kOk); });
  Select(seg);
  // From here on the host answers kMissing when asked which cell a connection leads to, so the
  // glued begin end cannot be told from a free one.
  app->faults().Inject("Connect.GetToCell", host::kMissing);
  controller->RecordConnectionChange(seg);
  // One failed read makes both ends unknown, also the end end, which has no connection. An unknown
  // state cannot take part in a comparison.
  EXPECT_EQ(PageTestAccess::SegBefore(*controller)[0].m_from.m_kind, SegEndPosition::kNeverCaptured);
  EXPECT_EQ(PageTestAccess::SegBefore(*controller)[1].m_from.m_kind, SegEndPosition::kNeverCaptured);
  app->faults().Clear();
  // The read works again, but the state before is still unknown. This event therefore records
  // nothing, although it finds the begin end glued.
  controller->RecordConnectionChange(seg);
  EXPECT_EQ(controller->changes().GetSize(), 0);
}

TEST_F(RecorderTest, RecordsNothingThatWouldNotReadBack) {
  Select(seg);
  PageTestAccess::SegBefore(*controller)[1].m_from.m_yFormula = "IF(TRUE,\"1 in\")";  // a quote would end the stored text
  ASSERT_EQ(GlueEnd(seg, false, bridgeB, 1), host::kOk);
  EXPECT_EQ(controller->changes().GetSize(), 0);
  // The snapshot moves on even when the change is refused. Otherwise the next event would compare
  // with the unusable formula again.
  ASSERT_EQ(PageTestAccess::SegBefore(*controller)[1].m_from.m_kind, SegEndPosition::kGlued);
  Ref<host::Cell> endY;
  ASSERT_EQ(seg->GetCell("EndY", endY), host::kOk);
  // Longer than a stored row holds.
  Quietly([&] { ASSERT_EQ(endY->SetFormula("1." + std::string(80, '0') + " in"), host::kOk); });
  // The end was glued and is now free, which would normally be recorded. The 85 characters of its
  // y formula are what keeps the change out.
  controller->RecordConnectionChange(seg);
  EXPECT_EQ(controller->changes().GetSize(), 0);
  EXPECT_TRUE(StoredRows().empty());
}

// Stored rows as an earlier session left them, read by a rebuild.
class LoadTest : public RecorderTest {
 public:
  // Appends one row to the shape's User section and sets its first cell to the formula exactly as
  // given, so the caller supplies the quotes of a stored text. An empty formula makes the row at
  // which loading stops.
  void Row(const std::string& formula) {
    int row = 0;
    ASSERT_EQ(changeListShape->AddRow(host::kSectionUser, host::kRowLast, 0, row), host::kOk);
    Ref<host::Cell> cell;
    ASSERT_EQ(changeListShape->GetCellSrc(host::kSectionUser, row, 0, cell), host::kOk);
    ASSERT_EQ(cell->SetFormula(formula), host::kOk);
  }
  std::string Id(const Ref<MemShape>& s) {
    std::string id;
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and cannot stand in
    // a function that returns a string.
    EXPECT_EQ(s->GetUniqueId(id), host::kOk);
    return id;
  }
  // Stored rows name a bridge by its body. The bridge's own id in the same place is a case that
  // resolving drops.
  std::string Body(const Ref<MemShape>& bridge) { return Id(host::stencil::BodyOf(bridge)); }
};

TEST_F(LoadTest, ResolveDropsRowsWhoseShapesOrCellsAreGoneAndRewritesTheSection) {
  Ref<MemShape> gone = Drop(host::stencil::Segment(1, 3, 2, 3));
  // The id has to be read while the shape still exists; the row below then names a shape that is
  // gone.
  const std::string goneId = Id(gone);
  ASSERT_EQ(gone->Delete(), host::kOk);
  const std::string good = "\"1 1 700 " + Id(seg) + " BeginX 2 1#in 1#in 1 " + Body(bridgeA) + " Connections.X2\"";
  const std::string power = "\"2 1 900 " + Body(bridgeB) + " 1 3\"";
  Row(good);
  Row("\"1 1 800 " + goneId + " BeginX 2 1#in 1#in 1 " + Body(bridgeA) + " Connections.X2\"");
  Row("\"1 1 800 " + Id(seg) + " PinX 2 1#in 1#in 2 3#in 3#in\"");  // would drag the whole segment
  Row("\"1 1 800 " + Id(seg) + " EndX 2 1#in 1#in 1 " + Body(bridgeA) + " Connections.X9\"");  // no such point
  Row("\"2 1 800 {NO-SUCH-BODY} 1 3\"");
  Row("\"2 1 800 " + Id(bridgeA) + " 1 3\"");  // a top-level shape: no bridge above it
  Row("\"9 damaged\"");
  Row(power);
  Row("");
  Row(power);  // after the empty row: never read
  PageTestAccess::Changes(*controller).InsertByTime(std::make_unique<CPowChg>());  // cleared by loading
  EXPECT_EQ(controller->LoadChangeList(), host::kOk);
  // Eight rows stand before the empty one and one of them is damaged, which leaves 7. Missing
  // shapes and wrong cells do not matter yet, since loading only parses.
  EXPECT_EQ(controller->changes().GetSize(), 7) << "the damaged row is skipped, reading stops at the empty one";
  EXPECT_FALSE(controller->changes().m_dirty);
  EXPECT_GE(controller->ResolveChangeList(), 0);
  // Of the 7 loaded changes five go: the deleted segment, PinX, the missing point X9, the unknown
  // body and the top-level shape.
  ASSERT_EQ(controller->changes().GetSize(), 2);
  // The section is written anew from the list, so the damaged row, the empty row and the row after
  // it disappear as well.
  EXPECT_EQ(StoredRows(), (std::vector<std::string>{good, power}));
  auto* segment = static_cast<CSegTermMov*>(controller->changes().GetAt(0));
  EXPECT_TRUE(segment->m_segShape == Ref<host::Shape>(seg));
  // The row stores the x cell's name alone. Resolving derives the names of the y cell and the
  // arrow cell from it.
  EXPECT_EQ(segment->m_yCellName, "BeginY");
  EXPECT_EQ(segment->m_arrowCellName, "BeginArrow");
  EXPECT_TRUE(segment->m_arrowCell && segment->m_xCell && segment->m_yCell);
  EXPECT_TRUE(segment->m_to.m_shape == Ref<host::Shape>(host::stencil::BodyOf(bridgeA)));
  auto* change = static_cast<CPowChg*>(controller->changes().GetAt(1));
  // The row holds the body's id, and resolving climbs from there to the bridge that contains it.
  EXPECT_TRUE(change->m_bridgeShape == Ref<host::Shape>(bridgeB));
  EXPECT_EQ(change->m_label, "Bridge.2  ");
  EXPECT_EQ(changeListShape->text(),
            Header() + "  0.700  Seg BeginX                x=1 in y=1 in           Bridge X2\n"
                       "  0.900  Bridge.2                 pow_ON          pow_OFF");
}

TEST_F(LoadTest, ResolveLeavesTheListAsLoadedWhenThePageShapesCannotBeHad) {
  Row("\"2 1 900 " + Body(bridgeB) + " 1 3\"");
  ASSERT_EQ(controller->LoadChangeList(), host::kOk);
  app->faults().Inject("Page.GetShapes", host::kMissing);
  // The error is passed on before anything is dropped. Without the page's shapes every change
  // would look as if its shape were gone, and the user's stored list would be lost.
  EXPECT_EQ(controller->ResolveChangeList(), host::kMissing);
  app->faults().Clear();
  EXPECT_EQ(controller->changes().GetSize(), 1);
}

TEST_F(LoadTest, RecordedFormulasWithSpacesSurviveASaveAndReload) {
  Select(seg);
  At(1250);
  ASSERT_EQ(GlueEnd(seg, false, bridgeB, 4), host::kOk);
  Select(bridgeA);
  const std::string shown = changeListShape->text();
  const std::vector<std::string> rows = StoredRows();
  ASSERT_EQ(rows.size(), 1u);

  const auto path = std::filesystem::path(::testing::TempDir()) / "recorder_reload.json";
  std::string error;
  ASSERT_EQ(doc->Save(path, error), host::kOk) << error;
  Ref<host::MemDocument> back;
  ASSERT_EQ(app->OpenDrawing(path, back, error), host::kOk) << error;
  std::filesystem::remove(path);
  Ref<host::MemPage> reopened = back->pages().front();
  CZelPage again(nullptr, Ref<host::Page>(reopened));
  // No page scan runs here, so the ChangeList shape has to be set by hand before its rows can be
  // loaded.
  again.m_changeListShape = reopened->FindByName("ChangeList");
  ASSERT_EQ(again.LoadChangeList(), host::kOk);
  ASSERT_GE(again.ResolveChangeList(), 0);
  again.ShowChangeList();
  ASSERT_EQ(again.changes().GetSize(), 1);
  auto* c = static_cast<CSegTermMov*>(again.changes().GetAt(0));
  // The # of the stored row must be a blank again, or the formula could not be put back into a
  // cell.
  EXPECT_EQ(c->m_from.m_xFormula, "2.5 in");
  EXPECT_EQ(c->m_from.m_yFormula, "1 in");
  std::string text;
  ASSERT_EQ(again.m_changeListShape->GetText(text), host::kOk);
  EXPECT_EQ(text, shown);
  std::string stored;
  // Storing the reloaded change again must give the same row, quotes included, so repeated saving
  // does not alter it.
  c->FormatStored(stored);
  EXPECT_EQ(stored, rows[0]);
}

TEST_F(RecorderTest, ApplyingForwardTwiceThenBackwardOnceRestoresTheConnections) {
  Quietly([&] { ASSERT_EQ(GlueEnd(seg, true, bridgeA, 5), host::kOk); });
  Select(seg);
  At(1000);
  // Moving a glued end to another port gives two changes, off port 5 and onto port 6. With the one
  // for the end end the list holds three.
  ASSERT_EQ(GlueEnd(seg, true, bridgeB, 6), host::kOk);   // port to free to port
  ASSERT_EQ(GlueEnd(seg, false, bridgeA, 1), host::kOk);  // free to port
  ASSERT_EQ(controller->changes().GetSize(), 3);
  const std::string begin = GluedCell(true), end = GluedCell(false);
  ASSERT_EQ(begin, "Bridge.2 Connections.X6");

  recording = false;
  const CLinePtrArray& list = controller->changes();
  auto all = [&](bool forward) {
    for (int i = 0; i < list.GetSize(); ++i) {
      // Backward runs from the last change to the first, here 2, 1, 0. The begin end has two
      // chained changes, and undoing them in list order would leave it at the free position
      // instead of at port 5.
      const int k = forward ? i : list.GetSize() - 1 - i;
      controller->ApplyChange(*list.GetAt(k), forward);
    }
  };
  all(false);
  EXPECT_EQ(GluedCell(true), "Bridge Connections.X5");
  EXPECT_EQ(GluedCell(false), "free");
  EXPECT_EQ(seg->Formula("EndX"), "2.5 in");
  all(true);
  // The second pass starts with the ends already in their final state. Each change sets its target
  // state outright, so repeating them ends at the same ports.
  all(true);
  EXPECT_EQ(GluedCell(true), begin);
  EXPECT_EQ(GluedCell(false), end);
  all(false);
  EXPECT_EQ(GluedCell(true), "Bridge Connections.X5");
  EXPECT_EQ(GluedCell(false), "free");
  EXPECT_EQ(seg->Formula("EndX"), "2.5 in");
  EXPECT_EQ(seg->Formula("EndY"), "1 in");
}

TEST_F(LoadTest, ALoadedChangeClearsItsArrowWhenApplied) {
  Row("\"1 1 700 " + Id(seg) + " EndX 2 2.5#in 1#in 1 " + Body(bridgeA) + " Connections.X2\"");
  // A stored row has no field for the arrow, so a loaded change cannot know this 13; applying it
  // sets the arrow to 0.
  ASSERT_EQ(seg->Set("EndArrow", "13"), host::kOk);
  ASSERT_EQ(controller->LoadChangeList(), host::kOk);
  ASSERT_GE(controller->ResolveChangeList(), 0);
  recording = false;
  controller->ApplyChange(*controller->changes().GetAt(0), true);
  EXPECT_EQ(seg->Formula("EndArrow"), "0");
  EXPECT_EQ(GluedCell(false), "Bridge Connections.X2");
}

// A page that scans and extracts, with RandomSeed set.
TEST_F(RecorderTest, RandomSeedAddsGeneratedPowerOnsThatAreNeverStoredOrShown) {
  Drop(host::stencil::VersionNumber(5, 8));
  Drop(host::stencil::Time(1, 8));
  Drop(host::stencil::StepNumb(2, 8));
  Drop(host::stencil::ActivityList(9, 3));
  Ref<MemShape> seed = Drop(host::stencil::Setting("RandomSeed", 9, 5));
  // The number is taken from the text after the equals sign, with the extra blanks skipped.
  ASSERT_EQ(seed->SetText("Rand Seed =   77"), host::kOk);
  ASSERT_EQ(host::stencil::BodyOf(bridgeB)->Set("LinePattern", "3"), host::kOk);  // switched off by the user
  Ref<MemShape> third = Drop(host::stencil::Bridge(5, 7));
  ASSERT_GE(drawing::ScanPage(*controller), 0);
  ASSERT_EQ(controller->m_randomSeed, 77);
  controller->SetScenario(std::make_unique<SimScenario>("t"));
  ASSERT_GE(drawing::ExtractNetwork(*controller, *controller->scenario(), *app, true), 0);
  // Leaves an empty list, so that the changes counted below are the generated ones.
  PageTestAccess::Changes(*controller).ClearAll();
  drawing::SeedRandom(77);
  drawing::DrawRandom();
  drawing::DrawRandom();
  // The first two draws are passed over and the next two become times. A draw of 16384 gives 16384
  // * 2000 / 32768 = 1000 ms.
  const int first = drawing::DrawRandom() * 2000 / 32768, second = drawing::DrawRandom() * 2000 / 32768;
  // Puts the generator back to the same place, so that AddRandomPowerOn meets the very draws from
  // which the times were predicted.
  drawing::SeedRandom(77);
  drawing::DrawRandom();
  drawing::DrawRandom();

  controller->AddRandomPowerOn();
  ASSERT_EQ(controller->changes().GetSize(), 2) << "none for the bridge switched off";
  const SimWorld& head = *controller->scenario()->head;
  for (StpBridge* b : head.Bridges())
    EXPECT_EQ(b->power, Ref<host::Shape>(b->hostShapes[StpBridge::kGroupShape]) == Ref<host::Shape>(bridgeB)
                            ? pow_OFF
                            : pow_Starting);
  std::vector<int> times;
  for (int i = 0; i < 2; ++i) {
    auto* c = static_cast<CPowChg*>(controller->changes().GetAt(i));
    EXPECT_TRUE(c->m_autoGenerated);
    EXPECT_EQ(c->m_fromState, pow_Starting);
    EXPECT_EQ(c->m_toState, pow_ON);
    EXPECT_FALSE(c->m_innerId.empty());
    times.push_back(c->m_timeMs);
  }
  // Which bridge got which draw is left open; the two times are compared as a sorted pair.
  std::sort(times.begin(), times.end());
  EXPECT_EQ(times, (std::vector<int>{std::min(first, second), std::max(first, second)}));

  controller->ShowChangeList();
  controller->PersistAndShowChangeList();
  EXPECT_EQ(changeListShape->text(), Header());
  EXPECT_TRUE(StoredRows().empty());
  // Generated changes stay out of the shape's text and rows, but the report for a given time does
  // list them, with a mark.
  std::ostringstream at;
  controller->WriteChangesAt(times[0], at);
  EXPECT_NE(at.str().find("pow_Starting    pow_ON  (auto generated)\n"), std::string::npos) << at.str();

  EXPECT_GE(controller->ResolveChangeList(), 0);
  EXPECT_EQ(controller->changes().GetSize(), 0) << "a rebuild makes them afresh";
  (void)third;
}

}  // namespace
}  // namespace recordertest
