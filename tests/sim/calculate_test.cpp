#include <gtest/gtest.h>

#include <sstream>

#include "sim/calculate.h"
#include "sim/scenario.h"
#include "sim/lan.h"
#include "sim/timer.h"
#include "sim/world.h"
#include "stp/bridge.h"
#include "stp/port.h"
#include "stp/bpdu_listener.h"

#include <set>

namespace {

// A scenario as a rebuild leaves it: step 1 live and current at time 0.
class Calc : public ::testing::Test {
 protected:
  Calc() {
    scenario.AppendStep();
    scenario.GotoStep(1);
  }
  std::vector<std::int32_t> Times() const {
    std::vector<std::int32_t> t;
    for (SimWorld* w : MembersOf(scenario.head)) t.push_back(w->Time());
    return t;
  }
  SimScenario scenario{"calc"};
  CalcInputs in;
};

TEST(ChangeMaskTest, ListingSettingsAddTheirBits) {
  EXPECT_EQ(ChangeMask(false, false), 3);
  EXPECT_EQ(ChangeMask(true, false), 7);
  EXPECT_EQ(ChangeMask(false, true), 11);
  EXPECT_EQ(ChangeMask(true, true), 15);
}

TEST_F(Calc, ToStepOneRightAfterARebuildRecordsNothing) {
  in.mode = ToStep;
  in.targetStep = 1;
  Calculate(scenario, in);
  EXPECT_EQ(scenario.StepCount(), 1);
  EXPECT_EQ(scenario.currentWorld, scenario.tail);
  EXPECT_EQ(scenario.tail->Time(), 0);
  EXPECT_EQ(scenario.drawingWorld, scenario.currentWorld);
}

TEST_F(Calc, QuietNetworkStopsAfterTheStabilitySecondsKeepingTenMilliseconds) {
  in.stabilitySecs = 3;
  Calculate(scenario, in);
  // Step 1 was recorded at 0; the live copy ran to 3001 ms and was cut.
  EXPECT_EQ(Times(), std::vector<std::int32_t>{0});
  EXPECT_EQ(scenario.currentWorld, scenario.tail);
}

TEST_F(Calc, LargeBackstopDoesNotWrapIntoAnImmediateStop) {
  // Twice two million seconds in milliseconds does not fit 32 bits; wrapped,
  // the backstop ended the run after its first millisecond.
  in.stabilitySecs = 3;
  in.backstopSecs = 2000000;
  Calculate(scenario, in);
  EXPECT_EQ(Times(), std::vector<std::int32_t>{0}) << "stopped by stability and cut, not by the backstop";
}

TEST_F(Calc, ToTimeStopsAtTheTargetWithoutBackstop) {
  in.mode = ToTime;
  in.targetTimeMs = 250000;  // beyond both backstops
  in.backstopSecs = 50;
  Calculate(scenario, in);
  EXPECT_EQ(Times(), (std::vector<std::int32_t>{0, 250000}));
}

TEST_F(Calc, ToStepNeverReachedStopsAtTwiceTheBackstop) {
  in.mode = ToStep;
  in.targetStep = 5;
  in.backstopSecs = 50;
  Calculate(scenario, in);
  EXPECT_EQ(scenario.tail->Time(), 100001);
  EXPECT_EQ(scenario.StepCount(), 2);
}

TEST_F(Calc, ChangeTimeRecordsTheStateBeforeTheChangeAndRunsTheHook) {
  std::vector<std::int32_t> hookTimes;
  in.mode = ToTime;
  in.targetTimeMs = 6000;
  in.hasChangeAt = [](std::int32_t t) { return t == 5000; };
  in.changeHook = [&](SimScenario& s) {
    hookTimes.push_back(s.tail->Time());
    s.currentWorld = s.tail;
  };
  Calculate(scenario, in);
  EXPECT_EQ(hookTimes, std::vector<std::int32_t>{5000});
  EXPECT_EQ(Times(), (std::vector<std::int32_t>{0, 5000, 6000}));
}

TEST_F(Calc, ResumesFromTheCurrentWorldDroppingLaterSteps) {
  in.mode = ToTime;
  in.targetTimeMs = 1000;
  in.hasChangeAt = [](std::int32_t t) { return t == 500; };
  Calculate(scenario, in);
  ASSERT_EQ(Times(), (std::vector<std::int32_t>{0, 500, 1000}));
  scenario.GotoStep(2);
  in.targetTimeMs = 800;
  in.hasChangeAt = nullptr;
  Calculate(scenario, in);
  EXPECT_EQ(Times(), (std::vector<std::int32_t>{0, 800}));
}

TEST_F(Calc, NetworkThatNeverSettlesStopsAtTheBackstopKeepingEveryStep) {
  // A bridge whose power flips every second keeps moving the stability
  // reference, so only the backstop ends the run.
  auto* bridge = new StpBridge(scenario.tail, 7, 4, 20000, 2000, 15000);
  in.backstopSecs = 50;
  in.hasChangeAt = [](std::int32_t t) { return t > 0 && t % 1000 == 0; };
  in.changeHook = [](SimScenario& s) {
    StpBridge* b = s.tail->FindBridge(7);
    b->power = b->power == pow_ON ? pow_OFF : pow_ON;
  };
  (void)bridge;
  Calculate(scenario, in);
  EXPECT_EQ(scenario.tail->Time(), 50001);
  // Step 1, then per change the step before it and the step after it.
  EXPECT_EQ(scenario.StepCount(), 1 + 2 * 50);
}

// Two bridges on one point-to-point LAN, as a rebuild leaves them.
class CalcTwoBridges : public ::testing::Test {
 protected:
  CalcTwoBridges() {
    SimWorld* head = scenario.head;
    auto* lan = new SimLan(head, 1);
    for (int n : {1, 2}) {
      auto* b = new StpBridge(head, n, 4, 20000, 2000, 15000);
      b->portSlots[1] = new StpPort(1, b, nullptr, false);
      AttachToLan(b->portSlots[1], lan);
    }
    SetPortsFromLans(head);
    head->StartBridges();
    scenario.AppendStep();
    scenario.GotoStep(1);
  }
  static bool Transmitted(const SimWorld& w) {
    for (StpBridge* b : MembersOf(w.bridges))
      for (StpPort* p : MembersOf(b->ports))
        if (!p->txLog.IsEmpty()) return true;
    return false;
  }
  std::ostringstream trace;
  SimScenario scenario{"two"};
  ScopedBpduTrace tracing{scenario, trace};
};

TEST_F(CalcTwoBridges, ListingTransmittedBpdusRecordsEveryMillisecondWithATransmission) {
  // The times at which some port transmitted, from a copy run by hand.
  std::set<std::int32_t> txTimes;
  SimWorld* copy = scenario.tail->Clone();
  copy->scenario = &scenario;
  for (int ms = 0; ms < 8000; ++ms) {
    AdvanceOneMs(*copy);
    if (Transmitted(*copy)) txTimes.insert(copy->Time());
  }
  delete copy;
  ASSERT_FALSE(txTimes.empty());

  CalcInputs in;
  in.mode = ToTime;
  in.targetTimeMs = 8000;
  in.listTxBpdus = true;
  Calculate(scenario, in);
  std::set<std::int32_t> recorded;
  DiffMarks previous;
  for (SimWorld* w : scenario.Steps()) {
    if (w == scenario.tail) break;
    if (w->step > 1) {
      EXPECT_TRUE(w->Differs(previous, ChangeMask(true, false))) << "step " << w->step;
    }
    recorded.insert(w->Time());
    w->TakeMarks(previous);
  }
  for (std::int32_t t : txTimes) EXPECT_TRUE(recorded.count(t)) << "transmission at " << t << " not recorded";
}

TEST_F(CalcTwoBridges, WithoutListingOnlyRoleStateAndPowerChangesAreRecorded) {
  CalcInputs in;
  in.mode = ToStability;
  in.stabilitySecs = 3;
  Calculate(scenario, in);
  DiffMarks previous;
  for (SimWorld* w : scenario.Steps()) {
    if (w->step > 1 && w != scenario.tail) {
      EXPECT_TRUE(w->Differs(previous, 3)) << "step " << w->step;
    }
    w->TakeMarks(previous);
  }
  // Cut 10 ms after the last change, long before the stability seconds ran out.
  EXPECT_LT(scenario.tail->Time(), 3000);
}

TEST(CalcNoLiveStep, TheHeadIsNeverAdvanced) {
  SimScenario scenario("none");
  scenario.drawingWorld = nullptr;
  CalcInputs in;
  Calculate(scenario, in);
  EXPECT_EQ(scenario.head->Time(), 0);
  EXPECT_EQ(scenario.StepCount(), 0);
  EXPECT_EQ(scenario.drawingWorld, scenario.currentWorld) << "every stop brings the drawing world along";
}

}  // namespace
