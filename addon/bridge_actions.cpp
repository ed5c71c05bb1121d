// The bridge's shortcut menu rows and its power and protocol version, which
// live in the line cells of the bridge's body.
#include "addon/bridge_actions.h"

#include "addon/display_name.h"
#include "addon/page.h"
#include "drawing/vocabulary.h"
#include "host/formula.h"
#include "stp/bridge.h"

using host::Failed;
using host::Ref;
using host::Shape;

namespace {


// Any failure yields an empty formula, so callers need no error path: their comparisons simply
// don't match and their default applies.
std::string FormulaOf(const Ref<Shape>& shape, const char* cellName) {
  Ref<host::Cell> cell;
  std::string formula;
  if (!shape || Failed(shape->GetCell(cellName, cell)) || !cell || Failed(cell->GetFormula(formula)))
    formula.clear();
  return formula;
}

// Reports its status, unlike the overload by cell name, because AddActionRow stops at the first
// failure.
host::Status SetFormula(const Ref<Shape>& shape, int section, int row, int column, const std::string& formula) {
  Ref<host::Cell> cell;
  if (host::Status s = shape->GetCellSrc(section, row, column, cell); Failed(s)) return s;
  if (!cell) return host::kMissing;
  return cell->SetFormula(formula);
}

// Does nothing for an empty shape or missing cell, which lets WritePower pass on a body that
// wasn't found.
void SetFormula(const Ref<Shape>& shape, const char* cellName, const std::string& formula) {
  Ref<host::Cell> cell;
  if (shape && !Failed(shape->GetCell(cellName, cell)) && cell) (void)cell->SetFormula(formula);
}

// Adds one action row at the top; a failure leaves the rest unset.
void AddActionRow(const Ref<Shape>& bridge, const char* command, const char* menu, const char* prompt) {
  int added = 0;
  // Inserting at row 0 pushes earlier rows down, so the calls below can address the new row as 0
  // whatever was there.
  if (Failed(bridge->AddRow(host::kSectionActions, 0, 0, added))) return;
  if (Failed(SetFormula(bridge, host::kSectionActions, 0, host::kActionAction, RunAddonFormula(command))) ||
      Failed(SetFormula(bridge, host::kSectionActions, 0, host::kActionMenu, host::QuoteString(menu))))
    return;
  (void)SetFormula(bridge, host::kSectionActions, 0, host::kActionPrompt, host::QuoteString(prompt));
}

// Empty unless the selection is classified as a bridge; callers take that as nothing to do.
Ref<Shape> SelectedBridge(host::Application& app) {
  Ref<Shape> shape;
  return ClassifySelection(app, shape) == kSelectionBridge ? shape : Ref<Shape>();
}

}  // namespace

std::string RunAddonFormula(const std::string& command) {
  // The command goes in as it stands, between quotes, so it must hold no double quote itself.
  return std::string("RUNADDONWARGS( \"") + kAddonDisplayName + "\",\"" + command + "\")";
}

Ref<Shape> InnerShapeOf(const Ref<Shape>& bridge) {
  Ref<Shape> inner;
  // The status can be ignored because the caller learns the outcome from whether the result is
  // empty.
  if (bridge) (void)drawing::FindIBridgeShape(bridge, inner);
  return inner;
}

std::string BridgeLabel(const Ref<Shape>& bridge) {
  std::string name, text;
  // A name that can't be read still leaves the two blanks and the ID text in the label.
  if (!bridge || Failed(bridge->GetName(name))) name.clear();
  Ref<Shape> id;
  if (bridge && !Failed(drawing::FindIdOfBridgeShape(bridge, id)) && id && Failed(id->GetText(text)))
    text.clear();
  return name + "  " + text;
}

void DescribeBridge(const Ref<Shape>& bridge, CPowChg& change) {
  change.m_bridgeShape = bridge;
  change.m_innerShape = InnerShapeOf(bridge);
  change.m_innerId.clear();
  // An empty ID stands for both a missing body and an ID the host didn't give; RecordPowerToggle
  // tests it before listing the change.
  if (change.m_innerShape && Failed(change.m_innerShape->GetUniqueId(change.m_innerId)))
    change.m_innerId.clear();
  change.m_label = BridgeLabel(bridge);
}

