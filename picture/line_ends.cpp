#include "picture/line_ends.h"

#include <algorithm>
#include <array>

namespace picture {

namespace {

constexpr std::uint32_t kRoot = 0x1a8a2e;
constexpr std::uint32_t kDesignated = 0x1f5fbf;
constexpr std::uint32_t kAlternate = 0xe07000;
constexpr std::uint32_t kBackup = 0x8a3ab9;
constexpr std::uint32_t kDisabled = 0x8c8c8c;
constexpr std::uint32_t kNotPowered = 0x303030;
constexpr std::uint32_t kUnknown = 0xd01c1c;
constexpr std::uint32_t kOtherBpdu = 0x707070;

// Colour tells the role, the mark the state: filled forwarding, open
// learning, a bar discarding. BPDUs are chevrons in the sender's role colour.
constexpr std::array kLooks = {
    LineEndLook{42, Mark::kFilledTriangle, kDesignated, "Designated, forwarding", true},
    LineEndLook{38, Mark::kTriangleAndBar, kDesignated, "Designated edge port, forwarding", true},
    LineEndLook{35, Mark::kOpenTriangle, kDesignated, "Designated, learning", true},
    LineEndLook{36, Mark::kBar, kDesignated, "Designated, discarding", true},
    LineEndLook{41, Mark::kFilledTriangle, kRoot, "Root port, forwarding", true},
    LineEndLook{31, Mark::kOpenTriangle, kRoot, "Root port, learning", true},
    LineEndLook{32, Mark::kBar, kRoot, "Root port, discarding", true},
    LineEndLook{24, Mark::kOpenTriangle, kAlternate, "Alternate, learning", true},
    LineEndLook{25, Mark::kBar, kAlternate, "Alternate, discarding", true},
    LineEndLook{28, Mark::kFilledTriangle, kBackup, "Backup, forwarding", true},
    LineEndLook{27, Mark::kOpenTriangle, kBackup, "Backup, learning", true},
    LineEndLook{26, Mark::kBar, kBackup, "Backup, discarding", true},
    LineEndLook{23, Mark::kCircle, kDisabled, "Disabled port", true},
    LineEndLook{9, Mark::kCross, kNotPowered, "Bridge not powered", true},
    LineEndLook{11, Mark::kSquare, kUnknown, "Role not known", true},
    LineEndLook{4, Mark::kChevron, kDesignated, "Sent a designated BPDU", false},
    LineEndLook{39, Mark::kDoubleChevron, kDesignated, "Sent a designated BPDU with proposal", false},
    LineEndLook{16, Mark::kChevron, kRoot, "Sent a root BPDU", false},
    LineEndLook{40, Mark::kDoubleChevron, kRoot, "Sent a root BPDU with agreement", false},
    LineEndLook{3, Mark::kChevron, kOtherBpdu, "Sent another BPDU (alternate, backup, STP)", false},
    LineEndLook{45, Mark::kSquare, kUnknown, "Sent a BPDU of no known kind", false},
};

}  // namespace

std::span<const LineEndLook> LineEndLooks() { return kLooks; }

const LineEndLook* FindLineEndLook(int arrow) {
  auto it = std::find_if(kLooks.begin(), kLooks.end(), [arrow](const LineEndLook& l) { return l.arrow == arrow; });
  return it == kLooks.end() ? nullptr : &*it;
}

double LineEndLength(int size) {
  constexpr std::array<double, 7> kLengths = {0.06, 0.08, 0.11, 0.14, 0.18, 0.23, 0.3};
  return kLengths[static_cast<std::size_t>(std::clamp(size, 0, 6))];
}

}  // namespace picture
