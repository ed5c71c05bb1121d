/*
 * Turns the text of a shape's cells into values the drawing code can use. ColourCell and IntCell
 * fetch a cell's formula and parse it strictly; text that does not match as a whole yields the
 * caller's fallback, so they report no errors.
 */
#include "picture/cells.h"

#include <array>
#include <cctype>
#include <cstdio>

#include "vocabulary/names.h"

namespace picture::cells {

namespace {

// The host's 24 indexed colours.
constexpr std::array<std::uint32_t, 24> kPalette = {
    0x000000, 0xffffff, 0xff0000, 0x00ff00, 0x0000ff, 0xffff00, 0xff00ff, 0x00ffff,
    0x800000, 0x008000, 0x000080, 0x808000, 0x800080, 0x008080, 0xc0c0c0, 0xe6e6e6,
    0xcdcdcd, 0xb3b3b3, 0x9a9a9a, 0x808080, 0x666666, 0x4d4d4d, 0x333333, 0x1a1a1a,
};

}  // namespace

// A colour formula: a palette index, RGB(r,g,b) or #rrggbb. False for anything else.
bool ParseColour(const std::string& formula, Rgb& out) {
  unsigned r = 0, g = 0, b = 0;
  int index = 0;
  char rest = 0;
  // The final %c catches leftovers: "RGB(1,2,3)x" converts four items and is refused, while
  // trailing spaces still give three.
  if (std::sscanf(formula.c_str(), " RGB ( %u , %u , %u ) %c", &r, &g, &b, &rest) == 3 && r < 256 && g < 256 &&
      b < 256) {
    out = Rgb::Of(r << 16 | g << 8 | b);
    return true;
  }
  if (formula.size() == 7 && formula[0] == '#' &&
      std::all_of(formula.begin() + 1, formula.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); })) {
    // The check for hex digits comes first, so stoul cannot throw here.
    out = Rgb::Of(static_cast<std::uint32_t>(std::stoul(formula.substr(1), nullptr, 16)));
    return true;
  }
  // With 24 colours the last valid index is 23.
  if (std::sscanf(formula.c_str(), " %d %c", &index, &rest) == 1 && index >= 0 &&
      index < static_cast<int>(kPalette.size())) {
    out = Rgb::Of(kPalette[static_cast<std::size_t>(index)]);
    return true;
  }
  return false;
}

Rgb ColourCell(const host::MemShape& s, const char* cell, Rgb fallback) {
  Rgb c;
  return ParseColour(s.Formula(cell), c) ? c : fallback;
}

int IntCell(const host::MemShape& s, const char* cell, int fallback) {
  int v = 0;
  char rest = 0;
  return std::sscanf(s.Formula(cell).c_str(), " %d %c", &v, &rest) == 1 ? v : fallback;
}

bool NameBegins(const host::MemShape& s, std::string_view prefix) { return vocabulary::NameHasPrefix(s.name(), prefix); }


std::vector<double> Dashes(int pattern) {
  // Patterns 0, 1 and below draw solid; 4 and above share the dash-dot run.
  if (pattern == 2) return {4, 3};
  if (pattern == 3) return {1, 2};
  if (pattern > 3) return {6, 2, 1, 2};
  return {};
}

}  // namespace picture::cells
