// The page controller driven through the toolbar, the commands without a
// button and the drawing's events: what each state does with each event.
#include "tests/addon/addon_fixture.h"

namespace addon_testing {
namespace {

TEST_F(PageStateTest, RecalculatingToTheEndShowsTheLastStepAndMakesThePagePlayable) {
  EXPECT_EQ(State(), S0_NoScenario);
  EXPECT_EQ(Pattern(), kNoScenarioPattern);
  ASSERT_EQ(Press("CmdReCa_ToEnd"), host::kOk);
  ASSERT_NE(Scenario(), nullptr);
  EXPECT_EQ(State(), S1_Playable);
  EXPECT_EQ(Pattern(), kPlayablePattern);
  EXPECT_EQ(Advised(), "111111111");
  EXPECT_GT(Steps(), 3);
  EXPECT_EQ(Step(), Steps());
  EXPECT_EQ(TextOf("StepNumb"), std::to_string(Steps()) + "  of  " + std::to_string(Steps()));
  EXPECT_TRUE(app->messages().empty());
  EXPECT_TRUE(std::filesystem::exists(dir / "Net.txt"));
}

}  // namespace
}  // namespace addon_testing
