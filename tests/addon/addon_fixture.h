// The add-on loaded into an in-memory host through its library entry, with
// a window on a page; everything is driven as the host would drive it.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "addon/addon.h"
#include "addon/display_name.h"
#include "addon/library_entry.h"
#include "host/memory_host.h"
#include "host/memory_toolbar.h"
#include "host/stencil.h"

namespace addon_testing {

using host::MemApplication;
using host::MemDocument;
using host::MemPage;
using host::MemShape;
using host::MemToolbarItem;
using host::MemWindow;
using host::Ref;

class AddonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app = MemApplication::Create();
    app->SeedUuids(7);
    doc = app->NewDocument("drawing");
  }
  void TearDown() override {
    if (LoadedAddon()) {
      EXPECT_EQ(app->UnloadLibrary(AddonLibMain), host::kOk);
    }
  }

  void Load() { ASSERT_EQ(app->LoadLibrary(AddonLibMain), host::kOk); }

  // A page with every page object and a valid activation icon.
  Ref<MemPage> AddActivePage(const std::string& name) {
    Ref<MemPage> p = doc->AddPage(name);
    EXPECT_EQ(host::stencil::AddPageObjects(*p), host::kOk);
    return p;
  }
  // Opens the window on a page, or turns it there.
  void Show(const Ref<MemPage>& p) {
    if (!window)
      window = app->OpenWindow(p);
    else
      ASSERT_EQ(window->TurnTo(p), host::kOk);
  }

  CZelAddon& Addon() { return *LoadedAddon(); }
  CZelPage* Current() { return LoadedAddon() ? LoadedAddon()->m_pCurrentPage : nullptr; }

  // The add-on's toolbar as installed in the host; its 18 items.
  std::vector<Ref<MemToolbarItem>> Items() const {
    const auto& ui = app->custom_toolbars();
    if (!ui) return {};
    const auto& bars = ui->sets.at(host::kToolbarSetDrawing)->toolbars;
    for (const auto& bar : bars) {
      if (bar->caption == kAddonDisplayName) return bar->items;
    }
    return {};
  }
  Ref<MemToolbarItem> Button(const std::string& command) const {
    for (const auto& item : Items()) {
      if (item->addon_args == command) return item;
    }
    ADD_FAILURE() << "no button runs " << command;
    return {};
  }
  // The fifteen buttons' enabled flags in item order, then "P" when the
  // On/Off button shows pressed.
  std::string Pattern() const {
    std::string s;
    bool pressed = false;
    for (const auto& item : Items()) {
      if (item->control_type != host::kControlSeparator) s += item->enabled ? '1' : '0';
      if (item->addon_args == "CmdRec_OnOff") pressed = item->state == host::kStatePressed;
    }
    return pressed ? s + 'P' : s;
  }
  host::Status Press(const std::string& command) { return app->PressButton(Button(command)); }
  host::Status RunCommand(const std::string& command) { return app->RunAddon(kAddonDisplayName, command); }

  std::vector<std::string> MessageTexts() const {
    std::vector<std::string> texts;
    for (const auto& m : app->messages()) texts.push_back(m.text);
    return texts;
  }
  // Which of the nine codes are advised, as a string of flags.
  std::string Advised() const {
    std::string s;
    for (int code : kSubscribedCodes) s += app->AdviseCount(code) == 1 ? '1' : app->AdviseCount(code) == 0 ? '0' : '?';
    return s;
  }

  Ref<MemApplication> app;
  Ref<MemDocument> doc;
  Ref<MemWindow> window;
};

// Enabled patterns of the states, in button order.
inline constexpr const char* kIdlePattern = "000000000000000";
inline constexpr const char* kNoScenarioPattern = "000001110010000";
inline constexpr const char* kPlayablePattern = "111111111111111";
inline constexpr const char* kRecordingPattern = "000000000000011P";

}  // namespace addon_testing
