#include "drawing/random.h"

#include <gtest/gtest.h>

namespace drawing {
namespace {

// The classic C library rand() sequences, known from outside this code.
TEST(RandomTest, DrawsFollowTheLinearCongruentialSequence) {
  SeedRandom(1);
  for (int expected : {41, 18467, 6334, 26500, 19169}) EXPECT_EQ(DrawRandom(), expected);
  SeedRandom(0);
  for (int expected : {38, 7719, 21238, 2437}) EXPECT_EQ(DrawRandom(), expected);
}

TEST(RandomTest, ReseedingRepeatsTheSequenceAndDrawsStayInRange) {
  SeedRandom(32767);
  int first[50];
  for (int& d : first) {
    d = DrawRandom();
    EXPECT_GE(d, 0);
    EXPECT_LE(d, 32767);
  }
  SeedRandom(32767);
  for (int d : first) EXPECT_EQ(DrawRandom(), d);
}

}  // namespace
}  // namespace drawing
