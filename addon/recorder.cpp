// The connection change recorder: the user's glue changes and power toggles
// while recording become timed changes, stored in the ChangeList shape's
// user cells, shown as its text, read back and bound to the drawing on every
// rebuild, and put onto the drawing when a run reaches their times.
#include <ostream>

#include "addon/bridge_actions.h"
#include "addon/page.h"
#include "drawing/random.h"
#include "drawing/vocabulary.h"
#include "sim/world.h"
#include "stp/bridge.h"

using host::Failed;
using host::Ref;
using host::Shape;

namespace {

using vocabulary::kBeginX;
using vocabulary::kEndX;
constexpr int kBeginEnd = 0;
constexpr int kEndEnd = 1;

bool CellOf(const Ref<Shape>& shape, const std::string& name, Ref<host::Cell>& cell) {
  cell.Reset();
  return shape && !Failed(shape->GetCell(name, cell)) && cell;
}

// The segment part of a record of one end: the segment and its X and Y cells.
void BindEnd(const Ref<Shape>& segment, const std::string& segId, int end, CSegTermMov& record) {
  record.m_segShape = segment;
  record.m_segId = segId;
  record.m_xCellName = end == kBeginEnd ? kBeginX : kEndX;
  record.m_yCellName = end == kBeginEnd ? "BeginY" : "EndY";
  CellOf(segment, record.m_xCellName, record.m_xCell);
  CellOf(segment, record.m_yCellName, record.m_yCell);
}

// The glued end a connection of the segment describes.
bool ReadGluedEnd(const Ref<host::Connect>& connect, Ref<host::Cell>& fromCell, std::string& fromName,
                  SegEndPosition& position) {
  return connect && !Failed(connect->GetFromCell(fromCell)) && fromCell &&
         !Failed(fromCell->GetName(fromName)) && !Failed(connect->GetToSheet(position.m_shape)) &&
         position.m_shape && !Failed(connect->GetToCell(position.m_cell)) && position.m_cell &&
         !Failed(position.m_cell->GetName(position.m_cellName)) &&
         !Failed(position.m_shape->GetUniqueId(position.m_shapeId));
}

bool ResolveSegment(host::Shapes& shapes, CSegTermMov& change) {
  // Only an end cell moves an end; any other stored name (PinX would drag
  // the whole segment) is a damaged row.
  const bool begin = change.m_xCellName == kBeginX;
  if (!begin && change.m_xCellName != kEndX) return false;
  if (Failed(shapes.GetItemByUniqueId(change.m_segId, change.m_segShape)) || !change.m_segShape) return false;
  change.m_yCellName = begin ? "BeginY" : "EndY";
  change.m_arrowCellName = begin ? drawing::kBeginArrow : drawing::kEndArrow;
  if (!CellOf(change.m_segShape, change.m_xCellName, change.m_xCell) ||
      !CellOf(change.m_segShape, change.m_yCellName, change.m_yCell))
    return false;
  CellOf(change.m_segShape, change.m_arrowCellName, change.m_arrowCell);
  for (SegEndPosition* position : {&change.m_from, &change.m_to}) {
    if (position->m_kind != SegEndPosition::kGlued) continue;
    if (Failed(shapes.GetItemByUniqueId(position->m_shapeId, position->m_shape)) || !position->m_shape ||
        !CellOf(position->m_shape, position->m_cellName, position->m_cell))
      return false;
  }
  return true;
}

bool ResolvePower(host::Shapes& shapes, CPowChg& change) {
  if (Failed(shapes.GetItemByUniqueId(change.m_innerId, change.m_innerShape)) || !change.m_innerShape ||
      Failed(change.m_innerShape->GetParent(change.m_bridgeShape)) || !change.m_bridgeShape)
    return false;
  change.m_label = BridgeLabel(change.m_bridgeShape);
  return true;
}

// Whether the change's stored row reads back as the same row: a token that
// is empty, too long or holds a quote would shift or lose the fields after it.
bool ReadsBack(const CLine& change) {
  std::string stored, again;
  change.FormatStored(stored);
  const std::unique_ptr<CLine> back = ParseStoredChange(stored);
  if (!back) return false;
  back->FormatStored(again);
  return again == stored;
}

}  // namespace

std::int32_t CZelPage::CurrentTimeMs() const {
  return m_pScenario && m_pScenario->currentWorld ? m_pScenario->currentWorld->Time() : 0;
}