void CZelPage::InstallBridgeActions(const Ref<Shape>& bridge) {
  // Clearing the section first keeps repeated installs from piling up rows, but it also removes
  // action rows from elsewhere. If the delete fails, nothing is added.
  if (!bridge || Failed(bridge->DeleteSection(host::kSectionActions))) return;
  // Each row goes in at the top, so the power row, added last, comes first.
  AddActionRow(bridge, CmdBridge_StpRstp, kVersionMenuText, kVersionPrompt);
  AddActionRow(bridge, CmdBridge_TogPower, kPowerMenuText, kPowerPrompt);
}

void CZelPage::InstallAllBridgeActions() {
  Ref<host::Shapes> shapes;
  int count = 0;
  if (!m_page || Failed(m_page->GetShapes(shapes)) || !shapes || Failed(shapes->GetCount(count))) return;
  // The host counts shapes from 1. A shape that can't be read is skipped so that the other bridges
  // still get their menus.
  for (int i = 1; i <= count; ++i) {
    Ref<Shape> shape;
    std::string name;
    if (Failed(shapes->GetItem(i, shape)) || !shape || Failed(shape->GetName(name))) continue;
    if (drawing::NameHasPrefix(name, drawing::kBridgePrefix)) InstallBridgeActions(shape);
  }
}

// On is the default: a bridge without a body, an unreadable cell or an unfamiliar pattern all
// count as pow_ON. The match is on the exact formula text.
int CZelPage::ReadPower(const Ref<Shape>& bridge) {
  const Ref<Shape> inner = InnerShapeOf(bridge);
  if (!inner) return pow_ON;
  const std::string pattern = FormulaOf(inner, drawing::kLinePattern);
  return pattern == drawing::kPatternOff ? pow_OFF : pattern == drawing::kPatternStarting ? pow_Starting : pow_ON;
}

void CZelPage::WritePower(const Ref<Shape>& bridge, int state) {
  // Any state other than off or starting is drawn with the on pattern, mirroring the default in
  // ReadPower.
  SetFormula(InnerShapeOf(bridge), drawing::kLinePattern,
             state == pow_OFF ? drawing::kPatternOff : state == pow_Starting ? drawing::kPatternStarting : drawing::kPatternOn);
}

void CZelPage::TogglePower(host::Application& app) {
  const Ref<Shape> bridge = SelectedBridge(app);
  // A starting bridge goes off here, the same as one that is on; nothing is recorded.
  if (bridge) WritePower(bridge, ReadPower(bridge) == pow_OFF ? pow_ON : pow_OFF);
}

void CZelPage::ToggleVersion(host::Application& app) {
  const Ref<Shape> inner = InnerShapeOf(SelectedBridge(app));
  if (!inner) return;
  // Anything but the exact RSTP colour, an unreadable cell included, turns to RSTP, so a second
  // toggle always starts from a known colour.
  SetFormula(inner, drawing::kLineColor,
             FormulaOf(inner, drawing::kLineColor) == drawing::kLineColorRstp ? drawing::kStpLineColor : drawing::kLineColorRstp);
}

// Returns true only when a starting bridge was switched off, a change that is written to the
// drawing but not listed. A recorded toggle and one that does nothing both return false.
bool CZelPage::RecordPowerToggle(host::Application& app) {
  const Ref<Shape> bridge = SelectedBridge(app);
  if (!bridge) return false;
  const int power = ReadPower(bridge);
  if (power == pow_Starting) {
    WritePower(bridge, pow_OFF);
    return true;
  }
  const int next = power == pow_ON ? pow_OFF : pow_ON;
  // The states are read before anything is written, so the change holds the power the bridge had
  // before the toggle.
  auto change = std::make_unique<CPowChg>();
  DescribeBridge(bridge, *change);
  // A bridge without a body is never written, so replaying its change would
  // do nothing, and its stored row would have no ID to read back.
  if (change->m_innerId.empty()) return false;
  change->m_timeMs = CurrentTimeMs();
  change->m_fromState = power;
  change->m_toState = next;
  // The list owns the change from here on and the local pointer is empty; the steps below use only
  // bridge and next.
  m_changeList.InsertByTime(std::move(change));
  PersistAndShowChangeList();
  WritePower(bridge, next);
  ++m_changesOnDrawing;
  return false;
}
