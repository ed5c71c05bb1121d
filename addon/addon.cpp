#include "addon/addon.h"

#include <cstdint>
#include <cstdio>
#include <memory>

#include "addon/display_name.h"
#include "drawing/page_scan.h"
#include "drawing/vocabulary.h"

// Forwards the host's events to the add-on. It holds the add-on by a plain
// pointer that the add-on cuts when it goes, and never the application: the
// application holds every advised sink, so a counted reference back would
// keep both alive for good.
class CZelEventSink : public host::EventSink {
 public:
  explicit CZelEventSink(CZelAddon* addon) : m_addon(addon) {}
  void OnHostEvent(int code, const host::HostRef&) override {
    if (m_addon) m_addon->HandleHostEvent(code);
  }
  void Cut() { m_addon = nullptr; }

 private:
  CZelAddon* m_addon;
};

namespace {

// Makes an entry non-reentrant for as long as it runs, and clears the flag
// on every way out, an exception included, so the add-on never stays deaf.
class BusyGuard {
 public:
  explicit BusyGuard(int& busy) : m_busy(busy) { m_busy = 1; }
  ~BusyGuard() { m_busy = 0; }
  BusyGuard(const BusyGuard&) = delete;
  BusyGuard& operator=(const BusyGuard&) = delete;

 private:
  int& m_busy;
};

struct CommandRow {
  std::string_view text;
  int event;
};

// Whole texts, compared exactly and case-sensitively.
constexpr CommandRow kCommands[] = {
    {vocabulary::CmdDoc_Open, Ev_Unused},           {vocabulary::CmdDoc_Create, Ev_Unused},
    {vocabulary::CmdDoc_Close, Ev_Unused},          {vocabulary::CmdPlay_GotoStart, Ev_PlStart},
    {vocabulary::CmdPlay_BackOneStep, Ev_PlBkOneSt}, {vocabulary::CmdPlay_ShowTime, Ev_PlShowTime},
    {vocabulary::CmdPlay_ShowStep, Ev_PlShowSt},    {vocabulary::CmdPlay_FwdOneStep, Ev_PlFwdOneSt},
    {vocabulary::CmdPlay_FwdToEnd, Ev_PlFwdToEnd},  {vocabulary::CmdReCa_GotoStart, Ev_RcStart},
    {vocabulary::CmdReCa_ToTime, Ev_RcToTime},      {vocabulary::CmdReCa_ToStep, Ev_RcToStep},
    {vocabulary::CmdReCa_ToEnd, Ev_RcToEnd},        {vocabulary::CmdCalc_GotoStart, Ev_ClStart},
    {vocabulary::CmdCalc_BackOneStep, Ev_ClBkOneSt}, {vocabulary::CmdCalc_ToTime, Ev_ClToTime},
    {vocabulary::CmdCalc_ToStep, Ev_ClToStep},      {vocabulary::CmdCalc_FwdOneStep, Ev_ClFwdOneSt},
    {vocabulary::CmdCalc_FwdToEnd, Ev_ClFwdToEnd},  {vocabulary::CmdRec_OnOff, Ev_ReOnOff},
    {vocabulary::CmdRec_ClearChList, Ev_ReClChList},
};
// The bridge commands come from action formulas and are matched by their
// ending.
constexpr CommandRow kBridgeCommands[] = {
    {vocabulary::CmdBridge_TogPower, Ev_BrTogPow},
    {vocabulary::CmdBridge_StpRstp, Ev_BrStpRstp},
};

// A cell of the shape in inches; false when it cannot be read.
bool ReadInches(host::Application& app, host::Shape& shape, const char* cell, double& inches) {
  host::Ref<host::Cell> c;
  std::string formula;
  return !host::Failed(shape.GetCell(cell, c)) && c && !host::Failed(c->GetFormula(formula)) &&
         !host::Failed(app.FormulaToInches(formula, inches));
}

}  // namespace

int CommandEvent(const std::string& command) {
  for (const CommandRow& row : kCommands) {
    if (command == row.text) return row.event;
  }
  const std::string_view text(command);
  for (const CommandRow& row : kBridgeCommands) {
    if (text.ends_with(row.text)) return row.event;
  }
  return -1;
}

std::string UnknownCommandMessage(const std::string& command, int pages, const void* app) {
  // The application's address identifies it well enough for a report.
  const auto word = static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(app) & 0xFFFFFFFFu);
  char tail[48];
  std::snprintf(tail, sizeof tail, ",  %d,  %08x,", pages, word);
  return "Sys Err, unknown Toorbar Cmd received  " + command + tail;
}

CZelAddon::CZelAddon() = default;

CZelAddon::~CZelAddon() {
  SetEventSubscriptions(kEventsNone);
  if (m_sink) m_sink->Cut();  // in case the host kept an advise it would not delete
  m_pCurrentPage = nullptr;
  m_pages.DeleteAll();
}

host::Status CZelAddon::Load(host::Ref<host::Application> app) {
  m_app = std::move(app);
  GoIdle();
  m_busy = 0;
  return host::kOk;
}

host::Status CZelAddon::Unload() {
  SetEventSubscriptions(kEventsNone);
  m_pCurrentPage = nullptr;
  m_pages.DeleteAll();
  m_app.Reset();
  return host::kOk;
}

void CZelAddon::ShowMessageBox(const std::string& caption, const std::string& text) const {
  if (m_app) (void)m_app->ShowMessageBox(caption, text);
}

void CZelAddon::ShowMessage(const std::string& text) const { ShowMessageBox(kAddonDisplayName, text); }

