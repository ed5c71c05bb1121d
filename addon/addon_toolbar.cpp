/*
 * Puts the add-on's own toolbar into the host from one table of rows, then switches its buttons by
 * a vector of flags. SetToolbarState is the way in: its first call runs Build, and each call
 * copies the flags to the buttons. Both walk kToolbarItems in the same order and pass over
 * separators, so a button's place in m_buttons follows from the table alone. The four constant
 * vectors are ready-made states for callers to pass.
 */
#include "addon/addon_toolbar.h"

#include "addon/display_name.h"
#include "vocabulary/names.h"

namespace {

// Starts with every flag false and raises those listed, so an empty list means every button
// disabled and the recorder button not pressed.
constexpr ToolbarVector Vector(std::initializer_list<int> set) {
  ToolbarVector v{};
  for (int f : set) v[static_cast<std::size_t>(f)] = true;
  return v;
}

// Lies outside ToolbarFlag on purpose: a row's flag indexes the vector, so a separator has to be
// sorted out before that index is taken.
constexpr int kSeparator = -1;

}  // namespace

const ToolbarVector kToolbarIdle = Vector({});
// Leaves out all Play flags, single steps and the recorder; what remains enabled are
// re-calculation and calculating to a time.
const ToolbarVector kToolbarNoScenario = Vector(
    {kTbReCaGotoStart, kTbReCaToTime, kTbReCaToStep, kTbReCaToEnd, kTbCalcToTime, kTbCalcToStep});
const ToolbarVector kToolbarPlayable = Vector(
    {kTbPlayGotoStart, kTbPlayBackOneStep, kTbPlayShowTime, kTbPlayShowStep, kTbPlayFwdOneStep,
     kTbPlayFwdToEnd, kTbReCaGotoStart, kTbReCaToTime, kTbReCaToStep, kTbReCaToEnd,
     kTbCalcGotoStart, kTbCalcBackOneStep, kTbCalcToTime, kTbCalcToStep, kTbCalcFwdOneStep,
     kTbCalcFwdToEnd, kTbRecClearChList, kTbRecOnOff});
// While this is applied, only the two recorder buttons can be used, and On/Off shows pressed.
const ToolbarVector kToolbarRecording = Vector({kTbRecClearChList, kTbRecOnOff, kTbRecPressed});

// The captions are the buttons' tooltips, odd spacing and comma included.
const std::array<ToolbarItemRow, kToolbarItemCount> kToolbarItems = {{
    {"Play - Goto start", vocabulary::CmdPlay_GotoStart, host::kControlButton, 159, kTbPlayGotoStart},
    {"Play - Back one step", vocabulary::CmdPlay_BackOneStep, host::kControlButton, 175, kTbPlayBackOneStep},
    {"Play, - Show time", vocabulary::CmdPlay_ShowTime, host::kControlButton, 186, kTbPlayShowTime},
    {"Play - Forward one step", vocabulary::CmdPlay_FwdOneStep, host::kControlButton, 176, kTbPlayFwdOneStep},
    {"Play - Forward to end", vocabulary::CmdPlay_FwdToEnd, host::kControlButton, 191, kTbPlayFwdToEnd},
    {nullptr, nullptr, host::kControlSeparator, 0, kSeparator},
    {"Reset, re-calculate to stability and show at  Start", vocabulary::CmdReCa_GotoStart, host::kControlButton,
     166, kTbReCaGotoStart},
    {"Reset, re-calculate to stability and return to this  Time", vocabulary::CmdReCa_ToTime,
     host::kControlButton, 186, kTbReCaToTime},
    {"Reset, re-calculate to stability and show at  End", vocabulary::CmdReCa_ToEnd, host::kControlButton, 191,
     kTbReCaToEnd},
    {nullptr, nullptr, host::kControlSeparator, 0, kSeparator},
    {"Calculate - Goto start", vocabulary::CmdCalc_GotoStart, host::kControlButton, 159, kTbCalcGotoStart},
    {"Calculate - Back one step", vocabulary::CmdCalc_BackOneStep, host::kControlButton, 175, kTbCalcBackOneStep},
    {"Calculate - to a TIME", vocabulary::CmdCalc_ToTime, host::kControlButton, 186, kTbCalcToTime},
    {"Calculate - Forward one step", vocabulary::CmdCalc_FwdOneStep, host::kControlButton, 176, kTbCalcFwdOneStep},
    {"Calculate - Forward to stability", vocabulary::CmdCalc_FwdToEnd, host::kControlButton, 191, kTbCalcFwdToEnd},
    {nullptr, nullptr, host::kControlSeparator, 0, kSeparator},
    {"Connection change recorder - Clear Change List", vocabulary::CmdRec_ClearChList, host::kControlButton, 171,
     kTbRecClearChList},
    {"Connection change recorder - On/Off", vocabulary::CmdRec_OnOff, host::kControlToggleButton, 163, kTbRecOnOff},
}};

