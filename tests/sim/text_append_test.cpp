#include <gtest/gtest.h>

#include <climits>
#include <iomanip>
#include <sstream>

#include "sim/text_append.h"

namespace {

// The appended numbers must match what the stream manipulators they replace
// wrote, padding in front of a sign and a negative LAN number in hex included.
TEST(TextAppend, NumbersMatchTheStreamManipulators) {
  struct Row {
    long long value;
    int width;
    char fill;
  };
  const Row rows[] = {{0, 0, ' '},  {7, 3, ' '},   {-5, 3, '0'},     {-1234, 3, ' '}, {123456, 3, ' '},
                      {42, 4, '0'}, {65535, 2, '0'}, {-1, 2, ' '}, {INT_MIN, 2, ' '}, {255, 2, '0'}};
  for (const Row& row : rows) {
    std::ostringstream dec, hex;
    dec << std::setfill(row.fill) << std::setw(row.width) << row.value;
    const auto value32 = static_cast<std::int32_t>(row.value);
    hex << std::hex << std::setfill(row.fill) << std::setw(row.width) << value32;
    std::string appended;
    text::AppendDec(appended, row.value, row.width, row.fill);
    EXPECT_EQ(appended, dec.str()) << row.value;
    appended = "x";
    text::AppendHex(appended, static_cast<std::uint32_t>(value32), row.width, row.fill);
    EXPECT_EQ(appended, "x" + hex.str()) << row.value;
  }
}

// A stream given a width before a text form must not pad the form's next
// neighbour with it.
TEST(TextAppend, WriteUsesUpTheWidth) {
  std::ostringstream os;
  os << std::setw(6);
  text::Write(os, "ab");
  os << 'c';
  EXPECT_EQ(os.str(), "abc");
}

}  // namespace
