/*
 * Holds the fixed tables of how line ends, marks and links look, and the rules that read a link's
 * state from its two arrowheads. LinkStateOf looks up both arrow numbers and weighs what their
 * ports do; LookOfLink turns the result into a colour, width and dash. The tables are constant and
 * live as long as the program, so the spans, pointers and references handed out stay valid and
 * need no lock.
 */
#include "picture/line_ends.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace picture {

namespace {

// These colour port roles and BPDUs. The ring around a root bridge uses kRootRgb from the header,
// not kRoot.
constexpr std::uint32_t kRoot = 0x1a8a2e;
constexpr std::uint32_t kDesignated = 0x1f5fbf;
constexpr std::uint32_t kAlternate = 0xe07000;
constexpr std::uint32_t kBackup = 0x8a3ab9;
constexpr std::uint32_t kDisabled = 0x8c8c8c;
constexpr std::uint32_t kNotPowered = 0x303030;
constexpr std::uint32_t kUnknown = 0xd01c1c;
constexpr std::uint32_t kOtherBpdu = 0x707070;

using T = PortTraffic;

// Colour tells the role, the mark the state: filled forwarding, open
// learning, a bar discarding. BPDUs are chevrons in the sender's role colour.
constexpr std::array kLooks = {
    LineEndLook{42, Mark::kFilledTriangle, kDesignated, "Designated, forwarding", true, T::kForwarding},
    LineEndLook{38, Mark::kTriangleAndBar, kDesignated, "Designated edge port, forwarding", true, T::kForwarding},
    LineEndLook{35, Mark::kOpenTriangle, kDesignated, "Designated, learning", true, T::kLearning},
    LineEndLook{36, Mark::kBar, kDesignated, "Designated, discarding", true, T::kDiscarding},
    LineEndLook{41, Mark::kFilledTriangle, kRoot, "Root port, forwarding", true, T::kForwarding},
    LineEndLook{31, Mark::kOpenTriangle, kRoot, "Root port, learning", true, T::kLearning},
    LineEndLook{32, Mark::kBar, kRoot, "Root port, discarding", true, T::kDiscarding},
    LineEndLook{24, Mark::kOpenTriangle, kAlternate, "Alternate, learning", true, T::kBlocking},
    LineEndLook{25, Mark::kBar, kAlternate, "Alternate, discarding", true, T::kBlocking},
    LineEndLook{28, Mark::kFilledTriangle, kBackup, "Backup, forwarding", true, T::kForwarding},
    LineEndLook{27, Mark::kOpenTriangle, kBackup, "Backup, learning", true, T::kBlocking},
    LineEndLook{26, Mark::kBar, kBackup, "Backup, discarding", true, T::kBlocking},
    LineEndLook{23, Mark::kCircle, kDisabled, "Disabled port", true, T::kDown},
    LineEndLook{9, Mark::kCross, kNotPowered, "Bridge not powered", true, T::kDown},
    LineEndLook{11, Mark::kSquare, kUnknown, "Role not known", true, T::kUnknown},
    LineEndLook{4, Mark::kChevron, kDesignated, "Sent a designated BPDU", false, T::kNotAPort},
    LineEndLook{39, Mark::kDoubleChevron, kDesignated, "Sent a designated BPDU with proposal", false, T::kNotAPort},
    LineEndLook{16, Mark::kChevron, kRoot, "Sent a root BPDU", false, T::kNotAPort},
    LineEndLook{40, Mark::kDoubleChevron, kRoot, "Sent a root BPDU with agreement", false, T::kNotAPort},
    LineEndLook{3, Mark::kChevron, kOtherBpdu, "Sent another BPDU (alternate, backup, STP)", false, T::kNotAPort},
    LineEndLook{45, Mark::kSquare, kUnknown, "Sent a BPDU of no known kind", false, T::kNotAPort},
};

// Half a mark's width, and a bar's half length across the line.
constexpr double kHalf = 0.42, kBarHalf = kHalf * 1.3;

// The first number runs back from the tip, the second across the line. The triangle has its point
// at 0 and its base at 1, 0.84 wide.
constexpr std::array<MarkPoint, 3> kTriangle = {{{0, 0}, {1, kHalf}, {1, -kHalf}}};
constexpr std::array<MarkPoint, 4> kBarAtTip = {{{0, kBarHalf}, {0, -kBarHalf}, {0.3, -kBarHalf}, {0.3, kBarHalf}}};
constexpr std::array<MarkPoint, 4> kBarBehind = {{{1, kBarHalf}, {1, -kBarHalf}, {1.25, -kBarHalf}, {1.25, kBarHalf}}};
constexpr std::array<MarkPoint, 4> kSquareAtTip = {{{0, kHalf}, {0, -kHalf}, {1, -kHalf}, {1, kHalf}}};
constexpr std::array<MarkPoint, 2> kCrossA = {{{0, kHalf}, {1, -kHalf}}};
constexpr std::array<MarkPoint, 2> kCrossB = {{{1, kHalf}, {0, -kHalf}}};
constexpr std::array<MarkPoint, 3> kChevronA = {{{0.8, kHalf}, {0, 0}, {0.8, -kHalf}}};
// The first chevron moved back by 0.55, from 0.8 to 1.35 at its open end.
constexpr std::array<MarkPoint, 3> kChevronB = {{{1.35, kHalf}, {0.55, 0}, {1.35, -kHalf}}};

constexpr std::array<MarkPoint, 24> CirclePoints() {
  std::array<MarkPoint, 24> points{};
  // A circle touching the tip, centred half a length back; constexpr has no
  // sine, so the points come from a rotation applied step by step.
  constexpr double c = 0.96592582628906831, s = 0.25881904510252074;  // cos and sin of 15 degrees
  // The walk starts half a length ahead of the centre, so the first point is 0.5 - 0.5 = 0, right
  // at the tip. The next is about (0.017, -0.129). Twenty-four steps of 15 degrees make the full
  // turn, and the last point does not repeat the first because the outline is closed.
  double x = -0.5, y = 0;
  for (auto& p : points) {
    p = {0.5 + x, y};
    const double nx = x * c - y * s, ny = x * s + y * c;
    x = nx;
    y = ny;
  }
  return points;
}
constexpr std::array<MarkPoint, 24> kCircle = CirclePoints();

// An outline holds a span, not a copy, so the point arrays it views must be named constants that
// outlive it.
constexpr std::array kFilledTriangleOutlines = {MarkOutline{kTriangle, true, Paint::kSolid}};
constexpr std::array kOpenTriangleOutlines = {MarkOutline{kTriangle, true, Paint::kHollow}};
constexpr std::array kBarOutlines = {MarkOutline{kBarAtTip, true, Paint::kSolid}};
constexpr std::array kTriangleAndBarOutlines = {MarkOutline{kTriangle, true, Paint::kSolid},
                                                MarkOutline{kBarBehind, true, Paint::kSolid}};
constexpr std::array kCircleOutlines = {MarkOutline{kCircle, true, Paint::kHollow}};
// Two separate open strokes; joined in one outline, they would gain a line between the arms.
constexpr std::array kCrossOutlines = {MarkOutline{kCrossA, false, Paint::kOpen},
                                       MarkOutline{kCrossB, false, Paint::kOpen}};
constexpr std::array kSquareOutlines = {MarkOutline{kSquareAtTip, true, Paint::kSolid}};
constexpr std::array kChevronOutlines = {MarkOutline{kChevronA, false, Paint::kOpen}};
constexpr std::array kDoubleChevronOutlines = {MarkOutline{kChevronA, false, Paint::kOpen},
                                               MarkOutline{kChevronB, false, Paint::kOpen}};

// Strong and solid where frames pass, dashed and grey where the tree
// leaves a link out, thinner and blue while it is being brought in.
constexpr std::array kLinkLooks = {
    LinkLook{LinkState::kForwarding, "forwarding", 0x202020, 2.4, {0, 0}, "Forwarding: frames pass"},
    LinkLook{LinkState::kTransition, "transition", 0x3d7fd6, 1.6, {0, 0},
             "In transition: a port learning, or a\nroot or designated port discarding"},
    LinkLook{LinkState::kBlocked, "blocked", 0xa0a0a0, 1.2, {3, 3},
             "Blocked: an alternate or backup port;\nits bar marks the blocking end"},
    LinkLook{LinkState::kDown, "down", 0xc8c8c8, 0.8, {1, 2}, "Down: a port disabled or its bridge off"},
    LinkLook{LinkState::kNoPort, "unplugged", 0x808080, 0.8, {0, 0}, "Not on a port"},
};

}  // namespace

