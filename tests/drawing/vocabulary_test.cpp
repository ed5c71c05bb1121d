/*
 * Pins down how object names are matched against fixed prefixes and how status codes turn into
 * message text, without opening a page or a host.
 */
#include <gtest/gtest.h>

#include "drawing/vocabulary.h"

namespace drawing {
namespace {

// Whatever follows the prefix is ignored, so "BridgeX" matches as "Bridge.17" does, while "Tim"
// and the empty name are too short for theirs.
TEST(NameHasPrefixTest, RecognitionIsByteWiseAndCaseSensitive) {
  struct Case {
    const char* name;
    std::string_view prefix;
    bool is;
  };
  for (Case c : {Case{"Bridge", kBridgePrefix, true}, Case{"Bridge.17", kBridgePrefix, true},
                 Case{"BridgeX", kBridgePrefix, true}, Case{"bridge.3", kBridgePrefix, false},
                 Case{"IBridge", kBridgePrefix, false}, Case{"IdOfBridge", kBridgePrefix, false},
                 Case{"HubletRound.5", kHubPrefix, true}, Case{"hub", kHubPrefix, false},
                 Case{"TimeOfDay", kTimePrefix, true}, Case{"Tim", kTimePrefix, false}, Case{"", kSegPrefix, false}}) {
    EXPECT_EQ(NameHasPrefix(c.name, c.prefix), c.is) << c.name << " / " << c.prefix;
  }
}

TEST(ErrorTextTest, KnownCodesHaveTheirMessagesAndOthersShowBothNumbers) {
  EXPECT_EQ(ErrorText(AsStatus(kErrPortObjectMissing)), "Sys err PortNumb object missing or damaged");
  EXPECT_EQ(ErrorText(AsStatus(kErrTwoTimes)), "An RST page must have ONLY one  'TIME'  object");
  // Both numbers are the same 32 bits: 0x86a54001 is 2258976769 unsigned, and less 2^32 that is
  // -2035990527.
  EXPECT_EQ(ErrorText(host::kMissing), "RST Error - code unknown,   -2035990527   86a54001");
  EXPECT_EQ(ErrorText(0), "RST Error - code unknown,   0   00000000");
}

TEST(ErrorTextTest, EveryMessageFitsItsRow) {
  // Covers 271 codes, both ends included, so codes with no message of their own must fit too.
  for (std::uint32_t code = 0xB0007701; code <= 0xB000780F; ++code) EXPECT_LE(ErrorText(AsStatus(code)).size(), 63u);
}

}  // namespace
}  // namespace drawing
