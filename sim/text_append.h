// Text made by appending, without iostream formatting, and written in one
// go. Numbers come out as an ostream writes them with setw and setfill:
// right-aligned in at least `width` characters, the fill in front of any
// sign, hex in lower case.
#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

namespace text {

// The fill and the digits go in one append when the fill fits in front.
template <class T>
void AppendNumber(std::string& out, T value, int base, int width, char fill) {
  constexpr int kRoom = 24;
  char text[2 * kRoom];
  char* const digits = text + kRoom;
  const char* end = std::to_chars(digits, digits + kRoom, value, base).ptr;
  const int length = static_cast<int>(end - digits);
  const int pad = width > length ? width - length : 0;
  if (pad > kRoom) {
    out.append(static_cast<std::size_t>(pad), fill);
    out.append(digits, static_cast<std::size_t>(length));
    return;
  }
  char* const start = digits - pad;
  for (char* p = start; p != digits; ++p) *p = fill;
  out.append(start, static_cast<std::size_t>(end - start));
}

inline void AppendDec(std::string& out, long long value, int width = 0, char fill = ' ') {
  AppendNumber(out, value, 10, width, fill);
}

inline void AppendHex(std::string& out, std::uint32_t value, int width = 0, char fill = ' ') {
  AppendNumber(out, value, 16, width, fill);
}

// The text in one write; as a formatted write would, it uses up the
// stream's width.
inline std::ostream& Write(std::ostream& os, std::string_view text) {
  os.write(text.data(), static_cast<std::streamsize>(text.size()));
  os.width(0);
  return os;
}

}  // namespace text
