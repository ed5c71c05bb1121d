// A run to stability with recorded changes still ahead: a change recorded
// at 30 s once never played in a run that settled at 4 s.
#include <gtest/gtest.h>

#include <vector>

#include "sim/calculate.h"
#include "sim/scenario.h"
#include "sim/world.h"

namespace {

struct Case {
  const char* what;
  std::int32_t changeMs;
  std::int32_t backstopSecs;
  CalcOutcome outcome;
  std::vector<std::int32_t> hookTimes;
  std::vector<std::int32_t> stepTimes;
};

class CalcWithChangesAhead : public ::testing::TestWithParam<Case> {};

TEST_P(CalcWithChangesAhead, SettlesOnlyAfterTheLastChangeHasPlayed) {
  const Case& c = GetParam();
  // A world without bridges is stable from the start.
  SimScenario scenario("changes");
  scenario.AppendStep();
  scenario.GotoStep(1);
  std::vector<std::int32_t> hookTimes;
  CalcInputs in;
  in.stabilitySecs = 3;
  in.backstopSecs = c.backstopSecs;
  in.hasChangeAt = [&](std::int32_t t) { return t == c.changeMs; };
  in.hasChangeAhead = [&](std::int32_t t) { return t <= c.changeMs; };
  in.changeHook = [&](SimScenario& s) {
    hookTimes.push_back(s.tail->Time());
    s.currentWorld = s.tail;
  };
  const CalcResult result = Calculate(scenario, in);
  EXPECT_EQ(result.outcome, c.outcome);
  EXPECT_EQ(hookTimes, c.hookTimes);
  std::vector<std::int32_t> times;
  for (SimWorld* w : scenario.Steps()) times.push_back(w->Time());
  EXPECT_EQ(times, c.stepTimes);
}

INSTANTIATE_TEST_SUITE_P(
    Calc, CalcWithChangesAhead,
    ::testing::Values(
        // The change alters nothing, yet its step is kept and the stability
        // wait starts again from it.
        Case{"ChangeLongAfterSettling", 30000, 99, CalcOutcome::Settled, {30000}, {0, 30000}},
        Case{"ChangeBeyondTheBackstop", 60000, 50, CalcOutcome::AtBackstop, {}, {0, 50001}}),
    [](const ::testing::TestParamInfo<Case>& param) { return std::string(param.param.what); });

}  // namespace
