// The add-on object: the one instance behind the library entry. It turns
// commands and host events into page events for the current page's
// controller, decides which pages take part, and keeps the host event
// subscriptions and the toolbar in step with the current page's state.
#pragma once

#include <array>
#include <string>

#include "addon/addon_toolbar.h"
#include "addon/page.h"
#include "host/host.h"

// One flag per subscribed host event code, in this order.
inline constexpr std::array<int, 9> kSubscribedCodes = {
    host::kEventWindowActivated,  host::kEventWindowTurnedToPage, host::kEventDocumentBeforeClose,
    host::kEventViewChanged,      host::kEventSelectionChanged,   host::kEventConnectionsAdded,
    host::kEventConnectionsDeleted, host::kEventShapeAdded,       host::kEventBeforeShapeDelete,
};
using EventSet = std::array<bool, kSubscribedCodes.size()>;
inline constexpr EventSet kEventsIdle = {true, true, true, true, false, false, false, false, false};
inline constexpr EventSet kEventsNoScenario = {true, true, true, true, true, false, false, false, false};
inline constexpr EventSet kEventsAll = {true, true, true, true, true, true, true, true, true};
inline constexpr EventSet kEventsNone = {};

// The page event a command text produces; -1 for an unknown text, 0 for the
// document commands, which are accepted and ignored.
int CommandEvent(const std::string& command);

// The texts of the add-on's own message boxes.
inline constexpr const char* kIconSizeMessage = "Please re-adjust the size of the 'Activation Icon'";
inline constexpr const char* kIconPlaceMessage = "Please move the  'Activation Icon' onto the bottom of the page";
inline constexpr const char* kHelpMessage = "Code to jump to this VSL's help file is missing.";
std::string UnknownCommandMessage(const std::string& command, int pages, const void* app);

class CZelEventSink;

class CZelAddon {
 public:
  CZelAddon();
  virtual ~CZelAddon();
  CZelAddon(const CZelAddon&) = delete;
  CZelAddon& operator=(const CZelAddon&) = delete;

  bool IsEnabled() const { return true; }
  // The command entry: the text a button or an action formula carries.
  host::Status Run(const std::string& command);
  host::Status About();
  host::Status Help();
  // Holds the application until Unload; the event sink never does.
  host::Status Load(host::Ref<host::Application> app);
  host::Status Unload();
  // The host event entry; only the code is looked at.
  int HandleHostEvent(int code);

  void SetEventSubscriptions(const EventSet& set);
  void SetToolbarState(const ToolbarVector& flags) { m_toolbar.SetToolbarState(Application(), flags); }
  // No current page: the idle subscriptions and every button disabled.
  void GoIdle();
  // Whether the page carries an activation icon of the right size and
  // place; a wrong one is reported in a message box.
  bool CheckActivationIcon(host::Page& page);
  // An OK message box over the active window, captioned with the display name.
  void ShowMessage(const std::string& text) const;

  // The application held since load; null before load and after unload.
  host::Application* Application() const { return m_app.Get(); }
  const CZelToolbar& toolbar() const { return m_toolbar; }
  bool subscribed(std::size_t index) const { return static_cast<bool>(m_events[index]); }

  CZelPage* m_pCurrentPage = nullptr;
  CZelPageList m_pages;
  int m_busy = 0;

 private:
  void ShowMessageBox(const std::string& caption, const std::string& text) const;
  void SwitchPage();

  host::Ref<host::Application> m_app;
  host::Ref<CZelEventSink> m_sink;
  std::array<host::Ref<host::Event>, kSubscribedCodes.size()> m_events;
  CZelToolbar m_toolbar;
};
