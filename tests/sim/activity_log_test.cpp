/*
 * Checks how the recorded steps of a scenario become an activity list, and how that list is
 * written out, shown in a window, marked, searched by time and cut. The fixture lays out a small
 * network in the head world, then appends three steps and edits the last two, so the expected
 * lines are known beforehand. Its tests call BuildActivityList first, because the file and window
 * texts are taken from scenario.lines. The remaining tests fill the lines by hand and leave the
 * builder out.
 */
#include <gtest/gtest.h>

#include <new>
#include <sstream>

#include "sim/activity_log.h"
#include "sim/lan.h"
#include "sim/scenario.h"
#include "sim/timer.h"
#include "sim/world.h"
#include "stp/bpdu.h"
#include "stp/bridge.h"
#include "stp/port.h"

namespace {

// Worlds made by hand, so that the expected texts follow from the roles set
// here rather than from the protocol machines.
//
// Bridge 1 ports 1 and 2, bridge 2 ports 1, 2 and 3, bridge 0x1a port 1,
// bridge 4 port 1 (never anything but Disabled, so never shown).
class ActivityLog : public ::testing::Test {
 protected:
  ActivityLog() {
    SimWorld* head = scenario.head;
    for (auto [number, ports] : {std::pair{1, 2}, std::pair{2, 3}, std::pair{0x1a, 1}, std::pair{4, 1}}) {
      auto* b = new StpBridge(head, number, 4, 20000, 2000, 15000);
      for (int p = 1; p <= ports; ++p) b->portSlots[p] = new StpPort(static_cast<std::uint8_t>(p), b, nullptr, false);
    }
    new SimLan(head, 1);
    new SimLan(head, 0x2b);
    // Ports 1.1 and 2.1 share LAN 1, ports 2.3 and 1a.1 share LAN 0x2b; ports 1.2 and 2.2 stay
    // unattached, which the header shows as LAN 0.
    AttachToLan(Port(*head, 1, 1), head->FindLan(1));
    AttachToLan(Port(*head, 2, 1), head->FindLan(1));
    AttachToLan(Port(*head, 2, 3), head->FindLan(0x2b));
    AttachToLan(Port(*head, 0x1a, 1), head->FindLan(0x2b));

    scenario.AppendStep();  // step 1 at 0: everything Disabled
    scenario.AppendStep();  // step 2 at 1500: the roles below
    SimWorld& s2 = *scenario.tail;
    s2.timerService->time = 1500;
    // The two flags choose the second letter of a port's state: f when forwarding, else l when
    // learning, else a dash. Port 2.1, a root port that is only learning, reads Rl, and port 1.2
    // reads D-.
    Set(s2, 1, 1, DesignatedPort, true, true);
    Set(s2, 1, 2, DesignatedPort, false, false);
    Set(s2, 2, 1, RootPort, false, true);
    Set(s2, 2, 2, AlternatePort, false, false);
    Set(s2, 2, 3, DesignatedPort, true, true);
    Set(s2, 0x1a, 1, BackupPort, false, false);
    Bpdu tcn;
    tcn.type = bpdu::kTypeTcn;
    Port(s2, 1, 1)->txLog.Add(StpBpduTs::Of(tcn, 1500, 1));
    Port(s2, 2, 1)->rxLog.Add(StpBpduTs::Of(tcn, 1500, 1));
    scenario.AppendStep();  // step 3 at 12000: bridge 0x1a switched off
    scenario.tail->timerService->time = 12000;
    // The new step keeps the roles of step 2; emptying the logs keeps that step's frames from
    // being listed under step 3 as well.
    scenario.tail->ClearBpduLogs();
    FindBridge(*scenario.tail, 0x1a)->power = pow_OFF;
  }
  static StpBridge* FindBridge(const SimWorld& w, int number) {
    for (StpBridge* b : MembersOf(w.bridges))
      if (b->bridgeNumber == number) return b;
    return nullptr;
  }
  // Does not test for null, so the bridge must be one the constructor built.
  static StpPort* Port(const SimWorld& w, int bridge, int port) { return FindBridge(w, bridge)->portSlots[port]; }
  static void Set(SimWorld& w, int bridge, int port, PortRole role, bool forwarding, bool learning) {
    StpPort* p = Port(w, bridge, port);
    p->selectedRole = role;
    p->forwarding = forwarding;
    p->learning = learning;
  }
  std::string Header(const SimWorld& w) {
    std::ostringstream os;
    WriteColumnHeader(os, w);
    return os.str();
  }
  static std::string Body(const Bpdu& b) {
    std::ostringstream os;
    FormatBpdu(os, b);
    return os.str();
  }