void CZelPage::CaptureSegmentEnds(const Ref<Shape>& segment, CSegTermMov (&pair)[2]) const {
  pair[kBeginEnd] = CSegTermMov();
  pair[kEndEnd] = CSegTermMov();
  std::string segId;
  if (!segment || Failed(segment->GetUniqueId(segId))) return;

  Ref<host::Connects> connects;
  int count = 0;
  if (Failed(segment->GetOutgoingConnects(connects)) || !connects || Failed(connects->GetCount(count))) return;
  for (int i = 1; i <= count; ++i) {
    Ref<host::Connect> connect;
    Ref<host::Cell> fromCell;
    std::string fromName;
    SegEndPosition glued;
    // An end whose connection cannot be read may still be glued: taking it
    // for free would record a change nobody made, so it stays never captured.
    if (Failed(connects->GetItem(i, connect)) || !ReadGluedEnd(connect, fromCell, fromName, glued)) return;
    if (fromName != kBeginX && fromName != kEndX) continue;
    const int end = fromName == kBeginX ? kBeginEnd : kEndEnd;
    BindEnd(segment, segId, end, pair[end]);
    pair[end].m_xCell = fromCell;
    glued.m_kind = SegEndPosition::kGlued;
    pair[end].m_from = glued;
  }

  for (int end : {kBeginEnd, kEndEnd}) {
    CSegTermMov& record = pair[end];
    if (record.m_from.m_kind == SegEndPosition::kGlued) continue;
    BindEnd(segment, segId, end, record);
    if (record.m_xCell && record.m_yCell && !Failed(record.m_xCell->GetFormula(record.m_from.m_xFormula)) &&
        !Failed(record.m_yCell->GetFormula(record.m_from.m_yFormula)))
      record.m_from.m_kind = SegEndPosition::kFree;
  }
}

void CZelPage::RecordSegmentChange(const CSegTermMov& before, const CSegTermMov& after) {
  const SegEndPosition& from = before.m_from;
  const SegEndPosition& to = after.m_from;
  if (from.m_kind == SegEndPosition::kFree && to.m_kind == SegEndPosition::kFree) return;
  if (from.m_kind == SegEndPosition::kGlued && to.m_kind == SegEndPosition::kGlued &&
      from.m_shapeId == to.m_shapeId && from.m_cellName == to.m_cellName)
    return;
  // An end never captured, or two records of different ends, make no change.
  if (from.m_kind == SegEndPosition::kNeverCaptured || to.m_kind == SegEndPosition::kNeverCaptured ||
      before.m_segId.empty() || before.m_segId != after.m_segId || before.m_xCellName != after.m_xCellName)
    return;

  auto change = std::make_unique<CSegTermMov>(before);
  change->m_autoGenerated = false;
  change->m_timeMs = CurrentTimeMs();
  change->m_to = to;
  if (!ReadsBack(*change)) return;
  m_changeList.InsertByTime(std::move(change));
  // The user made it on the drawing, at the time shown.
  ++m_changesOnDrawing;
}

void CZelPage::RecordConnectionChange(const Ref<Shape>& segment) {
  CaptureSegmentEnds(segment, m_segAfter);
  RecordSegmentChange(m_segBefore[kBeginEnd], m_segAfter[kBeginEnd]);
  RecordSegmentChange(m_segBefore[kEndEnd], m_segAfter[kEndEnd]);
  PersistAndShowChangeList();
  m_segBefore[kBeginEnd] = m_segAfter[kBeginEnd];
  m_segBefore[kEndEnd] = m_segAfter[kEndEnd];
}

void CZelPage::PersistAndShowChangeList() {
  if (!m_changeList.m_dirty) return;
  m_changeList.m_dirty = false;
  if (m_changeListShape) {
    // Until every row is written the drawing does not hold the list, so a
    // failure leaves the list dirty for the next try.
    bool stored = !Failed(m_changeListShape->DeleteSection(host::kSectionUser));
    std::string text;
    for (int i = 0; stored && i < m_changeList.GetSize(); ++i) {
      const CLine& change = *m_changeList.GetAt(i);
      if (change.m_autoGenerated) continue;
      int row = 0;
      Ref<host::Cell> cell;
      change.FormatStored(text);
      stored = !Failed(m_changeListShape->AddRow(host::kSectionUser, host::kRowLast, 0, row)) &&
               !Failed(m_changeListShape->GetCellSrc(host::kSectionUser, row, host::kUserValue, cell)) && cell &&
               !Failed(cell->SetFormula(text));
    }
    if (!stored) m_changeList.m_dirty = true;
  }
  ShowChangeList();
}

