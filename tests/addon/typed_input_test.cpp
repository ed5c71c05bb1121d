// The step and time a user types into the StepNumb and Time objects.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "addon/page.h"

namespace {

constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

TEST(TypedStep, ReadsTheLeadingNumberOfTheShownText) {
  const struct {
    const char* text;
    std::int32_t step;
  } cases[] = {
      {"3  of  17", 3}, {"12", 12}, {"  7", 7}, {"-2", -2}, {"+4 of 9", 4}, {"", 0},
      {"of 17", 0},     {"x3", 0},  {"007", 7}, {"2147483647", kMax},
      // Too large for the step's type: saturates instead of wrapping.
      {"2147483648", kMax}, {"99999999999999999999 of 3", kMax}, {"-99999999999", kMin},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseTypedStep(c.text), c.step) << '"' << c.text << '"';
}

TEST(TypedTime, ReadsSecondsWithUpToThreeDecimalsAsMilliseconds) {
  const struct {
    const char* text;
    std::int32_t ms;
  } cases[] = {
      {"12.5", 12500},   {"12.05", 12050}, {"12.005", 12005}, {"12", 12000}, {"12.", 12000},
      {"0.000", 0},      {"2.500", 2500},  {"12,5", 12500},   {"", 0},       {".25", 250},
      {"3.1 s", 3100},   {"7 of 9", 7000},
      // Digits past the third decimal are below a millisecond: "12.1234" used
      // to read as 13234 ms.
      {"12.1234", 12123}, {"12.99999", 12999},
      // Too large for a time: saturates instead of wrapping.
      {"2147483.647", kMax}, {"2147484", kMax}, {"99999999999999.5", kMax},
      // A sign covers the whole time, fraction included.
      {"-1.5", -1500},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseTypedTime(c.text), c.ms) << '"' << c.text << '"';
}

}  // namespace
