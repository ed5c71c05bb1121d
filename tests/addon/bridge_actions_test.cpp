// The bridge's shortcut menu rows, run by the host as a user picks them, and
// the power and version they toggle in the body's line cells.
#include "addon/bridge_actions.h"

#include "stp/bridge.h"
#include "tests/addon/recorder_fixture.h"

namespace recordertest {
namespace {

// Works on bridgeB, whose body shape holds the power in LinePattern and the version in LineColor.
// Recording is on unless a test clears it.
class BridgeActionsTest : public RecorderTest {
 public:
  void SetUp() override {
    // Must run first, since the lines below use the bridge and the controller it sets up.
    RecorderTest::SetUp();
    body = host::stencil::BodyOf(bridgeB);
    controller->InstallBridgeActions(bridgeB);
  }
  // The user picks the menu row on the selected bridge.
  void Pick(int row) {
    // The toggles act on the window's selected bridge, not on the shape whose row was run, so
    // without this a pick would change nothing.
    Select(bridgeB);
    ASSERT_EQ(app->RunShapeAction(bridgeB, row), host::kOk);
  }
  // Reads the formulas of the action rows, row by row. A shape without the section gives an empty
  // list, the same as a section without rows.
  std::vector<std::vector<std::string>> ActionRows(const Ref<MemShape>& shape) const {
    std::vector<std::vector<std::string>> rows;
    auto it = shape->sections().find(host::kSectionActions);
    if (it == shape->sections().end()) return rows;
    for (const auto& row : it->second) {
      std::vector<std::string> cells;
      for (const auto& cell : row.cells) cells.push_back(cell->formula());
      rows.push_back(cells);
    }
    return rows;
  }
  Ref<MemShape> body;
};

TEST_F(BridgeActionsTest, EveryBridgeCarriesExactlyTheTwoRows) {
  // Receives the index of each added row; the test does not use it. The three rows must be gone
  // after the install, which therefore replaces the section's rows instead of appending to them.
  int row = 0;
  ASSERT_EQ(bridgeA->AddRow(host::kSectionActions, host::kRowLast, 0, row), host::kOk);  // the user's own
  ASSERT_EQ(bridgeA->AddRow(host::kSectionActions, host::kRowLast, 0, row), host::kOk);
  ASSERT_EQ(bridgeA->AddRow(host::kSectionActions, host::kRowLast, 0, row), host::kOk);
  // bridgeB already has its rows from SetUp, so this second install also shows that repeating it
  // makes no duplicates.
  controller->InstallAllBridgeActions();
  const std::vector<std::vector<std::string>> expected = {
      {"\"Toggle Power, On/Off\"", "\"Toggle the Bridge's Power, On/Off\"", "",
       "RUNADDONWARGS( \"RSTP Simulator\",\"CmdBridge_TogPower\")"},
      {"\"Toggle 'forceVersion', Two/Zero\"", "\"Toggle the Bridge's use of RAPID (Spanning Tree Protocol)\"", "",
       "RUNADDONWARGS( \"RSTP Simulator\",\"CmdBridge_StpRstp\")"},
  };
  EXPECT_EQ(ActionRows(bridgeA), expected);
  EXPECT_EQ(ActionRows(bridgeB), expected);
  EXPECT_TRUE(ActionRows(seg).empty()) << "only bridges get the rows";
}

// The LinePattern text before the first pick, after it and after a second pick.
struct PowerCase {
  const char* before;
  const char* afterOne;
  const char* afterTwo;
};

class PowerToggleTest : public BridgeActionsTest, public ::testing::WithParamInterface<PowerCase> {};

TEST_P(PowerToggleTest, OutsideRecordingOffComesOnAndAnythingElseGoesOff) {
  // Outside recording a toggle writes the cell and adds nothing to the change list, as the last
  // check confirms.
  recording = false;
  ASSERT_EQ(body->Set("LinePattern", GetParam().before), host::kOk);
  Pick(0);
  EXPECT_EQ(body->Formula("LinePattern"), GetParam().afterOne);
  Pick(0);
  EXPECT_EQ(body->Formula("LinePattern"), GetParam().afterTwo);
  EXPECT_EQ(controller->changes().GetSize(), 0);
}

// "3" is off and "1" is on; "2" and "0" count as not off and go to "3". The cell is compared as
// text, so "=3" is not taken for off either and is rewritten as plain "3".
INSTANTIATE_TEST_SUITE_P(Patterns, PowerToggleTest,
                         ::testing::Values(PowerCase{"1", "3", "1"}, PowerCase{"2", "3", "1"},
                                           PowerCase{"3", "1", "3"}, PowerCase{"0", "3", "1"},
                                           PowerCase{"=3", "3", "1"}));

TEST_F(BridgeActionsTest, VersionToggleWritesRstpForAnythingButRstp) {
  // "0" stands for RSTP here. The other texts all become "0", including the empty one and "=3".
  for (const char* before : {"4", "=3", "", "1"}) {
    ASSERT_EQ(body->Set("LineColor", before), host::kOk);
    Pick(1);
    EXPECT_EQ(body->Formula("LineColor"), "0") << before;
  }
  // The loop left the cell at "0", so this pick starts from RSTP and must give "4".
  Pick(1);
  EXPECT_EQ(body->Formula("LineColor"), "4");
}

TEST_F(BridgeActionsTest, RecordedToggleAtTheSameTimeKeepsItsOrderAndIsStored) {
  // Both picks fall at 2000 ms, so the time cannot order them; they must stay in the order picked,
  // on to off and then off to on.
  At(2000);
  Pick(0);
  EXPECT_EQ(body->Formula("LinePattern"), "3");
  Pick(0);
  EXPECT_EQ(body->Formula("LinePattern"), "1");
  ASSERT_EQ(controller->changes().GetSize(), 2);
  // The cast is unchecked and relies on the entry being a power change, which holds because only
  // power was toggled.
  auto* first = static_cast<CPowChg*>(controller->changes().GetAt(0));
  EXPECT_EQ(first->m_fromState, pow_ON);
  EXPECT_EQ(first->m_toState, pow_OFF);
  EXPECT_TRUE(first->m_bridgeShape == Ref<host::Shape>(bridgeB));
  EXPECT_EQ(first->m_label, "Bridge.2  ");
  // Rows are stored under the body's unique id, although the change object refers to the bridge
  // shape. The last two numbers are the old and new power, so "1 3" is on to off.
  const std::string id = body->unique_id();
  EXPECT_EQ(StoredRows(), (std::vector<std::string>{"\"2 1 2000 " + id + " 1 3\"", "\"2 1 2000 " + id + " 3 1\""}));
  EXPECT_EQ(changeListShape->text(), std::string(kChangeListHeader) +
                                         "  2.000  Bridge.2                 pow_ON          pow_OFF\n"
                                         "  2.000  Bridge.2                 pow_OFF         pow_ON");
  EXPECT_FALSE(dropped);
}

TEST_F(BridgeActionsTest, RecordedToggleOfAStartingBridgeSwitchesItOffAndLeavesRecording) {
  // "2" is the starting state. The bridge still goes to "3", but the toggle is not recorded:
  // recording is dropped and both the list and the stored rows stay empty.
  ASSERT_EQ(body->Set("LinePattern", "2"), host::kOk);
  Pick(0);
  EXPECT_EQ(body->Formula("LinePattern"), "3");
  EXPECT_TRUE(dropped);
  EXPECT_EQ(controller->changes().GetSize(), 0);
  EXPECT_TRUE(StoredRows().empty());
}

TEST_F(BridgeActionsTest, ABridgeWithoutABodyReadsOnAndIsNeverWritten) {
  // The body is found by name, so renaming it hides it from the add-on, while the test's own
  // reference still reads its cells. Power then falls back to on.
  ASSERT_EQ(body->Rename("Body"), host::kOk);
  EXPECT_EQ(CZelPage::ReadPower(bridgeB), pow_ON);
  Pick(0);  // recording: nothing to replay, nothing recorded
  recording = false;
  Pick(0);
  Pick(1);
  EXPECT_EQ(body->Formula("LinePattern"), "1") << "as the stencil made it";
  EXPECT_EQ(body->Formula("LineColor"), "0");
  EXPECT_EQ(controller->changes().GetSize(), 0);
  EXPECT_TRUE(StoredRows().empty());
}

TEST_F(BridgeActionsTest, TogglesWithoutASingleSelectedBridgeDoNothing) {
  recording = false;
  ASSERT_EQ(window->Select({bridgeA, bridgeB}), host::kOk);
  // Runs the rows directly because Pick would first select bridgeB alone and undo the double
  // selection.
  ASSERT_EQ(app->RunShapeAction(bridgeB, 0), host::kOk);
  ASSERT_EQ(app->RunShapeAction(bridgeB, 1), host::kOk);
  EXPECT_EQ(body->Formula("LinePattern"), "1");
  EXPECT_EQ(body->Formula("LineColor"), "0");
}

}  // namespace
}  // namespace recordertest