void CZelPage::ShowChangeList() {
  if (m_changeListShape) (void)m_changeListShape->SetText(m_changeList.DisplayText());
}

// The generated power-ons stay: they are how a page with a random seed
// starts its bridges, and without them every bridge would stay starting.
void CZelPage::ClearChangeList() {
  if (m_changeListShape) (void)m_changeListShape->DeleteSection(host::kSectionUser);
  int keptOnDrawing = 0;
  for (int i = m_changeList.GetSize() - 1; i >= 0; --i) {
    if (!m_changeList.GetAt(i)->m_autoGenerated)
      m_changeList.RemoveChange(i);
    else if (i < m_changesOnDrawing)
      ++keptOnDrawing;
  }
  m_changesOnDrawing = keptOnDrawing;
  m_changeList.m_dirty = false;
  ShowChangeList();
}

host::Status CZelPage::LoadChangeList() {
  m_changeList.ClearAll();
  for (int row = 0; m_changeListShape; ++row) {
    bool exists = false;
    Ref<host::Cell> cell;
    std::string formula;
    if (Failed(m_changeListShape->CellExistsSrc(host::kSectionUser, row, host::kUserValue, false, exists)) ||
        !exists || Failed(m_changeListShape->GetCellSrc(host::kSectionUser, row, host::kUserValue, cell)) ||
        !cell || Failed(cell->GetFormula(formula)) || formula.empty())
      break;
    if (std::unique_ptr<CLine> change = ParseStoredChange(formula)) m_changeList.InsertByTime(std::move(change));
  }
  m_changeList.m_dirty = false;
  return host::kOk;
}

host::Status CZelPage::ResolveChangeList() {
  Ref<host::Shapes> shapes;
  if (!m_page) return host::kMissing;
  if (host::Status s = m_page->GetShapes(shapes); Failed(s)) return s;
  if (!shapes) return host::kMissing;
  for (int i = m_changeList.GetSize() - 1; i >= 0; --i) {
    CLine* change = m_changeList.GetAt(i);
    bool keep = false;
    if (change->m_autoGenerated)
      keep = false;
    else if (auto* segment = dynamic_cast<CSegTermMov*>(change))
      keep = ResolveSegment(*shapes, *segment);
    else if (auto* power = dynamic_cast<CPowChg*>(change))
      keep = ResolvePower(*shapes, *power);
    if (!keep) m_changeList.RemoveChange(i);
  }
  PersistAndShowChangeList();
  return host::kOk;
}

void CZelPage::AddRandomPowerOn() {
  if (m_randomSeed == 0 || !m_pScenario || !m_pScenario->head) return;
  for (StpBridge* bridge : m_pScenario->head->Bridges()) {
    if (bridge->power == pow_OFF) continue;
    if (bridge->power == pow_ON) bridge->PowerOff();
    bridge->power = pow_Starting;
    auto change = std::make_unique<CPowChg>();
    change->m_autoGenerated = true;
    change->m_timeMs = drawing::DrawRandom() * 2000 / 32768;
    DescribeBridge(Ref<Shape>(bridge->hostShapes[StpBridge::kGroupShape]), *change);
    change->m_fromState = pow_Starting;
    change->m_toState = pow_ON;
    m_changeList.InsertByTime(std::move(change));
  }
}

void CZelPage::WriteChangesAt(std::int32_t t, std::ostream& os) const { m_changeList.WriteChangesAt(t, os); }

void CZelPage::ApplyChange(const CLine& change, bool forward) {
  if (const auto* segment = dynamic_cast<const CSegTermMov*>(&change)) {
    if (segment->m_arrowCell) (void)segment->m_arrowCell->SetFormula("0");
    const SegEndPosition& target = forward ? segment->m_to : segment->m_from;
    if (!segment->m_xCell) return;
    if (target.m_kind == SegEndPosition::kGlued) {
      if (target.m_cell) (void)segment->m_xCell->GlueTo(target.m_cell);
    } else {
      (void)segment->m_xCell->SetFormula(target.m_xFormula);
      if (segment->m_yCell) (void)segment->m_yCell->SetFormula(target.m_yFormula);
    }
  } else if (const auto* power = dynamic_cast<const CPowChg*>(&change)) {
    WritePower(power->m_bridgeShape, forward ? power->m_toState : power->m_fromState);
  }
}
