// The page controller driven as a user drives it: toolbar buttons, the
// commands without a button run by name, bridge menu commands and the
// drawing's events. What each state does with each event.
#include <fstream>
#include <sstream>

#include "drawing/render.h"
#include "stp/bridge.h"
#include "drawing/vocabulary.h"
#include "tests/addon/addon_fixture.h"

namespace addon_testing {
namespace {

// The state the page is brought to before the event: kS1 goes through ToPlayable, kS2 through
// ToRecording, and kS0 takes the page as the fixture leaves it.
enum class Setup { kS0, kS1, kS2 };
// Only kCommand reads the row's command; the other two act on the drawing itself and leave that
// field null.
enum class Act { kCommand, kAddShape, kDeleteShape };
// Where the step shown should be afterwards.
enum StepAfter : int { kAny = 0, kLast = -1, kSame = -2 };

// One row of the table: what is prepared, the one event, and what must hold afterwards. For
// example, S1_PlayForwardFromTyped starts playable, types 2 into StepNumb, runs CmdPlay_FwdOneStep
// and expects step 3, so the command counts from the typed number and not from the step that was
// shown.
struct StateCase {
  const char* name;
  Setup setup;
  Act act;
  const char* command;    // for kCommand, run by name as the host would
  const char* typedStep;  // typed into StepNumb first, or null
  const char* typedTime;  // typed into Time first, or null
  bool selectBridge;      // bridge b selected first
  const char* power;      // b's LinePattern first, or null
  int stateAfter;
  const char* pattern;
  bool scenario;
  // Steps count from 1, so zero and the negative StepAfter values cannot be taken for a step.
  int step;  // a step number or a StepAfter
  int changes;
  // The rows use "1" for a bridge drawn as on, "2" for starting and "3" for off. The defaults let
  // a row that leaves bridge b on and its version alone end at the number of changes.
  const char* powerAfter = "1";    // b's LinePattern afterwards
  const char* versionAfter = "0";  // b's LineColor afterwards
};

// The connection point cell that a segment's end is glued to, or "free".
std::string EndGluedTo(const Ref<MemShape>& segment) {
  // Looks at the EndX end alone; a glued begin of the same segment is passed over. An end without
  // a connection falls through to "free", which no connection cell is called here.
  for (const auto& connect : segment->page()->connects()) {
    if (connect->from() == segment && connect->from_cell()->name() == "EndX") return connect->to_cell()->name();
  }
  return "free";
}

// GoogleTest makes a new fixture object for each row, so a row does not start from the state that
// the row before it reached.
class StateTableTest : public PageStateTest, public ::testing::WithParamInterface<StateCase> {};

TEST_P(StateTableTest, EventInState) {
  const StateCase& c = GetParam();
  if (c.setup == Setup::kS1) ToPlayable();
  if (c.setup == Setup::kS2) ToRecording();
  // Typed after the setup because showing a step writes StepNumb and Time itself and would
  // overwrite what was typed.
  if (c.typedStep) SetText(page, "StepNumb", c.typedStep);
  if (c.typedTime) SetText(page, "Time", c.typedTime);
  // Writes the pattern straight to the drawing, without the power command, so that a following
  // toggle meets a bridge drawn as starting.
  if (c.power) host::stencil::BodyOf(net.b)->Set("LinePattern", c.power);
  if (c.selectBridge) Select(net.b);
  // Taken as late as possible, so that kSame compares with the step just before the event. Rows
  // that start without a scenario use kAny or a definite expectation and do not need this value.
  const int stepBefore = Step();
  switch (c.act) {
    case Act::kCommand:
      ASSERT_EQ(RunCommand(c.command), host::kOk);
      break;
    case Act::kAddShape:
      ASSERT_EQ(page->Drop(host::stencil::Bridge(8, 2)), host::kOk);
      break;
    case Act::kDeleteShape:
      ASSERT_EQ(net.ca->Delete(), host::kOk);
      break;
  }
  EXPECT_EQ(State(), c.stateAfter);
  EXPECT_EQ(Pattern(), c.pattern);
  // Playable and recording share the full string, so this check tells only whether there is a
  // scenario; the state and pattern checks above separate the two.
  EXPECT_EQ(Advised(), c.stateAfter == S0_NoScenario ? "111110000" : "111111111");
  // Must stop the test on a mismatch, since the step checks below need the scenario to be there.
  ASSERT_EQ(Scenario() != nullptr, c.scenario);
  if (c.scenario) {
    // Turns the special values into a number: with 12 steps calculated, kLast becomes 12, while
    // kSame becomes the step noted before the event and a plain 3 stays 3.
    const int expected = c.step == kLast ? Steps() : c.step == kSame ? stepBefore : c.step;
    if (c.step != kAny) {
      EXPECT_EQ(Step(), expected);
    }
    // The text is left out where a command may be ignored, because the typed number then stays in
    // the shape. S2_PlayShowStep types 1 and remains at step 3, and S1_CalcToStepBelow types 2 and
    // remains where it was, so neither text has to match the step.
    if (c.step != kAny && c.step != kSame && c.stateAfter != S2_Recording) {
      EXPECT_EQ(TextOf("StepNumb"), std::to_string(Step()) + "  of  " + std::to_string(Steps()));
    }
  }
  EXPECT_EQ(Current()->changes().GetSize(), c.changes);
  EXPECT_EQ(Power(net.b), c.powerAfter);
  EXPECT_EQ(host::stencil::BodyOf(net.b)->Formula("LineColor"), c.versionAfter);
  // The streamed text is evaluated only when the check fails, that is when there is a message, so
  // taking element 0 is valid.
  EXPECT_TRUE(app->messages().empty()) << MessageTexts()[0];
}

// Short names for the table's setup column. The state expected afterwards is written with the
// controller's own values, such as S1_Playable.
constexpr Setup S0 = Setup::kS0, S1 = Setup::kS1, S2 = Setup::kS2;
constexpr Act Cmd = Act::kCommand;

// The rows follow a few rules. Without a scenario, the CmdReCa commands and the two commands
// calculating to a typed step or time build one, while the play and single-step commands do
// nothing. In play, going back from step 1 stays at 1, and calculating to a step already passed
// moves nothing. While recording, the play and calculate commands leave step 3 shown. Adding a
// shape or changing a bridge's version drops the scenario in any state; a power toggle drops it
// too, except when recording a bridge that is not starting, where it becomes a change.
const StateCase kStateCases[] = {
    // name, setup, act, command, typed step, typed time, select b, b's power,
    // state after, pattern, scenario, step, changes
    {"S0_RecalcToStart", S0, Cmd, "CmdReCa_GotoStart", nullptr, nullptr, false, nullptr, S1_Playable, kPlayablePattern, true, 1, 0},
    {"S0_RecalcToEnd", S0, Cmd, "CmdReCa_ToEnd", nullptr, nullptr, false, nullptr, S1_Playable, kPlayablePattern, true, kLast, 0},
    {"S0_RecalcToStep", S0, Cmd, "CmdReCa_ToStep", "3", nullptr, false, nullptr, S1_Playable, kPlayablePattern, true, 3, 0},
    {"S0_RecalcToTime0", S0, Cmd, "CmdReCa_ToTime", nullptr, "0.000", false, nullptr, S1_Playable, kPlayablePattern, true, 1, 0},
    {"S0_CalcToStep", S0, Cmd, "CmdCalc_ToStep", "4", nullptr, false, nullptr, S1_Playable, kPlayablePattern, true, kLast, 0},
    {"S0_CalcToTime", S0, Cmd, "CmdCalc_ToTime", nullptr, "1.5", false, nullptr, S1_Playable, kPlayablePattern, true, kLast, 0},
    {"S0_PlayStart", S0, Cmd, "CmdPlay_GotoStart", nullptr, nullptr, false, nullptr, S0_NoScenario, kNoScenarioPattern, false, kAny, 0},
    {"S0_PlayToEnd", S0, Cmd, "CmdPlay_FwdToEnd", nullptr, nullptr, false, nullptr, S0_NoScenario, kNoScenarioPattern, false, kAny, 0},
    {"S0_PlayShowStep", S0, Cmd, "CmdPlay_ShowStep", "2", nullptr, false, nullptr, S0_NoScenario, kNoScenarioPattern, false, kAny, 0},
    {"S0_CalcStart", S0, Cmd, "CmdCalc_GotoStart", nullptr, nullptr, false, nullptr, S0_NoScenario, kNoScenarioPattern, false, kAny, 0},
    {"S0_CalcBack", S0, Cmd, "CmdCalc_BackOneStep", nullptr, nullptr, false, nullptr, S0_NoScenario, kNoScenarioPattern, false, kAny, 0},
    {"S0_CalcForward", S0, Cmd, "CmdCalc_FwdOneStep", nullptr, nullptr, false, nullptr, S0_NoScenario, kNoScenarioPattern, false, kAny, 0},
    {"S0_CalcToStability", S0, Cmd, "CmdCalc_FwdToEnd", nullptr, nullptr, false, nullptr, S0_NoScenario, kNoScenarioPattern, false, kAny, 0},
    {"S0_RecorderOn", S0, Cmd, "CmdRec_OnOff", nullptr, nullptr, false, nullptr, S0_NoScenario, kNoScenarioPattern, false, kAny, 0},
    {"S0_Clear", S0, Cmd, "CmdRec_ClearChList", nullptr, nullptr, false, nullptr, S0_NoScenario, kNoScenarioPattern, false, kAny, 0},
    {"S0_ShapeAdded", S0, Act::kAddShape, nullptr, nullptr, nullptr, false, nullptr, S0_NoScenario, kNoScenarioPattern, false, kAny, 0},
    {"S0_TogglePower", S0, Cmd, "CmdBridge_TogPower", nullptr, nullptr, true, nullptr, S0_NoScenario, kNoScenarioPattern, false, kAny, 0, "3"},
    {"S0_ToggleVersion", S0, Cmd, "CmdBridge_StpRstp", nullptr, nullptr, true, nullptr, S0_NoScenario, kNoScenarioPattern, false, kAny, 0, "1", "4"},

    {"S1_PlayStart", S1, Cmd, "CmdPlay_GotoStart", nullptr, nullptr, false, nullptr, S1_Playable, kPlayablePattern, true, 1, 0},
    {"S1_PlayShowStep", S1, Cmd, "CmdPlay_ShowStep", "2", nullptr, false, nullptr, S1_Playable, kPlayablePattern, true, 2, 0},
    {"S1_PlayForwardFromTyped", S1, Cmd, "CmdPlay_FwdOneStep", "2", nullptr, false, nullptr, S1_Playable, kPlayablePattern, true, 3, 0},
    {"S1_PlayBackFromTyped", S1, Cmd, "CmdPlay_BackOneStep", "3", nullptr, false, nullptr, S1_Playable, kPlayablePattern, true, 2, 0},
    {"S1_PlayBackFromOne", S1, Cmd, "CmdPlay_BackOneStep", "1", nullptr, false, nullptr, S1_Playable, kPlayablePattern, true, 1, 0},
    {"S1_PlayShowTime0", S1, Cmd, "CmdPlay_ShowTime", nullptr, "0", false, nullptr, S1_Playable, kPlayablePattern, true, 1, 0},
    {"S1_PlayToEnd", S1, Cmd, "CmdPlay_FwdToEnd", "1", nullptr, false, nullptr, S1_Playable, kPlayablePattern, true, kLast, 0},
    {"S1_CalcStart", S1, Cmd, "CmdCalc_GotoStart", nullptr, nullptr, false, nullptr, S1_Playable, kPlayablePattern, true, 1, 0},
    {"S1_CalcBack", S1, Cmd, "CmdCalc_BackOneStep", "3", nullptr, false, nullptr, S1_Playable, kPlayablePattern, true, 2, 0},
    {"S1_RecalcToStart", S1, Cmd, "CmdReCa_GotoStart", nullptr, nullptr, false, nullptr, S1_Playable, kPlayablePattern, true, 1, 0},
    {"S1_CalcToStepBelow", S1, Cmd, "CmdCalc_ToStep", "2", nullptr, false, nullptr, S1_Playable, kPlayablePattern, true, kSame, 0},
    {"S1_RecorderOnAtEnd", S1, Cmd, "CmdRec_OnOff", nullptr, nullptr, false, nullptr, S2_Recording, kRecordingPattern, true, kLast, 0},
    {"S1_ClearEmpty", S1, Cmd, "CmdRec_ClearChList", nullptr, nullptr, false, nullptr, S1_Playable, kPlayablePattern, true, kSame, 0},
    {"S1_ShapeAdded", S1, Act::kAddShape, nullptr, nullptr, nullptr, false, nullptr, S0_NoScenario, kNoScenarioPattern, false, kAny, 0},
    {"S1_ShapeDeleted", S1, Act::kDeleteShape, nullptr, nullptr, nullptr, false, nullptr, S0_NoScenario, kNoScenarioPattern, false, kAny, 0},
    {"S1_TogglePower", S1, Cmd, "CmdBridge_TogPower", nullptr, nullptr, true, nullptr, S0_NoScenario, kNoScenarioPattern, false, kAny, 0, "3"},
    {"S1_ToggleVersion", S1, Cmd, "CmdBridge_StpRstp", nullptr, nullptr, true, nullptr, S0_NoScenario, kNoScenarioPattern, false, kAny, 0, "1", "4"},
    {"S1_SelectBridge", S1, Cmd, "CmdDoc_Open", nullptr, nullptr, true, nullptr, S1_Playable, kPlayablePattern, true, kSame, 0},

    {"S2_PlayStart", S2, Cmd, "CmdPlay_GotoStart", nullptr, nullptr, false, nullptr, S2_Recording, kRecordingPattern, true, 3, 0},
    {"S2_PlayShowStep", S2, Cmd, "CmdPlay_ShowStep", "1", nullptr, false, nullptr, S2_Recording, kRecordingPattern, true, 3, 0},
    {"S2_RecalcToEnd", S2, Cmd, "CmdReCa_ToEnd", nullptr, nullptr, false, nullptr, S2_Recording, kRecordingPattern, true, 3, 0},
    {"S2_CalcToStability", S2, Cmd, "CmdCalc_FwdToEnd", nullptr, nullptr, false, nullptr, S2_Recording, kRecordingPattern, true, 3, 0},
    {"S2_CalcToTime", S2, Cmd, "CmdCalc_ToTime", nullptr, "9", false, nullptr, S2_Recording, kRecordingPattern, true, 3, 0},
    {"S2_RecorderOff", S2, Cmd, "CmdRec_OnOff", nullptr, nullptr, false, nullptr, S1_Playable, kPlayablePattern, true, 3, 0},
    {"S2_ClearEmpty", S2, Cmd, "CmdRec_ClearChList", nullptr, nullptr, false, nullptr, S2_Recording, kRecordingPattern, true, 3, 0},
    {"S2_ShapeAdded", S2, Act::kAddShape, nullptr, nullptr, nullptr, false, nullptr, S0_NoScenario, kNoScenarioPattern, false, kAny, 0},
    {"S2_ToggleVersion", S2, Cmd, "CmdBridge_StpRstp", nullptr, nullptr, true, nullptr, S0_NoScenario, kNoScenarioPattern, false, kAny, 0, "1", "4"},
    {"S2_RecordPowerOff", S2, Cmd, "CmdBridge_TogPower", nullptr, nullptr, true, nullptr, S2_Recording, kRecordingPattern, true, 3, 1, "3"},
    {"S2_PowerOffWhileStarting", S2, Cmd, "CmdBridge_TogPower", nullptr, nullptr, true, "2", S0_NoScenario, kNoScenarioPattern, false, kAny, 0, "3"},
};

// The row names become part of the test names, so they must be unique and consist of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, StateTableTest, ::testing::ValuesIn(kStateCases),
                         [](const ::testing::TestParamInfo<StateCase>& param) { return std::string(param.param.name); });

TEST_F(PageStateTest, RightAfterLoadEveryButtonIsDisabledUntilAnActivePageIsShown) {
  // Unloading first lets the test see the add-on as it is just after loading, before any page has
  // been shown to it. There is no current controller then, and the button is refused.
  ASSERT_EQ(app->UnloadLibrary(AddonLibMain), host::kOk);
  Load();
  EXPECT_EQ(Pattern(), kIdlePattern);
  EXPECT_EQ(Press("CmdReCa_ToEnd"), host::kRefused);
  EXPECT_EQ(Current(), nullptr);
}

TEST_F(PageStateTest, DisabledButtonsCannotBePressed) {
  // Press goes through the button and is refused when that is disabled. The table runs the same
  // command by name in this state, where it returns kOk and changes nothing.
  EXPECT_EQ(Press("CmdCalc_GotoStart"), host::kRefused) << "disabled in S0 though harmless";
  EXPECT_EQ(Press("CmdPlay_FwdToEnd"), host::kRefused);
  ToRecording();
  EXPECT_EQ(Press("CmdPlay_GotoStart"), host::kRefused);
  EXPECT_EQ(Press("CmdReCa_ToEnd"), host::kRefused);
  // Clearing the change list is the one command pressed here that recording leaves available.
  EXPECT_EQ(Press("CmdRec_ClearChList"), host::kOk);
}

TEST_F(PageStateTest, TheRecorderDoesNotStartAtStepOne) {
  ASSERT_EQ(Press("CmdReCa_GotoStart"), host::kOk);
  ASSERT_EQ(Step(), 1);
  // Noted after the recalculation, which may refresh the toolbar itself, so that the comparison
  // covers the recorder button alone.
  const int refreshes = app->custom_toolbars()->refresh_count;
  // The button is enabled and the press succeeds; it is the command that declines to start,
  // without a message or an error code.
  ASSERT_EQ(Press("CmdRec_OnOff"), host::kOk);
  EXPECT_EQ(State(), S1_Playable);
  EXPECT_EQ(Pattern(), kPlayablePattern);
  EXPECT_EQ(app->custom_toolbars()->refresh_count, refreshes) << "the toolbar is not touched";
}

TEST_F(PageStateTest, RecordingFromAStepDiscardsTheLaterSteps) {
  ToPlayable();
  // There must be steps after the third, or the test would pass without anything having been
  // discarded.
  ASSERT_GT(Steps(), 3);
  ToRecording();
  EXPECT_EQ(Step(), 3);
  EXPECT_EQ(Steps(), 3);
  EXPECT_EQ(TextOf("StepNumb"), "3  of  3");
}

TEST_F(PageStateTest, CalculatingToATimeNotAheadStartsAgainFromStepOne) {
  // The text is in seconds and the scenario counts in milliseconds: "2" gives a limit of 2000 and
  // "5.5" one of 5500.
  SetText(page, "Time", "2");
  ASSERT_EQ(Press("CmdCalc_ToTime"), host::kOk);
  ASSERT_EQ(State(), S1_Playable);
  const int stepsAtTwo = Steps();
  EXPECT_LE(Scenario()->tail->Time(), 2000);
  EXPECT_EQ(Step(), Steps());
  // A later time goes on from the step shown.
  SetText(page, "Time", "5.5");
  ASSERT_EQ(Press("CmdCalc_ToTime"), host::kOk);
  EXPECT_GE(Steps(), stepsAtTwo);
  EXPECT_LE(Scenario()->tail->Time(), 5500);
  // An earlier one is calculated again from the start.
  SetText(page, "Time", "2.000");
  ASSERT_EQ(Press("CmdCalc_ToTime"), host::kOk);
  // The same count as after the first run to 2 s shows that steps added on the way to 5.5 s are
  // gone, and that repeating a calculation gives the same number of steps.
  EXPECT_EQ(Steps(), stepsAtTwo);
  EXPECT_EQ(TextOf("Time"), drawing::TimeText(Scenario()->tail->Time()));
}

TEST_F(PageStateTest, CalculatingFurtherByStepsAndToStability) {
  // There is no scenario yet, so this command has to build one before it calculates up to step 2.
  SetText(page, "StepNumb", "2");
  ASSERT_EQ(RunCommand("CmdCalc_ToStep"), host::kOk);
  ASSERT_EQ(Steps(), 2);
  ASSERT_EQ(Press("CmdCalc_FwdOneStep"), host::kOk);
  EXPECT_EQ(Steps(), 3);
  EXPECT_EQ(Step(), 3);
  // From step 3 this adds two steps and shows the last. The typed number is the step to reach, not
  // how many to add.
  SetText(page, "StepNumb", "5");
  ASSERT_EQ(RunCommand("CmdCalc_ToStep"), host::kOk);
  EXPECT_EQ(Steps(), 5);
  EXPECT_EQ(Step(), 5);
  ASSERT_EQ(Press("CmdCalc_FwdToEnd"), host::kOk);
  EXPECT_GT(Steps(), 3);
  EXPECT_EQ(Step(), Steps());
}

TEST_F(PageStateTest, AFailedRebuildShowsItsMessageAndLeavesNoScenario) {
  ToPlayable();
  ASSERT_EQ(page->FindByName("Time")->Delete(), host::kOk);  // drops the scenario too
  ASSERT_EQ(State(), S0_NoScenario);
  // The press returns kOk although the rebuild fails: the failure reaches the user through the
  // message and the state, not through the command's result.
  ASSERT_EQ(Press("CmdReCa_ToEnd"), host::kOk);
  EXPECT_EQ(MessageTexts(), std::vector<std::string>{drawing::ErrorText(drawing::AsStatus(drawing::kErrNoTime))});
  EXPECT_EQ(app->messages()[0].caption, kAddonDisplayName);
  EXPECT_EQ(State(), S0_NoScenario);
  EXPECT_EQ(Scenario(), nullptr);
  EXPECT_EQ(Pattern(), kNoScenarioPattern);
  // Cleared so that the count below belongs to the next command alone. Without a scenario
  // CmdCalc_ToTime rebuilds as well, and so it meets the same missing Time shape and tells it
  // once.
  app->ClearMessages();
  ASSERT_EQ(Press("CmdCalc_ToTime"), host::kOk);
  EXPECT_EQ(app->messages().size(), 1u);
  EXPECT_EQ(State(), S0_NoScenario);
  EXPECT_EQ(Scenario(), nullptr);
}

TEST_F(PageStateTest, GlueChangesInPlayDropTheScenarioUnlessTheProbeMoved) {
  ToPlayable();
  const std::string before = TextOf("ProbeOutput");
  // The selection comes before the glue, as it does when a user drags a shape. Moving the probe
  // changes what is reported but not the network, so the calculated steps stay valid.
  Select(net.probe);
  ASSERT_EQ(host::stencil::Glue(net.probe, true, net.a, 4), host::kOk);
  EXPECT_EQ(State(), S1_Playable);
  EXPECT_NE(TextOf("ProbeOutput"), before) << "the probe reports its new port";
  Select(net.ab);
  // A segment's end on another port is a different network, which the calculated steps no longer
  // describe.
  ASSERT_EQ(host::stencil::Glue(net.ab, true, net.a, 1), host::kOk);
  EXPECT_EQ(State(), S0_NoScenario);
  EXPECT_EQ(Scenario(), nullptr);
}

TEST_F(PageStateTest, RecordingAGlueChangeNeedsTheSegmentSelected) {
  ToRecording();
  Select(net.a);
  // The segment moves on the drawing while a bridge is selected: nothing is recorded, yet
  // recording goes on.
  ASSERT_EQ(host::stencil::Glue(net.ab, true, net.a, 1), host::kOk);
  EXPECT_EQ(State(), S2_Recording);
  EXPECT_EQ(Current()->changes().GetSize(), 0);
  Select(net.bc);
  ASSERT_EQ(host::stencil::Glue(net.bc, false, net.c, 1), host::kOk);
  EXPECT_EQ(State(), S2_Recording);
  // Unglued from c's slot 2, then glued to its slot 1.
  ASSERT_EQ(Current()->changes().GetSize(), 2);
  // A change carries the time of the step shown when it was made, which decides where a later
  // calculation replays it.
  EXPECT_EQ(Current()->changes().GetAt(1)->m_timeMs, Scenario()->currentWorld->Time());
  // The stored rows must keep pace with the list in memory, one row for each of the two changes.
  EXPECT_EQ(StoredRows(), 2u);
  ASSERT_EQ(EndGluedTo(net.bc), "Connections.X1");
  // Clearing the list takes the move back off the drawing.
  ASSERT_EQ(Press("CmdRec_ClearChList"), host::kOk);
  // Both records have to be undone to get here. The second went from free to X1 and the first from
  // X2 to free, so taking back the second alone would leave the end unglued.
  EXPECT_EQ(EndGluedTo(net.bc), "Connections.X2");
}

TEST_F(PageStateTest, SelectingABridgeGivesItItsTwoMenuRows) {
  host::stencil::BodyOf(net.c);  // c carries no rows of its own yet
  int row = 0;
  // Three rows are put in so that the two found after selecting show that old rows are replaced,
  // not added to.
  ASSERT_EQ(net.c->AddRow(host::kSectionActions, host::kRowLast, 0, row), host::kOk);
  ASSERT_EQ(net.c->AddRow(host::kSectionActions, host::kRowLast, 0, row), host::kOk);
  ASSERT_EQ(net.c->AddRow(host::kSectionActions, host::kRowLast, 0, row), host::kOk);
  Select(net.c);
  EXPECT_EQ(net.c->sections().at(host::kSectionActions).size(), 2u);
  ASSERT_EQ(app->RunShapeAction(net.c, 0), host::kOk);
  EXPECT_EQ(Power(net.c), "3") << "the menu row runs the power command";
}

TEST_F(PageStateTest, ActivatingAPageWithoutAScenarioInstallsEveryBridgesMenuRows) {
  // b and c lose their rows while the window shows another page.
  Show(AddActivePage("Other"));
  // The rows are removed while another page is shown, and no bridge is selected afterwards, so it
  // must be the return to this page that puts them back.
  for (const auto& bridge : {net.a, net.b, net.c}) ASSERT_EQ(bridge->DeleteSection(host::kSectionActions), host::kOk);
  Show(page);
  for (const auto& bridge : {net.a, net.b, net.c})
    EXPECT_EQ(bridge->sections().at(host::kSectionActions).size(), 2u);
}

TEST_F(PageStateTest, TwoPagesKeepTheirOwnScenariosAcrossPageSwitches) {
  Net other = AddNetworkPage("Other");
  ToPlayable();
  // Kept as a pointer to compare identity later: an equal step count alone could also come from a
  // scenario calculated anew.
  SimScenario* first = Scenario();
  const int firstSteps = Steps();
  Show(other.page);
  EXPECT_EQ(State(), S0_NoScenario);
  EXPECT_EQ(Pattern(), kNoScenarioPattern);
  // Leaves the second page at step 1 while the first stays at its last step, so a mix-up of the
  // two pages would show in the step number.
  ASSERT_EQ(Press("CmdReCa_GotoStart"), host::kOk);
  SimScenario* second = Scenario();
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  Show(page);
  EXPECT_EQ(Scenario(), first);
  EXPECT_EQ(Steps(), firstSteps);
  EXPECT_EQ(Step(), firstSteps);
  EXPECT_EQ(Pattern(), kPlayablePattern);
  Show(other.page);
  EXPECT_EQ(Scenario(), second);
  EXPECT_EQ(Step(), 1);
  // One entry for each page visited; coming back to a page finds its entry again and adds none.
  EXPECT_EQ(Addon().m_pages.GetCount(), 2);
}

TEST_F(PageStateTest, RecordingIsPressedAgainAfterLeavingAndComingBack) {
  ToRecording();
  EXPECT_EQ(Pattern(), kRecordingPattern);
  Show(doc->AddPage("Bare"));
  EXPECT_EQ(Pattern(), kIdlePattern) << "the On/Off button is released";
  // One digit fewer is set than on a network page without a scenario, which gives "111110000".
  EXPECT_EQ(Advised(), "111100000");
  Show(page);
  EXPECT_EQ(State(), S2_Recording);
  EXPECT_EQ(Pattern(), kRecordingPattern);
  EXPECT_EQ(Advised(), "111111111");
  // The restored pattern could be the button alone. Recording a power change proves that the
  // controller still takes changes for this page.
  Select(net.b);
  ASSERT_EQ(RunCommand("CmdBridge_TogPower"), host::kOk);
  EXPECT_EQ(Current()->changes().GetSize(), 1) << "recording goes on";
}

// Regression: a clear while recording moved the scenario to step 1 without
// showing it, so the Step and Time texts still named the step left.
TEST_F(PageStateTest, ClearingTheChangeListShowsStepOne) {
  ToRecording();
  Select(net.b);
  ASSERT_EQ(RunCommand("CmdBridge_TogPower"), host::kOk);
  ASSERT_EQ(Current()->changes().GetSize(), 1);
  // The toggle has already changed the drawing, so the clear has something to take back besides
  // the list entry.
  ASSERT_EQ(Power(net.b), "3");
  ASSERT_EQ(Press("CmdRec_ClearChList"), host::kOk);
  EXPECT_EQ(State(), S2_Recording);
  EXPECT_EQ(Current()->changes().GetSize(), 0);
  EXPECT_EQ(StoredRows(), 0u);
  // Regression: a change recorded at the shown time was not counted as on
  // the drawing, so the clear left the bridge drawn off.
  EXPECT_EQ(Power(net.b), "1");
  // Recording stood at step 3. The clear goes back to step 1 and drops the steps after it, hence
  // "1  of  1" below.
  EXPECT_EQ(Step(), 1);
  EXPECT_EQ(TextOf("StepNumb"), "1  of  1");
  EXPECT_EQ(TextOf("Time"), "0.000");
  // The first line break is also the last character, so the text is exactly one line.
  EXPECT_EQ(ChangeListText().find('\n'), ChangeListText().size() - 1) << "the header alone";

  // The same in play.
  ASSERT_EQ(Press("CmdRec_OnOff"), host::kOk);
  // The recorder has to be off for this, since recording ignores the calculation, and it must move
  // beyond step 1, where the recorder would not start again.
  ASSERT_EQ(Press("CmdCalc_FwdToEnd"), host::kOk);
  ASSERT_EQ(Press("CmdRec_OnOff"), host::kOk);
  // Bridge b is still selected from the first half of the test, so the toggle falls on it again.
  ASSERT_EQ(RunCommand("CmdBridge_TogPower"), host::kOk);
  ASSERT_EQ(Press("CmdRec_OnOff"), host::kOk);
  ASSERT_EQ(State(), S1_Playable);
  ASSERT_EQ(Current()->changes().GetSize(), 1);
  ASSERT_EQ(Press("CmdRec_ClearChList"), host::kOk);
  EXPECT_EQ(State(), S1_Playable);
  EXPECT_EQ(Current()->changes().GetSize(), 0);
  EXPECT_EQ(Power(net.b), "1") << "the drawing is back as before the change";
  // The steps calculated with the change go too: playing on cannot show a
  // power-off that is no longer recorded.
  EXPECT_EQ(TextOf("StepNumb"), "1  of  1");
  ASSERT_EQ(Press("CmdCalc_FwdToEnd"), host::kOk);
  EXPECT_GT(Steps(), 1);
  // Two commas in a row mark a bridge without power in the list's state lines.
  EXPECT_EQ(TextOf("ActivityList").find(",,"), std::string::npos) << "no bridge goes off";
}

// Regression: a clear while recording took the selected segment's end back
// to its first port but the recorder kept the port it had been moved to, so
// the next change started from there and undoing it left the end on it.
TEST_F(PageStateTest, AChangeRecordedAfterAClearStartsWhereTheClearLeftTheEnd) {
  ToRecording();
  Select(net.ab);
  ASSERT_EQ(host::stencil::Glue(net.ab, false, net.b, 1), host::kOk);
  ASSERT_EQ(Press("CmdRec_ClearChList"), host::kOk);
  // The end went from X8 to X1, and the clear put it back on X8. This move must therefore be
  // recorded as starting at X8; a start at X1 would name a port the drawing had already left.
  ASSERT_EQ(host::stencil::Glue(net.ab, false, net.b, 3), host::kOk);
  const std::string b = net.b->name();
  const std::string text = ChangeListText();
  EXPECT_NE(text.find(b + " X8 "), std::string::npos) << text;
  EXPECT_EQ(text.find(b + " X1 "), std::string::npos) << text;
}

// Regression: a clear deleted the generated power-ons with the recorded
// changes, so on a page with a random seed every bridge stayed starting in
// every calculation until the next Recalc.
TEST_F(PageStateTest, AClearKeepsTheGeneratedPowerOnsOfARandomSeed) {
  // Any seed other than 0 makes the calculation generate power-ons at random times, which are kept
  // as changes beside the recorded ones.
  SetText(page, "RandomSeed", "Rand Seed,  32767 - 0  (0 is no rand)   =   77");
  ToRecording();
  Select(net.ab);
  ASSERT_EQ(host::stencil::Glue(net.ab, false, net.b, 1), host::kOk);
  ASSERT_EQ(Press("CmdRec_ClearChList"), host::kOk);
  // Generated changes are not stored with the page and are not named in the change list text, so
  // both look empty here even though the power-ons are still held.
  EXPECT_EQ(StoredRows(), 0u);
  EXPECT_EQ(ChangeListText().find(net.b->name()), std::string::npos);
  ASSERT_EQ(Press("CmdRec_OnOff"), host::kOk);
  ASSERT_EQ(Press("CmdCalc_FwdToEnd"), host::kOk);
  for (const Ref<MemShape>& bridge : {net.a, net.b, net.c}) {
    // Checked in the last calculated world and on the drawing, because a power-on has to reach
    // both.
    EXPECT_EQ(Scenario()->tail->FindBridgeByShape(bridge)->power, pow_ON) << bridge->name();
    EXPECT_EQ(Power(bridge), "1") << bridge->name();
  }
}

}  // namespace
}  // namespace addon_testing
