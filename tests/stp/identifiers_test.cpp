/*
 * Pins the exact text, ordering and time arithmetic of bridge identifiers, port identifiers,
 * priority vectors and timer values. Small helpers turn a value into a string through a fresh
 * stream, so the text checks compare whole strings, padding included. The two parameterized suites
 * feed tables of cases to one test body each, and the plain tests cover special vectors and
 * conversions. No state passes between tests.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "stp/identifiers.h"

namespace {

// Copies the raw bytes with no trimming, so the leading blanks are part of what is compared.
std::string UniqueText(std::int32_t n) {
  BridgeUnique u = BridgeUnique::OfBridge(n);
  return std::string(u.bytes.begin(), u.bytes.end());
}

template <class T>
std::string Text(const T& value) {
  std::ostringstream os;
  os << value;
  return os.str();
}

std::string ShortText(std::int32_t n) {
  std::ostringstream os;
  WriteShortBridge(os, BridgeUnique::OfBridge(n));
  return os.str();
}

struct BridgeTextCase {
  std::int32_t number;
  const char* unique;
  const char* shortText;
};

class BridgeTextTest : public ::testing::TestWithParam<BridgeTextCase> {};

TEST_P(BridgeTextTest, UniquePartAndShortText) {
  const BridgeTextCase& c = GetParam();
  EXPECT_EQ(UniqueText(c.number), c.unique);
  EXPECT_EQ(ShortText(c.number), c.shortText);
}

// The number appears as three lowercase hex digits after three blanks: 26 is 0x1A, hence "01a".
// The short text blanks leading zeros but keeps the last digit, so 0 still shows as "  0", and the
// final zero of 0x1A0 stays.
INSTANTIATE_TEST_SUITE_P(Numbers, BridgeTextTest,
                         ::testing::Values(BridgeTextCase{1, "   001", "  1"}, BridgeTextCase{26, "   01a", " 1a"},
                                           BridgeTextCase{0x1A0, "   1a0", "1a0"},
                                           BridgeTextCase{0x00A, "   00a", "  a"},
                                           BridgeTextCase{0x100, "   100", "100"},
                                           BridgeTextCase{0, "   000", "  0"},
                                           // Only the low twelve bits count.
                                           BridgeTextCase{0x1001, "   001", "  1"}));

TEST(Identifiers, TextForms) {
  EXPECT_EQ(Text(BridgeId(0x8000, BridgeUnique::OfBridge(1))), "8000.  1");
  EXPECT_EQ(Text(PortId(0x80, 1)), "80.01");
  EXPECT_EQ(Text(PortId(0x0A, 0x1F)), "0a.1f");

  StpPriVect v = MakeBridgeVector(1);
  v.rootPathCost = 19;
  v.designatedBridgeId = BridgeId(0x8000, BridgeUnique::OfBridge(2));
  v.designatedPortId = PortId(0x80, 3);
  // The cost is right-aligned in four columns with no separator before it, so 19 brings its own
  // two blanks. The bridge port is not printed.
  EXPECT_EQ(Text(v), "8000.  1  19  8000.  2  80.03");
  // A wide cost widens its field rather than being cut.
  v.rootPathCost = 12345;
  // Five digits use up the padding, so the cost runs straight on from the root's "  1".
  EXPECT_EQ(Text(v), "8000.  112345  8000.  2  80.03");

  StpTimes t{0, MsToTime(20000), MsToTime(2000), MsToTime(15000)};
  EXPECT_EQ(Text(t), " 0  20  2  15");
}

// Blank-padded fields must set their own fill: with the stream's '0' still in force, the root
// would read "8000.002" and the cost "0019" style.
TEST(Identifiers, TextFormsIgnoreAFillCharacterLeftOnTheStream) {
  std::ostringstream os;
  os.fill('0');
  os << MakeBridgeVector(2) << ' ' << StpTimes{0x0100, 0x1400, 0x0200, 0x0F00};
  EXPECT_EQ(os.str(), "8000.  2   0  8000.  2  00.00  1  20  2  15");
}

// The two expectations are independent: a vector can be better than another and still count as the
// same.
struct CompareCase {
  const char* what;
  StpPriVect a;
  StpPriVect b;
  bool aBetter;
  bool same;
};

std::ostream& operator<<(std::ostream& os, const CompareCase& c) { return os << c.what; }

// Priorities are fixed at 0x8000 for bridges and 0x80 for ports, so only the numbers passed in can
// decide a comparison.
StpPriVect Vector(std::int32_t root, std::uint32_t cost, std::int32_t designated, std::uint8_t dPort,
                  std::uint8_t bPort) {
  StpPriVect v;
  v.rootId = BridgeId(0x8000, BridgeUnique::OfBridge(root));
  v.rootPathCost = cost;
  v.designatedBridgeId = BridgeId(0x8000, BridgeUnique::OfBridge(designated));
  v.designatedPortId = PortId(0x80, dPort);
  v.bridgePortId = PortId(0x80, bPort);
  return v;
}

class CompareTest : public ::testing::TestWithParam<CompareCase> {};

TEST_P(CompareTest, BetterAndSame) {
  const CompareCase& c = GetParam();
  EXPECT_EQ(IsBetterThan(c.a, c.b), c.aBetter) << c.what;
  EXPECT_EQ(IsSameAs(c.a, c.b), c.same) << c.what;
  // Better must be one-way; a comparison that held in both directions would give no order.
  if (c.aBetter) {
    EXPECT_FALSE(IsBetterThan(c.b, c.a)) << c.what;
  }
}

// Lower wins at each level. In most rows the later fields favour b, so a comparison that consulted
// them too early would fail. Read as signed, 0x80000000 would be negative and wrongly beat a cost
// of 1.
INSTANTIATE_TEST_SUITE_P(
    Vectors, CompareTest,
    ::testing::Values(CompareCase{"equal vectors are not better", Vector(1, 10, 2, 1, 1), Vector(1, 10, 2, 1, 1),
                                  false, true},
                      CompareCase{"root decides first", Vector(1, 99, 9, 9, 9), Vector(2, 0, 1, 1, 1), true, false},
                      CompareCase{"then cost", Vector(1, 10, 9, 9, 9), Vector(1, 20, 1, 1, 1), true, false},
                      CompareCase{"cost compares unsigned", Vector(1, 1, 2, 1, 1),
                                  Vector(1, 0x80000000u, 2, 1, 1), true, false},
                      CompareCase{"then designated bridge", Vector(1, 10, 2, 9, 9), Vector(1, 10, 3, 1, 1), true,
                                  false},
                      CompareCase{"then designated port", Vector(1, 10, 2, 1, 9), Vector(1, 10, 2, 2, 1), true,
                                  false},
                      CompareCase{"bridge port breaks the tie but is not part of sameness",
                                  Vector(1, 10, 2, 1, 1), Vector(1, 10, 2, 1, 2), true, true}));

TEST(Identifiers, SpecialVectors) {
  StpPriVect worst = MakeWorstVector();
  EXPECT_EQ(worst.rootPathCost, 65535u);
  EXPECT_EQ(worst.rootId.priority, 0xFFFF);
  EXPECT_EQ(UniqueText(0xFFF), std::string(worst.rootId.unique.bytes.begin(), worst.rootId.unique.bytes.end()));
  // Both roots have the unique part of 0xFFF, so the lower priority has to decide.
  EXPECT_TRUE(IsBetterThan(MakeBridgeVector(0xFFF), worst));
  StpPriVect b = MakeBridgeVector(7);
  EXPECT_EQ(b.rootId, b.designatedBridgeId);
  EXPECT_EQ(b.designatedPortId, PortId(0, 0));
  EXPECT_EQ(b.rootPathCost, 0u);
}

// Times hold whole seconds in the high byte and 1/256 seconds in the low byte. Conversions
// truncate: 0xFF is 255 * 1000 / 256 = 996 ms, and 999 ms becomes 255 units, so a round trip can
// lose a few milliseconds.
TEST(Identifiers, TimeConversions) {
  EXPECT_EQ(TimeToMs(0x0F00), 15000);
  EXPECT_EQ(TimeToMs(0x0180), 1500);
  EXPECT_EQ(TimeToMs(0x00FF), 996);
  EXPECT_EQ(MsToTime(2000), 0x0200);
  EXPECT_EQ(MsToTime(1500), 0x0180);
  EXPECT_EQ(MsToTime(999), 0x00FF);
  EXPECT_EQ(MsToTime(256000), 0x0000);  // the high byte wraps
  // The increment is a sixteenth of the given age, rounded to whole seconds and at least one: 20 s
  // gives 1.25, so 1; 40 s gives 2.5, so 3; 6 s gives 0.375, raised to 1.
  EXPECT_EQ(MessageAgeIncrement(MsToTime(20000)), 1000);
  EXPECT_EQ(MessageAgeIncrement(MsToTime(40000)), 3000);
  EXPECT_EQ(MessageAgeIncrement(MsToTime(6000)), 1000);
}

}  // namespace