// Each early return leaves m_buttons empty, which SetToolbarState tolerates by skipping empty
// entries.
void CZelToolbar::Build(host::Application& app) {
  host::Ref<host::Documents> documents;
  if (host::Failed(app.GetDocuments(documents)) || !documents) return;
  if (host::Failed(app.GetBuiltInToolbars(0, m_ui)) || !m_ui) return;
  host::Ref<host::ToolbarSet> set;
  host::Ref<host::Toolbars> bars;
  host::Ref<host::Toolbar> bar;
  host::Ref<host::ToolbarItems> items;
  if (host::Failed(m_ui->GetToolbarSet(host::kToolbarSetDrawing, set)) || !set ||
      host::Failed(set->GetToolbars(bars)) || !bars || host::Failed(bars->Add(bar)) || !bar)
    return;
  // Each property is one host call; a refused one leaves that property as
  // the host made it and the build goes on.
  (void)bar->SetCaption(kAddonDisplayName);
  (void)bar->SetPosition(1);
  (void)bar->SetVisible(1);
  if (host::Failed(bar->GetItems(items)) || !items) return;
  // Counts buttons only, so it falls behind the row number after each separator: row 6, the first
  // re-calculate button, is stored as button 5.
  std::size_t button = 0;
  for (const ToolbarItemRow& row : kToolbarItems) {
    host::Ref<host::ToolbarItem> item;
    // A refused item ends the items; those made so far are still installed.
    if (host::Failed(items->Add(item)) || !item) break;
    // A separator's caption and command are null, so the property calls below must not be reached
    // for it.
    if (row.flag == kSeparator) {
      (void)item->SetControlType(row.controlType);
      (void)item->SetStyle(1);
      continue;
    }
    (void)item->SetCaption(row.caption);
    (void)item->SetAddOnName(kAddonDisplayName);
    (void)item->SetAddOnArgs(row.command);
    (void)item->SetControlType(row.controlType);
    (void)item->SetStyle(1);
    (void)item->SetFaceId(row.face);
    // The rows that aren't separators must number exactly kToolbarButtonCount; a button added to
    // the table needs that constant raised too, or this writes past the array.
    m_buttons[button++] = item;
  }
  (void)app.SetCustomToolbars(m_ui);
}

// A null application is allowed: nothing is built, and buttons made earlier still take the flags.
void CZelToolbar::SetToolbarState(host::Application* app, const ToolbarVector& flags) {
  if (!m_built) {
    m_built = true;  // a build that fails part way is not retried
    if (app) Build(*app);
  }
  std::size_t button = 0;
  for (const ToolbarItemRow& row : kToolbarItems) {
    if (row.flag == kSeparator) continue;
    // The index advances before the empty test, so a button the host refused doesn't shift the
    // flags of those after it.
    const host::Ref<host::ToolbarItem>& item = m_buttons[button++];
    if (!item) continue;
    (void)item->SetEnabled(flags[static_cast<std::size_t>(row.flag)]);
    // This button takes two flags: its own enables it, and kTbRecPressed, which has no row, sets
    // its look. kToolbarPlayable gives enabled and released, kToolbarRecording enabled and
    // pressed.
    if (row.flag == kTbRecOnOff)
      (void)item->SetState(flags[kTbRecPressed] ? host::kStatePressed : 0);
  }
  // Empty when Build stopped before it got the host's toolbars.
  if (m_ui) (void)m_ui->UpdateUI();
}
