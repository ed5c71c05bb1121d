#include "host/formula.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace host {
namespace {

struct InchesCase {
  const char* formula;
  double inches;
  friend void PrintTo(const InchesCase& c, std::ostream* os) { *os << '"' << c.formula << '"'; }
};

class FormulaToInchesTest : public ::testing::TestWithParam<InchesCase> {};

TEST_P(FormulaToInchesTest, Converts) {
  double v = -1;
  ASSERT_EQ(FormulaToInches(GetParam().formula, v), kOk) << GetParam().formula;
  EXPECT_NEAR(v, GetParam().inches, 1e-9) << GetParam().formula;
}

INSTANTIATE_TEST_SUITE_P(Units, FormulaToInchesTest,
                         ::testing::Values(InchesCase{"5", 5}, InchesCase{"  0.5  ", 0.5},
                                           InchesCase{"2.5 in", 2.5}, InchesCase{"2.5in", 2.5},
                                           InchesCase{"1 ft", 12}, InchesCase{"25.4 mm", 1},
                                           InchesCase{"2.54 cm", 1}, InchesCase{"72 pt", 1},
                                           InchesCase{"0.72pt", 0.01}, InchesCase{"-1.5 IN", -1.5},
                                           InchesCase{"=3 in", 3}, InchesCase{"+4", 4}));

TEST(FormulaToInches, RefusesWhatIsNoLength) {
  for (const char* bad : {"", "abc", "3 furlongs", "\"3\"", "3 in 4", "in", "1e999", "1e308 ft",
                          "1000000001", "-1e11 mm"}) {
    double v = 7;
    EXPECT_EQ(FormulaToInches(bad, v), kBadFormula) << bad;
    EXPECT_EQ(v, 7) << "the result is left alone on failure: " << bad;
  }
}

TEST(InchesFormula, WritesShortReadableNumbers) {
  EXPECT_EQ(InchesFormula(2.5), "2.5 in");
  EXPECT_EQ(InchesFormula(0.1 + 0.2), "0.3 in");
  EXPECT_EQ(InchesFormula(-0.0000001), "0 in");
  double back = 0;
  ASSERT_EQ(FormulaToInches(InchesFormula(1.0 / 3), back), kOk);
  EXPECT_NEAR(back, 1.0 / 3, 1e-6);
}

TEST(InchesFormula, AnyLengthWrittenReadsBack) {
  for (double v : {1e300, -1e300, std::numeric_limits<double>::infinity(), std::nan("")}) {
    double back = 0;
    EXPECT_EQ(FormulaToInches(InchesFormula(v), back), kOk) << InchesFormula(v);
    EXPECT_LE(std::fabs(back), kLengthLimit);
  }
}

TEST(StringFormula, QuotesAndUnquotesWithDoubledQuotes) {
  EXPECT_EQ(QuoteString("Toggle 'forceVersion', Two/Zero"), "\"Toggle 'forceVersion', Two/Zero\"");
  EXPECT_EQ(QuoteString("say \"hi\""), "\"say \"\"hi\"\"\"");
  std::string text;
  ASSERT_TRUE(UnquoteString("\"say \"\"hi\"\"\"", text));
  EXPECT_EQ(text, "say \"hi\"");
  EXPECT_FALSE(UnquoteString("3 in", text));
  EXPECT_FALSE(UnquoteString("\"a\" & \"b\"", text));
}

}  // namespace
}  // namespace host
