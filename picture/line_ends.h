// How the picture draws the host's arrowhead numbers: the looks rendering
// gives a segment end (a port's role and state at the port, the kind of BPDU
// it last sent at a hub or free end), each with its mark, colour and the
// words the legend shows.
#pragma once

#include <cstdint>
#include <span>

namespace picture {

enum class Mark {
  kFilledTriangle,
  kOpenTriangle,
  kBar,
  kTriangleAndBar,
  kCircle,
  kCross,
  kSquare,
  kChevron,
  kDoubleChevron,
};

struct LineEndLook {
  int arrow;            // the host arrowhead number in BeginArrow / EndArrow
  Mark mark;
  std::uint32_t rgb;    // 0xRRGGBB
  const char* meaning;  // legend text
  bool atPort;          // a port's own end, or the far end showing its BPDU
};

// Every look rendering writes, in legend order.
std::span<const LineEndLook> LineEndLooks();
// The look of an arrowhead number; null for 0 (no arrowhead) and numbers
// rendering never writes, which are drawn as a plain filled triangle.
const LineEndLook* FindLineEndLook(int arrow);
// Length of an arrowhead of a host size number (0 to 6), in inches.
double LineEndLength(int size);

}  // namespace picture