std::span<const LineEndLook> LineEndLooks() { return kLooks; }

const LineEndLook* FindLineEndLook(int arrow) {
  // The arrow numbers in the table are distinct, so the order of the rows affects the legend and
  // not the match.
  auto it = std::find_if(kLooks.begin(), kLooks.end(), [arrow](const LineEndLook& l) { return l.arrow == arrow; });
  return it == kLooks.end() ? nullptr : &*it;
}

double LineEndLength(int size) {
  constexpr std::array<double, 7> kLengths = {0.06, 0.08, 0.11, 0.14, 0.18, 0.23, 0.3};
  // Sizes outside the table take the nearest end: -1 gives 0.06 and 9 gives 0.3.
  return kLengths[static_cast<std::size_t>(std::clamp(size, 0, 6))];
}

std::span<const MarkOutline> MarkOutlines(Mark mark) {
  // Without a default, a compiler that checks enum switches can point out a mark added but not
  // handled. The return after it serves values outside the enum.
  switch (mark) {
    case Mark::kFilledTriangle: return kFilledTriangleOutlines;
    case Mark::kOpenTriangle: return kOpenTriangleOutlines;
    case Mark::kBar: return kBarOutlines;
    case Mark::kTriangleAndBar: return kTriangleAndBarOutlines;
    case Mark::kCircle: return kCircleOutlines;
    case Mark::kCross: return kCrossOutlines;
    case Mark::kSquare: return kSquareOutlines;
    case Mark::kChevron: return kChevronOutlines;
    case Mark::kDoubleChevron: return kDoubleChevronOutlines;
  }
  return kFilledTriangleOutlines;
}

