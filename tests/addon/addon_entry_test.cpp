// The library entry as the host meets it: load, descriptor, enabled, About,
// Help, the toolbar, the command table, the activation icon, page switches,
// the event subscriptions and unload.
#include <cstdint>

#include "tests/addon/addon_fixture.h"

namespace addon_testing {
namespace {

// One expected toolbar item. The fields are compared in turn with the host item's caption,
// addon_args, control_type and face_id.
struct ItemRow {
  const char* caption;
  const char* command;
  int type;
  int face;
};
// Order matters, because the enabled patterns list the buttons in this order with separators left
// out. The 18 rows hold 15 buttons and three separators, the rows with empty text and type 0x4000.
// In "000001110010000" the flags at 5, 6 and 7 are thus the three "Reset" buttons, and the one at
// 10 is "Calculate - to a TIME".
const ItemRow kExpectedItems[] = {
    {"Play - Goto start", "CmdPlay_GotoStart", 2, 159},
    {"Play - Back one step", "CmdPlay_BackOneStep", 2, 175},
    {"Play, - Show time", "CmdPlay_ShowTime", 2, 186},
    {"Play - Forward one step", "CmdPlay_FwdOneStep", 2, 176},
    {"Play - Forward to end", "CmdPlay_FwdToEnd", 2, 191},
    {"", "", 0x4000, 0},
    {"Reset, re-calculate to stability and show at  Start", "CmdReCa_GotoStart", 2, 166},
    {"Reset, re-calculate to stability and return to this  Time", "CmdReCa_ToTime", 2, 186},
    {"Reset, re-calculate to stability and show at  End", "CmdReCa_ToEnd", 2, 191},
    {"", "", 0x4000, 0},
    {"Calculate - Goto start", "CmdCalc_GotoStart", 2, 159},
    {"Calculate - Back one step", "CmdCalc_BackOneStep", 2, 175},
    {"Calculate - to a TIME", "CmdCalc_ToTime", 2, 186},
    {"Calculate - Forward one step", "CmdCalc_FwdOneStep", 2, 176},
    {"Calculate - Forward to stability", "CmdCalc_FwdToEnd", 2, 191},
    {"", "", 0x4000, 0},
    {"Connection change recorder - Clear Change List", "CmdRec_ClearChList", 2, 171},
    {"Connection change recorder - On/Off", "CmdRec_OnOff", 3, 163},
};

TEST_F(AddonTest, LoadInstallsTheToolbarWithEveryButtonDisabledAndSubscribesIdle) {
  Load();
  const auto items = Items();
  // Must stop the test on a mismatch, since the loop below indexes both lists by the same i.
  ASSERT_EQ(items.size(), std::size(kExpectedItems));
  for (std::size_t i = 0; i < items.size(); ++i) {
    SCOPED_TRACE(i);
    const bool separator = kExpectedItems[i].type == host::kControlSeparator;
    EXPECT_EQ(items[i]->caption, kExpectedItems[i].caption);
    EXPECT_EQ(items[i]->addon_args, kExpectedItems[i].command);
    // A separator runs nothing, so it is expected to name no add-on; the buttons must name this
    // one, or the host could not route a press to it.
    EXPECT_EQ(items[i]->addon_name, separator ? "" : kAddonDisplayName);
    EXPECT_EQ(items[i]->control_type, kExpectedItems[i].type);
    EXPECT_EQ(items[i]->face_id, kExpectedItems[i].face);
    EXPECT_EQ(items[i]->style, 1);
  }
  const auto& bars = app->custom_toolbars()->sets.at(host::kToolbarSetDrawing)->toolbars;
  ASSERT_EQ(bars.size(), 3u) << "the built-in bars stay, ours is added";
  EXPECT_EQ(bars.back()->position, 1);
  EXPECT_EQ(bars.back()->visible, 1);
  EXPECT_EQ(Pattern(), kIdlePattern);
  // While idle, the first four codes are advised once each. The fifth joins them when a page is
  // current, and a code advised twice would show as '?'.
  EXPECT_EQ(Advised(), "111100000");
  // One button each from the play, recalculation and recorder groups. The refusal comes from the
  // disabled button, before any command is run.
  for (const char* command : {"CmdPlay_GotoStart", "CmdReCa_ToEnd", "CmdRec_OnOff"})
    EXPECT_EQ(Press(command), host::kRefused) << command;
}

TEST_F(AddonTest, AnswersTheHostsMessages) {
  Load();
  host::AddonMessage list;
  list.code = host::kAddonEnumerate;
  // Enumeration calls the library entry directly, because the test needs the descriptors written
  // into the message. The later messages go through the application by display name.
  ASSERT_EQ(AddonLibMain(list), host::kOk);
  ASSERT_EQ(list.descriptors.size(), 1u);
  EXPECT_EQ(list.descriptors[0].name, kAddonDisplayName);
  EXPECT_EQ(list.descriptors[0].attributes, 15);
  EXPECT_EQ(list.descriptors[0].enabling, 0xFFFF);
  EXPECT_EQ(list.descriptors[0].reserved1, 0);
  EXPECT_EQ(list.descriptors[0].reserved2, 0);

  // Starts false, so the check below passes only if the add-on wrote its answer here.
  bool enabled = false;
  ASSERT_EQ(app->SendAddonMessage(kAddonDisplayName, host::kAddonIsEnabled, &enabled), host::kOk);
  EXPECT_TRUE(enabled);
  ASSERT_EQ(app->SendAddonMessage(kAddonDisplayName, host::kAddonAbout), host::kOk);
  ASSERT_EQ(app->SendAddonMessage(kAddonDisplayName, host::kAddonHelp), host::kOk);
  // About and Help show one message each, in the order sent, so index 0 is About and index 1 is
  // Help.
  ASSERT_EQ(app->messages().size(), 2u);
  EXPECT_EQ(app->messages()[0].caption, std::string("About ") + kAddonDisplayName);
  EXPECT_NE(app->messages()[0].text.find("Rapid Spanning Tree"), std::string::npos);
  EXPECT_EQ(app->messages()[1].caption, std::string(kAddonDisplayName) + " Help");
  EXPECT_EQ(app->messages()[1].text, "Code to jump to this VSL's help file is missing.");
}

TEST_F(AddonTest, UnloadDropsEverySubscriptionAndTheApplicationButKeepsTheToolbar) {
  // Taken before the load as the baseline. A reference still held by the add-on after unload would
  // leave the final count above it.
  const long before = app->RefCount();
  Load();
  // With a page current, unload has a live controller and the fifth subscription to drop, not just
  // the four idle ones.
  Show(AddActivePage("P1"));
  ASSERT_NE(Current(), nullptr);
  ASSERT_EQ(app->UnloadLibrary(AddonLibMain), host::kOk);
  // This also makes TearDown skip its own unload.
  EXPECT_EQ(LoadedAddon(), nullptr);
  EXPECT_EQ(Advised(), "000000000");
  EXPECT_EQ(Items().size(), 18u);
  // Neither the add-on nor its event sink keeps the application alive.
  EXPECT_EQ(app->RefCount(), before);
}

// Calls the lookup directly, so no add-on is loaded. An unknown text gives -1. Bridge commands may
// have any text in front but none behind: "xCmdBridge_StpRstp" matches, "CmdBridge_TogPowerx" does
// not. The whole name is needed, so "TogPower" fails, and other commands allow no change of case
// and no trailing space.
TEST_F(AddonTest, CommandsAreMatchedExactlyAndBridgeCommandsByTheirEnding) {
  struct Case {
    const char* text;
    int event;
  } cases[] = {
      {"CmdPlay_GotoStart", Ev_PlStart},       {"CmdPlay_ShowStep", Ev_PlShowSt},
      {"CmdReCa_ToStep", Ev_RcToStep},         {"CmdCalc_ToStep", Ev_ClToStep},
      {"CmdRec_ClearChList", Ev_ReClChList},   {"CmdDoc_Open", Ev_Unused},
      {"CmdDoc_Close", Ev_Unused},             {"CmdBridge_TogPower", Ev_BrTogPow},
      {"anything CmdBridge_TogPower", Ev_BrTogPow}, {"xCmdBridge_StpRstp", Ev_BrStpRstp},
      {"CmdBridge_TogPowerx", -1},             {"cmdplay_gotostart", -1},
      {"CmdPlay_GotoStart ", -1},              {"", -1},
      {"TogPower", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(CommandEvent(c.text), c.event) << '"' << c.text << '"';
}

TEST_F(AddonTest, AnUnknownCommandIsReportedOnlyWhenAPageIsCurrent) {
  Load();
  // Sent with RunCommand rather than Press, as no toolbar button carries these commands.
  ASSERT_EQ(RunCommand("CmdPlay_Nowhere"), host::kOk);
  ASSERT_EQ(RunCommand("CmdDoc_Open"), host::kOk);
  EXPECT_TRUE(app->messages().empty()) << "dropped silently while idle";

  Show(AddActivePage("P1"));
  // A page is current now, yet this stays silent: the command is known and maps to Ev_Unused, so
  // it does not count as unknown.
  ASSERT_EQ(RunCommand("CmdDoc_Open"), host::kOk);
  EXPECT_TRUE(app->messages().empty());
  // The trailing "!" spoils the match by ending, which turns a valid bridge command into an
  // unknown one.
  ASSERT_EQ(RunCommand("CmdBridge_TogPower!"), host::kOk);
  ASSERT_EQ(app->messages().size(), 1u);
  // The message ends with the low 32 bits of the application's address as eight hex digits. The
  // mask keeps the text at eight characters on 64-bit builds too, so it fits the buffer with its
  // terminator.
  char word[16];
  std::snprintf(word, sizeof word, "%08x",
                static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(app.Get()) & 0xFFFFFFFFu));
  EXPECT_EQ(app->messages()[0].text,
            std::string("Sys Err, unknown Toorbar Cmd received  CmdBridge_TogPower!,  1,  ") + word + ",");
  EXPECT_EQ(app->messages()[0].caption, kAddonDisplayName);
  EXPECT_TRUE(app->messages()[0].owner == Ref<host::Window>(window));
  EXPECT_EQ(Current()->state(), S0_NoScenario);
}

// The icon's cells, and what the add-on makes of them.
struct IconCase {
  // The cell values are formula text rather than numbers, so a case can carry a unit such as "5
  // in" or "0.5 ft".
  const char* name;
  const char* height;
  const char* width;
  const char* pinX;
  const char* pinY;
  const char* message;  // null: no message
  bool active;
};

constexpr const char* kSize = kIconSizeMessage;
constexpr const char* kPlace = kIconPlaceMessage;

class ActivationIconTest : public AddonTest, public ::testing::WithParamInterface<IconCase> {};

TEST_P(ActivationIconTest, DecidesWhetherThePageTakesPart) {
  const IconCase& c = GetParam();
  Load();
  // A good page is made current first, so a rejected icon has to clear an existing current page
  // and not merely fail to set one.
  Show(AddActivePage("Plain"));
  ASSERT_NE(Current(), nullptr);
  Ref<MemPage> p = AddActivePage("Tested");
  Ref<MemShape> icon = p->FindByName("MorvaneActivationIcon");
  ASSERT_TRUE(icon);
  icon->Set("Height", c.height);
  icon->Set("Width", c.width);
  icon->Set("PinX", c.pinX);
  icon->Set("PinY", c.pinY);
  // Drops whatever was reported so far, so the checks below see just the messages caused by
  // turning to the tested page.
  app->ClearMessages();
  Show(p);
  if (c.message) {
    ASSERT_EQ(MessageTexts(), std::vector<std::string>{c.message});
    EXPECT_EQ(app->messages()[0].caption, kAddonDisplayName);
  } else {
    EXPECT_TRUE(app->messages().empty());
  }
  // The decision must show in three places at once: the current controller, the button pattern and
  // the fifth subscription.
  EXPECT_EQ(Current() != nullptr, c.active);
  EXPECT_EQ(Pattern(), c.active ? kNoScenarioPattern : kIdlePattern);
  EXPECT_EQ(Advised(), c.active ? "111110000" : "111100000");
}

// The limits are inclusive: height at least 0.5 in, width at least 5 in, PinX from 3 to 5 and PinY
// from 0.1 to 2.5. Each failing case breaks a single limit, so its message can be tied to that
// cell. "0.5 ft" passes as 6 inches, though a bare 0.5 would be too narrow. The last argument
// names the tests, and googletest needs those names unique and without spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(
    Bounds, ActivationIconTest,
    ::testing::Values(IconCase{"LowestCorner", "0.5", "5.0", "3.0", "0.1", nullptr, true},
                      IconCase{"HighestCorner", "0.5 in", "5 in", "5.0", "2.5", nullptr, true},
                      IconCase{"WidthInFeet", "0.5", "0.5 ft", "4", "1", nullptr, true},
                      IconCase{"NarrowBy01", "0.6", "4.9", "4", "1", kSize, false},
                      IconCase{"LowBy001", "0.49", "5.5", "4", "1", kSize, false},
                      IconCase{"LeftOfPage", "0.6", "5.5", "2.99", "1", kPlace, false},
                      IconCase{"RightOfPage", "0.6", "5.5", "5.01", "1", kPlace, false},
                      IconCase{"BelowBottom", "0.6", "5.5", "4", "0.09", kPlace, false},
                      IconCase{"AboveBottomBand", "0.6", "5.5", "4", "2.51", kPlace, false}),
    [](const ::testing::TestParamInfo<IconCase>& param) { return std::string(param.param.name); });

TEST_F(AddonTest, AnIconWhoseSizeCannotBeReadIsReportedAsWronglySized) {
  Load();
  // The page's own icon is valid, so the message can come only from the failed conversion. An
  // unreadable size is treated like a wrong one and keeps the page out.
  app->faults().Inject("Application.FormulaToInches", host::kBadFormula);
  Show(AddActivePage("P1"));
  EXPECT_EQ(MessageTexts(), std::vector<std::string>{kIconSizeMessage});
  EXPECT_EQ(Current(), nullptr);
}

TEST_F(AddonTest, APageWithoutAnIconOrWithAWrongFirstIconStaysOut) {
  Load();
  Ref<MemPage> bare = doc->AddPage("Bare");
  Show(bare);
  EXPECT_EQ(Current(), nullptr);
  EXPECT_TRUE(app->messages().empty()) << "no icon, no message";

  // Only the first icon counts, even when a later one would pass.
  Ref<MemPage> two = doc->AddPage("Two");
  Ref<MemShape> first = host::stencil::ActivationIcon();
  // Above the 2.5 limit for PinY, so this icon fails on its place while its size stays good.
  first->Set("PinY", "4");
  ASSERT_EQ(two->Drop(first), host::kOk);
  ASSERT_EQ(two->Drop(host::stencil::ActivationIcon()), host::kOk);
  Show(two);
  // Exactly one message for both pages: the bare page added none, and the valid second icon is not
  // consulted.
  EXPECT_EQ(MessageTexts(), std::vector<std::string>{kIconPlaceMessage});
  EXPECT_EQ(Current(), nullptr);
  // A rejected page leaves no controller behind, so the list holds accepted pages only.
  EXPECT_EQ(Addon().m_pages.GetCount(), 0);
}

TEST_F(AddonTest, EachPageGetsOneControllerThatLivesUntilUnload) {
  Load();
  Ref<MemPage> p1 = AddActivePage("P1");
  Ref<MemPage> p2 = AddActivePage("P2");
  Ref<MemPage> bare = doc->AddPage("Bare");
  Show(p1);
  CZelPage* c1 = Current();
  ASSERT_NE(c1, nullptr);
  EXPECT_EQ(Pattern(), kNoScenarioPattern);
  Show(p2);
  CZelPage* c2 = Current();
  ASSERT_NE(c2, nullptr);
  EXPECT_NE(c1, c2);
  EXPECT_EQ(Addon().m_pages.GetAt(0), c2) << "new controllers go to the head";
  // Turning to a page without an icon clears the current page but keeps both controllers in the
  // list, which is why c1 can be found again below.
  Show(bare);
  EXPECT_EQ(Current(), nullptr);
  EXPECT_EQ(Pattern(), kIdlePattern);
  EXPECT_EQ(Advised(), "111100000");
  Show(p1);
  EXPECT_EQ(Current(), c1);
  EXPECT_EQ(Addon().m_pages.GetCount(), 2);

  // A second window on the same page finds the same controller.
  Ref<MemWindow> other = app->OpenWindow(p1);
  EXPECT_EQ(Current(), c1);
  EXPECT_EQ(Addon().m_pages.GetCount(), 2);
  EXPECT_EQ(Pattern(), kNoScenarioPattern);
}

TEST_F(AddonTest, IgnoredEventCodesChangeNothing) {
  Load();
  Show(AddActivePage("P1"));
  const std::string pattern = Pattern();
  // The refresh count is kept beside the pattern because a needless refresh could leave the same
  // pattern and go unnoticed.
  const int refreshes = app->custom_toolbars()->refresh_count;
  for (int code : {int{host::kEventViewChanged}, int{host::kEventDocumentBeforeClose}, 12345})
    app->Raise(code, Ref<host::Window>(window));
  EXPECT_EQ(Pattern(), pattern);
  EXPECT_EQ(app->custom_toolbars()->refresh_count, refreshes);
  EXPECT_EQ(Current()->state(), S0_NoScenario);
}

TEST_F(AddonTest, AToolbarBuildThatFailsPartWayKeepsWhatItMade) {
  // The seventh item (the first recalculation button) cannot be added.
  app->faults().Inject("ToolbarItems.Add", host::kRefused, 6);
  Load();
  const auto items = Items();
  ASSERT_EQ(items.size(), 6u);
  EXPECT_EQ(items[5]->control_type, host::kControlSeparator);
  // Five of the six items made are buttons and the sixth is a separator, so button slots 0 to 4
  // are filled and the rest stay null. Code that updates the buttons must cope with null slots.
  for (int i = 0; i < kToolbarButtonCount; ++i)
    EXPECT_EQ(static_cast<bool>(Addon().toolbar().button(i)), i < 5) << i;
  // With the fault gone a second build would succeed, so a count still at six shows that none was
  // tried.
  app->faults().Clear();
  Show(AddActivePage("P1"));
  EXPECT_EQ(Items().size(), 6u) << "the build is not retried";
  // Just the five play buttons exist, and they are disabled in S0: these are the first five flags
  // of kNoScenarioPattern.
  EXPECT_EQ(Pattern(), "00000");
}

}  // namespace
}  // namespace addon_testing
