// The marks that explain a step, in one place for every view that draws
// one (the pictures, the report, the editor): how the host's arrowhead
// numbers that rendering writes are drawn (a port's role and state at the
// port, the kind of BPDU it last sent at a hub or free end), how a link
// looks by what its ports do, and the root bridge's mark, each with its
// colour and the words the legend shows.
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

// What a port's end says about traffic through the port.
enum class PortTraffic {
  kForwarding,
  kLearning,    // on its way to forwarding
  kDiscarding,  // a root or designated port not yet forwarding
  kBlocking,    // an alternate or backup port: discarding for good
  kDown,        // disabled, or its bridge not powered
  kUnknown,
  kNotAPort,    // the far end of a segment, showing a BPDU
};

struct LineEndLook {
  int arrow;            // the host arrowhead number in BeginArrow / EndArrow
  Mark mark;
  std::uint32_t rgb;    // 0xRRGGBB
  const char* meaning;  // legend text
  bool atPort;          // a port's own end, or the far end showing its BPDU
  PortTraffic traffic;
};

// Every look rendering writes, in legend order.
std::span<const LineEndLook> LineEndLooks();
// The look of an arrowhead number; null for 0 (no arrowhead) and numbers
// rendering never writes, which are drawn as a plain filled triangle.
const LineEndLook* FindLineEndLook(int arrow);
// Length of an arrowhead of a host size number (0 to 6), in inches.
double LineEndLength(int size);

// A mark as outlines in units of its length: `along` runs back from the tip
// into the line, `across` to its left. Solid outlines are filled in the
// look's colour, hollow ones in white, open ones only stroked.
enum class Paint { kSolid, kHollow, kOpen };
struct MarkPoint {
  double along, across;
};
struct MarkOutline {
  std::span<const MarkPoint> points;
  bool closed;
  Paint paint;
};
std::span<const MarkOutline> MarkOutlines(Mark mark);
// The width of a mark's strokes in units of its length.
inline constexpr double kMarkStroke = 0.12;

// How a link (a segment from a port) looks by what the ports at its ends do.
enum class LinkState {
  kForwarding,  // every port end forwards
  kTransition,  // a port end learning, or a root or designated port discarding
  kBlocked,     // an alternate or backup port end: the tree leaves it out
  kDown,        // a port end disabled or its bridge off
  kNoPort,      // no port at either end
};
struct LinkLook {
  LinkState state;
  const char* name;  // the class a view gives the link: "forwarding", ...
  std::uint32_t rgb;
  double widthPt;
  double dash[2];  // on and off in line widths; 0 for a solid line
  const char* meaning;
};
std::span<const LinkLook> LinkLooks();
const LinkLook& LookOfLink(LinkState state);
// A blocked end rules over a down one, a down one over a transition, a
// transition over forwarding; the far end of a segment on a hub counts not.
LinkState LinkStateOf(int beginArrow, int endArrow);

// A bridge that believes itself root: a ring in this colour around it.
inline constexpr std::uint32_t kRootRgb = 0xd4a017;
inline constexpr const char* kRootMeaning = "Root bridge: it believes itself root";
// Whether a bridge's root label ("root, root path cost") says it is root:
// a cost of 0.
bool LabelSaysRoot(const char* rootLabel);

}  // namespace picture
