// Reads back what a picture's SVG shows: the text layer's lines and the
// filled or stroked paths cairo wrote, with their colours and points.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace picturetest {

struct SvgText {
  std::string shape, text, family;
  double x = 0, y = 0, size = 0;
  std::uint32_t colour = 0;
};

struct SvgPath {
  bool filled = false, stroked = false;
  std::uint32_t fill = 0, stroke = 0;
  bool dashed = false;
  std::vector<std::pair<double, double>> points;
};

std::vector<SvgText> ReadTexts(const std::string& svg);
// Paths outside the glyph definitions.
std::vector<SvgPath> ReadPaths(const std::string& svg);

}  // namespace picturetest