host::Status CZelAddon::About() {
  ShowMessageBox(std::string("About ") + kAddonDisplayName,
                 std::string(kAddonDisplayName) + " " + drawing::kAddonVersion +
                     "\n\nSimulates the Rapid Spanning Tree Protocol of IEEE " +
                     drawing::kProtocolDraft +
                     " on the network drawn on the page: bridges, LAN segments and hubs.\n"
                     "An add-on library for the drawing host, built on the host's add-on "
                     "interface.");
  return host::kOk;
}

host::Status CZelAddon::Help() {
  ShowMessageBox(std::string(kAddonDisplayName) + " Help", kHelpMessage);
  return host::kOk;
}

host::Status CZelAddon::Run(const std::string& command) {
  if (m_busy != 0) return host::kOk;
  BusyGuard busy(m_busy);
  const host::Ref<host::Application> app = m_app;  // kept for the whole command
  if (!app) return host::kOk;
  const int event = CommandEvent(command);
  if (event == Ev_Unused || !m_pCurrentPage) return host::kOk;
  if (event < 0) {
    ShowMessage(UnknownCommandMessage(command, m_pages.GetCount(), app.Get()));
    return host::kOk;
  }
  m_pCurrentPage->Dispatch(event);
  return host::kOk;
}

int CZelAddon::HandleHostEvent(int code) {
  // Also drops every event that the add-on's own edits of the drawing raise.
  if (m_busy != 0) return 0;
  BusyGuard busy(m_busy);
  int event = Ev_Unused;
  switch (code) {
    case host::kEventWindowActivated:
    case host::kEventWindowTurnedToPage:
      SwitchPage();
      return 0;
    case host::kEventSelectionChanged:
      event = Ev_ObjsSel;
      break;
    case host::kEventConnectionsAdded:
      event = Ev_ConAdd;
      break;
    case host::kEventConnectionsDeleted:
      event = Ev_ConDel;
      break;
    case host::kEventShapeAdded:
    case host::kEventBeforeShapeDelete:
      event = Ev_MajorCh;
      break;
    default:
      return 0;
  }
  if (m_pCurrentPage) {
    m_pCurrentPage->Dispatch(event);
  }
  return 0;
}

// The old page hears Ev_UnSel and the new one Ev_ReSel, even when both are
// the same page.
void CZelAddon::SwitchPage() {
  const host::Ref<host::Application> app = m_app;
  if (!app) return;
  host::Ref<host::Documents> documents;
  host::Ref<host::Page> page;
  if (host::Failed(app->GetDocuments(documents)) || !documents ||
      host::Failed(app->GetActivePage(page)) || !page)
    return;
  const bool ok = CheckActivationIcon(*page);
  if (m_pCurrentPage) {
    m_pCurrentPage->Dispatch(Ev_UnSel);
    m_pCurrentPage = nullptr;
    if (!ok) GoIdle();
  }
  if (!ok) return;
  CZelPage* controller = m_pages.Find(page);
  if (!controller) {
    m_pages.AddHead(std::make_unique<CZelPage>(this, page));
    controller = m_pages.GetAt(0);
  }
  m_pCurrentPage = controller;
  controller->Dispatch(Ev_ReSel);
}

void CZelAddon::SetEventSubscriptions(const EventSet& set) {
  for (std::size_t i = 0; i < kSubscribedCodes.size(); ++i) {
    host::Ref<host::Event>& event = m_events[i];
    if (set[i] && !event) {
      host::Ref<host::EventList> list;
      if (!m_app || host::Failed(m_app->GetEventList(list)) || !list) continue;
      if (!m_sink) m_sink = host::Ref<CZelEventSink>(new CZelEventSink(this));
      host::Ref<host::Event> added;
      if (!host::Failed(list->AddAdvise(kSubscribedCodes[i], m_sink, added))) event = added;
    } else if (!set[i] && event) {
      (void)event->Delete();
      event.Reset();
    }
  }
}

void CZelAddon::GoIdle() {
  SetEventSubscriptions(kEventsIdle);
  SetToolbarState(kToolbarIdle);
}

bool CZelAddon::CheckActivationIcon(host::Page& page) {
  if (!m_app) return false;
  host::Ref<host::Shapes> shapes;
  int count = 0;
  if (host::Failed(page.GetShapes(shapes)) || !shapes || host::Failed(shapes->GetCount(count)))
    return false;
  host::Ref<host::Shape> icon;
  for (int i = 1; i <= count && !icon; ++i) {
    host::Ref<host::Shape> shape;
    std::string name;
    if (host::Failed(shapes->GetItem(i, shape)) || !shape || host::Failed(shape->GetName(name)))
      continue;
    if (drawing::NameHasPrefix(name, drawing::kActivationIconPrefix)) icon = shape;
  }
  if (!icon) return false;
  // Unreadable cells fail their test, so the user hears what to mend.
  double height = 0, width = 0, pinX = 0, pinY = 0;
  const bool sized = ReadInches(*m_app, *icon, "Height", height) &&
                     ReadInches(*m_app, *icon, "Width", width);
  if (!sized || !(height >= 0.5) || !(width >= 5.0)) {
    ShowMessage(kIconSizeMessage);
    return false;
  }
  const bool placed = ReadInches(*m_app, *icon, "PinX", pinX) && ReadInches(*m_app, *icon, "PinY", pinY);
  if (!placed || !(pinX >= 3.0 && pinX <= 5.0) || !(pinY >= 0.1 && pinY <= 2.5)) {
    ShowMessage(kIconPlaceMessage);
    return false;
  }
  return true;
}