std::span<const LinkLook> LinkLooks() { return kLinkLooks; }

const LinkLook& LookOfLink(LinkState state) {
  for (const LinkLook& look : kLinkLooks)
    if (look.state == state) return look;
  // The fallback is whatever row stands last, now the "unplugged" look, so a new row belongs
  // before it.
  return kLinkLooks.back();
}

LinkState LinkStateOf(int beginArrow, int endArrow) {
  bool port = false, down = false, transition = false;
  for (int arrow : {beginArrow, endArrow}) {
    const LineEndLook* look = FindLineEndLook(arrow);
    // Unknown numbers and BPDU marks say nothing about a port here. With 42 at one end and 16 at
    // the other, only 42 counts and the link is forwarding.
    if (!look || !look->atPort) continue;
    port = true;
    switch (look->traffic) {
      // Blocking outranks everything, so it can return at once, even after a down end: 23 with 25
      // gives blocked. The other states must wait until both ends are read.
      case PortTraffic::kBlocking: return LinkState::kBlocked;
      case PortTraffic::kDown: down = true; break;
      case PortTraffic::kLearning:
      case PortTraffic::kDiscarding:
      case PortTraffic::kUnknown: transition = true; break;
      default: break;
    }
  }
  if (!port) return LinkState::kNoPort;
  // Down is tested before transition: 9 with 36 sets both flags and gives down.
  if (down) return LinkState::kDown;
  return transition ? LinkState::kTransition : LinkState::kForwarding;
}

bool LabelSaysRoot(const char* rootLabel) {
  // The cost follows the last comma, so commas earlier in the label do no harm. The pointer must
  // not be null, but an empty label is fine and gives false.
  const char* comma = std::strrchr(rootLabel, ',');
  if (!comma || comma == rootLabel) return false;
  long cost = -1;
  char rest = 0;
  // "A, 0" says root; "A, 20" does not, nor does "A, 0 x", where the extra character makes two
  // conversions. With nothing before the comma, the test above has already said no.
  return std::sscanf(comma + 1, " %ld %c", &cost, &rest) == 1 && cost == 0;
}

}  // namespace picture