  std::ostringstream out;
  SimScenario scenario{"log"};
};

// Bridge and LAN numbers are in hex. A port takes three columns and a bridge two more, so bridge 2
// with three ports spans 11 and its number stands over its middle port.
TEST_F(ActivityLog, HeaderCentresEachBridgeOverItsShownPorts) {
  BuildActivityList(scenario, true, true, nullptr);
  EXPECT_EQ(Header(*scenario.head),
            "     Bridge Id     1         2      1a  \n"
            "       Port Id   1  2    1  2  3    1  \n"
            "        Lan No   1  0    1  0 2b   2b  \n");
}

TEST_F(ActivityLog, StateAndBpduLinesFollowEachStep) {
  std::string tcn;
  {
    Bpdu b;
    b.type = bpdu::kTypeTcn;
    tcn = Body(b);
  }
  // A time for which the callback writes nothing gives no change line; at 12000 its text comes
  // after the step's state line.
  BuildActivityList(scenario, true, true, [](std::int32_t t, std::ostream& os) {
    if (t == 12000) os << "change at 12";
  });
  std::vector<std::tuple<int, int, int, std::string>> got;
  for (const CDisplayLine& l : scenario.lines) got.emplace_back(l.kind, l.step, l.time, l.text);
  using L = std::tuple<int, int, int, std::string>;
  EXPECT_EQ(got, (std::vector<L>{
                     L{CDisplayLine::StateLine, 1, 0, ".. ..   .. .. ..   ..   "},
                     L{CDisplayLine::StateLine, 2, 1500, "Df D-   Rl A- Df   B-   "},
                     L{CDisplayLine::BpduLine, 2, 1500, "  1.01> 1  " + tcn},
                     L{CDisplayLine::BpduLine, 2, 1500, "  2.01< 1  " + tcn},
                     L{CDisplayLine::StateLine, 3, 12000, "Df D-   Rl A- Df   ,,   "},
                     L{CDisplayLine::ChangeLine, 3, 12000, "change at 12"},
                 }));
}

TEST_F(ActivityLog, ListingSettingsOffGiveOneLinePerStep) {
  // With both settings on there would be five lines, since the two frames of step 2 add one each.
  BuildActivityList(scenario, false, false, nullptr);
  EXPECT_EQ(scenario.lines.size(), 3u);
}

TEST_F(ActivityLog, FailedListingPassesTheFailureOn) {
  EXPECT_THROW(BuildActivityList(scenario, true, true,
                                 [](std::int32_t, std::ostream&) { throw std::bad_alloc(); }),
               std::bad_alloc);
}

TEST_F(ActivityLog, ResultsFileFormMarksNothingAndCutsNothing) {
  BuildActivityList(scenario, false, false, nullptr);
  // Without frame lines index 2 is step 3, the last line. Its 200 extra characters must all reach
  // the file, unlike in the window, which cuts at its width.
  scenario.lines[2].text += std::string(200, 'x');
  WriteActivityList(scenario, out);
  EXPECT_EQ(out.str(), Header(*scenario.head) + "\n" +
                           "    0.000   1   .. ..   .. .. ..   ..   \n"
                           "    1.500   2   Df D-   Rl A- Df   B-   \n"
                           "   12.000   3   Df D-   Rl A- Df   ,,   " + std::string(200, 'x') + "\n"
                           "\n");
}

TEST_F(ActivityLog, WindowMarksTheShownStepAndCutsTheWidth) {
  BuildActivityList(scenario, true, true, nullptr);
  scenario.GotoStep(2);
  // At 30 characters a row ends after port 2.2: 16 columns before the states, 8 for bridge 1 and 6
  // for two ports of bridge 2. The # stands before the frame lines of step 2 too.
  std::string text = ActivityWindowText(scenario, 40, 30);
  EXPECT_EQ(text,
            "     Bridge Id     1         2\n"
            "       Port Id   1  2    1  2 \n"
            "        Lan No   1  0    1  0 \n"
            "\n"
            "    0.000   1   .. ..   .. .. \n"
            "#   1.500   2   Df D-   Rl A- \n"
            "#                1.01> 1  0tcn\n"
            "#                2.01< 1  0tcn\n"
            "   12.000   3   Df D-   Rl A- \n");
  for (const CDisplayLine& l : scenario.lines) EXPECT_FALSE(l.marked);
}

TEST(ActivityLines, MarkStepMarksExactlyThatStepsLinesAndUnmarkAllClearsThem) {
  CDisplayLineArray lines;
  for (std::int32_t step : {1, 2, 2, 2, 3, 5}) {
    CDisplayLine l;
    l.step = step;
    lines.Add(l);
  }
  // Step 2 holds indices 1 to 3, hence last 3 and count 3. Step 4 falls in a gap and step 9 lies
  // past the end, so both mark nothing and LastMarked gives -1.
  const struct {
    std::int32_t step;
    long lastMarked;
    int count;
  } rows[] = {{1, 0, 1}, {2, 3, 3}, {5, 5, 1}, {4, -1, 0}, {9, -1, 0}};
  for (const auto& row : rows) {
    lines.MarkStep(row.step);
    int count = 0;
    for (const CDisplayLine& l : lines) {
      EXPECT_EQ(l.marked, l.step == row.step) << "step " << row.step;
      count += l.marked ? 1 : 0;
    }
    EXPECT_EQ(count, row.count) << "step " << row.step;
    EXPECT_EQ(lines.LastMarked(), row.lastMarked) << "step " << row.step;
    lines.UnmarkAll();
    for (const CDisplayLine& l : lines) EXPECT_FALSE(l.marked);
    EXPECT_EQ(lines.LastMarked(), -1);
  }
}

TEST(ActivityWindow, EndsAtTheLastLineOfTheShownStep) {
  // 40 lines high, the shown step's lines ending at index 100: lines 64 to 100.
  SimScenario scenario("w");
  for (int i = 0; i < 150; ++i) {
    scenario.AppendStep();
    scenario.tail->timerService->time = i;
  }
  for (SimWorld* w : MembersOf(scenario.head)) {
    CDisplayLine l;
    l.opensStep = true;
    l.step = w->step;
    l.time = w->Time();
    l.text = std::to_string(w->step - 1);  // the index of the line
    scenario.lines.Add(l);
  }
  scenario.GotoStep(101);
  std::istringstream in(ActivityWindowText(scenario, 40, 96));
  std::vector<std::string> rows;
  for (std::string row; std::getline(in, row);) rows.push_back(row);
  ASSERT_EQ(rows.size(), 4u + 37u);
  // The line's own text starts at column 16, after the mark, the time and the step number. Four
  // rows of header and blank line come before it.
  EXPECT_EQ(rows[4].substr(16), "64");
  EXPECT_EQ(rows.back().substr(16), "100");
  EXPECT_EQ(rows.back()[0], '#');

  scenario.GotoStep(3);  // early steps: the window starts at line 0
  std::istringstream early(ActivityWindowText(scenario, 40, 96));
  std::vector<std::string> earlyRows;
  for (std::string row; std::getline(early, row);) earlyRows.push_back(row);
  // Ending at index 2 would leave only three lines; the window is filled with the later ones
  // instead, up to index 36.
  ASSERT_EQ(earlyRows.size(), 4u + 37u);
  EXPECT_EQ(earlyRows[4].substr(16), "0");
}

TEST(StepNearTimeTest, PicksTheNearerStepAndTheLaterOnATie) {
  CDisplayLineArray lines;
  EXPECT_EQ(lines.StepNearTime(5), kLastStep);
  for (auto [step, time] : {std::pair{1, 0}, std::pair{2, 100}, std::pair{2, 100}, std::pair{3, 300}}) {
    CDisplayLine l;
    l.step = step;
    l.time = time;
    lines.Add(l);
  }
  struct Case {
    std::int32_t t, step;
  };
  // 50 lies midway between 0 and 100 and 200 midway between 100 and 300, so both go to the later
  // step, while 199 still goes to step 2. A time past the last line gives kLastStep, one before
  // the first gives step 1.
  for (Case c : {Case{0, 1}, Case{100, 2}, Case{300, 3}, Case{40, 1}, Case{50, 2}, Case{60, 2}, Case{199, 2},
                 Case{200, 3}, Case{301, kLastStep}, Case{-5, 1}}) {
    EXPECT_EQ(lines.StepNearTime(c.t), c.step) << c.t;
  }
}

TEST(CutLines, RemovesEverythingFromTheFirstLaterLine) {
  CDisplayLineArray lines;
  for (int t : {0, 10, 20, 5, 30}) {
    CDisplayLine l;
    l.time = t;
    lines.Add(l);
  }
  // The first line later than 15 is the 20 at index 2. The 5 behind it goes too, although it is
  // earlier: the cut is by position.
  lines.CutLinesAfterTime(15);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1].time, 10);
}

}  // namespace
