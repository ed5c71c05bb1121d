// The add-on loaded into an in-memory host through its library entry, with
// a window on a page; everything is driven as the host would drive it.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "addon/addon.h"
#include "addon/display_name.h"
#include "addon/library_entry.h"
#include "addon/test_access.h"
#include "host/memory_host.h"
#include "host/memory_toolbar.h"
#include "host/stencil.h"
#include "sim/scenario.h"
#include "sim/world.h"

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

namespace addon_testing {

// A page with three bridges in a triangle (a loop to break), its results
// written to a folder of the test's own.
class PageStateTest : public AddonTest {
 protected:
  void SetUp() override {
    AddonTest::SetUp();
    dir = std::filesystem::temp_directory_path() /
          ("rstpsim_addon_" + std::to_string(::getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    net = AddNetworkPage("Net");
    page = net.page;
    Load();
    Show(page);
  }
  void TearDown() override {
    AddonTest::TearDown();
    std::filesystem::remove_all(dir);
  }

  Ref<MemShape> Put(const Ref<MemPage>& p, Ref<MemShape> shape) {
    EXPECT_EQ(p->Drop(shape), host::kOk);
    return shape;
  }
  Ref<MemShape> Link(const Ref<MemPage>& p, const Ref<MemShape>& a, int aPoint, const Ref<MemShape>& b,
                     int bPoint) {
    Ref<MemShape> seg = Put(p, host::stencil::Segment(0, 0, 1, 0));
    EXPECT_EQ(host::stencil::Glue(seg, true, a, aPoint), host::kOk);
    EXPECT_EQ(host::stencil::Glue(seg, false, b, bPoint), host::kOk);
    return seg;
  }
  // Bridges a, b, c joined by ab, bc and ca, and a port probe on a's slot 2.
  struct Net {
    Ref<MemPage> page;
    Ref<MemShape> a, b, c, ab, bc, ca, probe;
  };
  Net AddNetworkPage(const std::string& name) {
    Net n;
    n.page = AddActivePage(name);
    n.a = Put(n.page, host::stencil::Bridge(2, 6, 0x111));
    n.b = Put(n.page, host::stencil::Bridge(6, 6, 0x222));
    n.c = Put(n.page, host::stencil::Bridge(4, 3.5, 0x333));
    n.ab = Link(n.page, n.a, 4, n.b, 8);
    n.bc = Link(n.page, n.b, 6, n.c, 2);
    n.ca = Link(n.page, n.c, 8, n.a, 6);
    n.probe = Put(n.page, host::stencil::PortProbe(0, 0, 1, 7.5));
    EXPECT_EQ(host::stencil::Glue(n.probe, true, n.a, 2), host::kOk);
    SetText(n.page, "ResultsPath", "Path to Results file   =   " + dir.string());
    SetText(n.page, "ScenarioTitle", name + ".txt");
    return n;
  }
  static void SetText(const Ref<MemPage>& p, const std::string& shape, const std::string& text) {
    Ref<MemShape> s = p->FindByName(shape);
    ASSERT_TRUE(s) << shape;
    ASSERT_EQ(s->SetText(text), host::kOk);
  }
  std::string TextOf(const std::string& shape) const {
    Ref<MemShape> s = page->FindByName(shape);
    return s ? s->text() : "(missing " + shape + ")";
  }
  int State() { return Current() ? Current()->state() : -1; }
  SimScenario* Scenario() { return Current() ? Current()->scenario() : nullptr; }
  int Step() { return Scenario() ? Scenario()->currentWorld->step : 0; }
  int Steps() { return Scenario() ? Scenario()->StepCount() : 0; }

  // The page's change list shape text and its stored rows.
  std::string ChangeListText() const { return TextOf("ChangeList"); }
  std::size_t StoredRows() const {
    const auto& sections = page->FindByName("ChangeList")->sections();
    auto it = sections.find(host::kSectionUser);
    return it == sections.end() ? 0 : it->second.size();
  }
  std::string Power(const Ref<MemShape>& bridge) const {
    return host::stencil::BodyOf(bridge)->Formula("LinePattern");
  }
  void Select(const Ref<MemShape>& shape) { ASSERT_EQ(window->Select({shape}), host::kOk); }

  // From S0: recalculated to the end, then shown at step 3 and recording.
  void ToPlayable() { ASSERT_EQ(Press("CmdReCa_ToEnd"), host::kOk); }
  void ToRecording() {
    ToPlayable();
    SetText(page, "StepNumb", "3");
    ASSERT_EQ(RunCommand("CmdPlay_ShowStep"), host::kOk);
    ASSERT_EQ(Press("CmdRec_OnOff"), host::kOk);
    ASSERT_EQ(State(), S2_Recording);
  }

  std::filesystem::path dir;
  Net net;
  Ref<MemPage> page;
};

}  // namespace addon_testing
