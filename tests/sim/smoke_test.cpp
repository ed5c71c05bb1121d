/*
 * Builds a scenario and expects it to start without steps.
 */
#include <gtest/gtest.h>
#include "sim/scenario.h"
TEST(Smoke, Builds) { SimScenario s("t", nullptr); EXPECT_EQ(s.StepCount(), 0); }
