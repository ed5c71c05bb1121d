// Toolbars built as the add-on builds them, and an add-on library loaded,
// run from a button and from a shape's action row.
#include <gtest/gtest.h>

#include "host/addon_entry.h"
#include "host/formula.h"
#include "host/memory_toolbar.h"
#include "tests/host/host_fixture.h"

namespace host::testing {
namespace {

// A library with one add-on that records the messages it gets.
struct Received {
  int code;
  std::string addon;
  std::string args;
};
// Shared by the whole file, since TestLibrary is a plain function with no fixture to write to;
// SetUp empties it before each test.
std::vector<Received> received;

Status TestLibrary(AddonMessage& m) {
  // Recorded before any answer is chosen, so a run that is turned down below still leaves its
  // entry.
  received.push_back({m.code, m.addon, m.args});
  if (m.code == kAddonEnumerate) m.descriptors.push_back({"RSTP Sim", 15, 0xFFFF, 0, 0});
  if (m.code == kAddonIsEnabled) m.enabled = true;
  // A run that returns kOk therefore also shows that the host passed its application along.
  if (m.code == kAddonRun && !m.application) return kInvalidArgument;
  return kOk;
}

class ToolbarAddonTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    received.clear();
  }
};

TEST_F(ToolbarAddonTest, ACustomToolbarIsAddedToSetTwoAndInstalled) {
  Ref<UIObject> ui;
  ASSERT_EQ(app->GetBuiltInToolbars(0, ui), kOk);
  Ref<ToolbarSet> set;
  ASSERT_EQ(ui->GetToolbarSet(kToolbarSetDrawing, set), kOk);
  EXPECT_EQ(ui->GetToolbarSet(5, set), kMissing);
  // Fetched again because the lookup just above failed, and the test should not depend on what
  // that left in `set`.
  ASSERT_EQ(ui->GetToolbarSet(kToolbarSetDrawing, set), kOk);
  Ref<Toolbars> bars;
  ASSERT_EQ(set->GetToolbars(bars), kOk);
  // The count is compared with this starting value, so the test holds however many toolbars the
  // built-in set has.
  int before = 0;
  ASSERT_EQ(bars->GetCount(before), kOk);
  Ref<Toolbar> bar;
  ASSERT_EQ(bars->Add(bar), kOk);
  ASSERT_EQ(bar->SetCaption("RSTP Sim"), kOk);
  ASSERT_EQ(bar->SetPosition(1), kOk);
  ASSERT_EQ(bar->SetVisible(1), kOk);
  Ref<ToolbarItems> items;
  ASSERT_EQ(bar->GetItems(items), kOk);
  Ref<ToolbarItem> play, sep;
  ASSERT_EQ(items->Add(play), kOk);
  play->SetCaption("Play - Goto start");
  play->SetAddOnName("RSTP Sim");
  play->SetAddOnArgs("CmdPlay_GotoStart");
  play->SetControlType(kControlButton);
  play->SetStyle(1);
  play->SetFaceId(159);
  ASSERT_EQ(items->Add(sep), kOk);
  sep->SetControlType(kControlSeparator);
  int count = 0;
  // `bars` was fetched before the toolbar was added, yet it must report the new one.
  ASSERT_EQ(bars->GetCount(count), kOk);
  EXPECT_EQ(count, before + 1) << "the collection is live";
  ASSERT_EQ(items->GetCount(count), kOk);
  EXPECT_EQ(count, 2);

  ASSERT_EQ(app->SetCustomToolbars(ui), kOk);
  ASSERT_EQ(ui->UpdateUI(), kOk);
  // Installing the toolbars and then calling UpdateUI must add up to exactly one refresh.
  EXPECT_EQ(app->custom_toolbars()->refresh_count, 1);
  Ref<UIObject> fresh;
  ASSERT_EQ(app->GetBuiltInToolbars(0, fresh), kOk);
  EXPECT_FALSE(fresh == ui) << "each request gives a new copy";

  ASSERT_EQ(app->LoadLibrary(TestLibrary), kOk);
  ASSERT_EQ(play->SetEnabled(false), kOk);
  // A disabled button is refused before the library hears of it; the message count below would be
  // 4 otherwise.
  EXPECT_EQ(app->PressButton(play), kRefused);
  ASSERT_EQ(play->SetEnabled(true), kOk);
  ASSERT_EQ(play->SetState(kStatePressed), kOk);
  int state = 0;
  ASSERT_EQ(play->GetState(state), kOk);
  EXPECT_EQ(state, kStatePressed);
  ASSERT_EQ(app->PressButton(play), kOk);
  // Loading sent two messages, load and enumerate, and the one accepted press sent the third, so
  // the run is at index 2.
  ASSERT_EQ(received.size(), 3u);
  EXPECT_EQ(received[2].code, kAddonRun);
  EXPECT_EQ(received[2].args, "CmdPlay_GotoStart");
  // A separator carries no command, and pressing it is an invalid argument rather than a refusal.
  EXPECT_EQ(app->PressButton(sep), kInvalidArgument);
}

