#include <gtest/gtest.h>

#include "sim/calculate.h"
#include "sim/scenario.h"
#include "sim/world.h"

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
    for (SimWorld* w = scenario.head->next; w != scenario.head; w = w->next) t.push_back(w->Time());
    return t;
  }
  SimScenario scenario{"calc", nullptr};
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

TEST(CalcNoLiveStep, TheHeadIsNeverAdvanced) {
  SimScenario scenario("none", nullptr);
  CalcInputs in;
  Calculate(scenario, in);
  EXPECT_EQ(scenario.head->Time(), 0);
  EXPECT_EQ(scenario.StepCount(), 0);
}

}  // namespace
