// Reading a shape's look from its cells, as the pictures draw it: colours
// in any of the host's forms, whole numbers, name prefixes.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/memory_host.h"

namespace picture::cells {

struct Rgb {
  double r = 0, g = 0, b = 0;
  static Rgb Of(std::uint32_t hex) {
    return {((hex >> 16) & 0xff) / 255.0, ((hex >> 8) & 0xff) / 255.0, (hex & 0xff) / 255.0};
  }
  std::uint32_t Hex() const {
    auto c = [](double v) { return static_cast<std::uint32_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
    return c(r) << 16 | c(g) << 8 | c(b);
  }
  double Luminance() const { return 0.2126 * r + 0.7152 * g + 0.0722 * b; }
};

// A colour formula: a palette index, RGB(r,g,b) or #rrggbb. False for anything else.
bool ParseColour(const std::string& formula, Rgb& out);
Rgb ColourCell(const host::MemShape& s, const char* cell, Rgb fallback);
// A cell holding a whole number; `fallback` when it holds anything else.
int IntCell(const host::MemShape& s, const char* cell, int fallback);
bool NameBegins(const host::MemShape& s, std::string_view prefix);
// The dashes of a host line pattern in line widths, on and off; none for a
// solid line.
std::vector<double> Dashes(int pattern);

}  // namespace picture::cells