TEST_F(ToolbarAddonTest, TheLibraryGetsItsMessagesInOrder) {
  ASSERT_EQ(app->LoadLibrary(TestLibrary), kOk);
  // Starts as false, so only the library's own answer can make it true.
  bool enabled = false;
  ASSERT_EQ(app->SendAddonMessage("RSTP Sim", kAddonIsEnabled, &enabled), kOk);
  EXPECT_TRUE(enabled);
  ASSERT_EQ(app->SendAddonMessage("RSTP Sim", kAddonAbout), kOk);
  ASSERT_EQ(app->SendAddonMessage("RSTP Sim", kAddonHelp), kOk);
  ASSERT_EQ(app->RunAddon("RSTP Sim", "CmdRec_OnOff"), kOk);
  // An unknown add-on gives kMissing and sends nothing: no second run appears in the codes below.
  EXPECT_EQ(app->RunAddon("Other", "x"), kMissing);
  ASSERT_EQ(app->UnloadLibrary(TestLibrary), kOk);
  EXPECT_EQ(app->RunAddon("RSTP Sim", "CmdRec_OnOff"), kMissing);
  std::vector<int> codes;
  for (const auto& r : received) codes.push_back(r.code);
  // Unloading accounts for the last two codes, end and then unload. The run is sixth in the list,
  // which is why index 5 is read below.
  EXPECT_EQ(codes, (std::vector<int>{kAddonLoad, kAddonEnumerate, kAddonIsEnabled, kAddonAbout,
                                     kAddonHelp, kAddonRun, kAddonEnd, kAddonUnload}));
  EXPECT_EQ(received[5].addon, "RSTP Sim");
}

TEST_F(ToolbarAddonTest, AShapeActionRunsItsAddonWithArguments) {
  ASSERT_EQ(app->LoadLibrary(TestLibrary), kOk);
  Ref<MemShape> bridge = Drop(stencil::Bridge(2, 4));
  int row = 0;
  // The new section gets its first row at index 0, which the cell lookup and the action calls
  // below use.
  ASSERT_EQ(bridge->AddRow(kSectionActions, 0, 0, row), kOk);
  Ref<Cell> action;
  ASSERT_EQ(bridge->GetCellSrc(kSectionActions, 0, kActionAction, action), kOk);
  // The blank after the bracket is part of the test: the formula must still be understood, and
  // only its second argument reaches the library as args.
  ASSERT_EQ(action->SetFormula("RUNADDONWARGS( \"RSTP Sim\",\"CmdBridge_TogPower\")"), kOk);
  ASSERT_EQ(app->RunShapeAction(bridge, 0), kOk);
  ASSERT_EQ(received.back().code, kAddonRun);
  EXPECT_EQ(received.back().args, "CmdBridge_TogPower");
  // Only row 0 was added, so row 1 is missing.
  EXPECT_EQ(app->RunShapeAction(bridge, 1), kMissing);
  // The same cell now holds the form without arguments, which a shape action refuses.
  ASSERT_EQ(action->SetFormula("RUNADDON(\"RSTP Sim\")"), kOk);
  EXPECT_EQ(app->RunShapeAction(bridge, 0), kRefused);
}

TEST_F(ToolbarAddonTest, AFailedItemAddIsReported) {
  Ref<UIObject> ui;
  ASSERT_EQ(app->GetBuiltInToolbars(0, ui), kOk);
  Ref<ToolbarSet> set;
  ASSERT_EQ(ui->GetToolbarSet(kToolbarSetDrawing, set), kOk);
  Ref<Toolbars> bars;
  ASSERT_EQ(set->GetToolbars(bars), kOk);
  Ref<Toolbar> bar;
  ASSERT_EQ(bars->Add(bar), kOk);
  Ref<ToolbarItems> items;
  ASSERT_EQ(bar->GetItems(items), kOk);
  // The last argument is the number of calls let through first: with 2, the third Add fails.
  app->faults().Inject("ToolbarItems.Add", kRefused, 2);
  Ref<ToolbarItem> item;
  EXPECT_EQ(items->Add(item), kOk);
  EXPECT_EQ(items->Add(item), kOk);
  EXPECT_EQ(items->Add(item), kRefused);
  int n = 0;
  ASSERT_EQ(items->GetCount(n), kOk);
  // The failed third Add must leave no item behind.
  EXPECT_EQ(n, 2);
}

}  // namespace
}  // namespace host::testing
