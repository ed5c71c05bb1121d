// Bridge and port identifiers, priority vectors and timer values, with the
// comparisons that root and role selection rest on and the fixed text forms
// in which listings and the probe show them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>

class Archive;

// The six-byte unique part of a bridge identifier: three spaces and the three
// lowercase hex digits of the bridge number's low twelve bits, so the byte
// order of unique parts is the numeric order of bridge numbers.
class BridgeUnique {
 public:
  BridgeUnique() = default;
  virtual void Serialize(Archive& ar);
  // The archived fields, for Archive::IoPlain.
  static constexpr std::size_t kArchivedSize = 6;
  template <class Io>
  void Fields(Io& io) {
    for (auto& b : bytes) io(b);
  }

  static BridgeUnique OfBridge(std::int32_t bridgeNumber);
  friend bool operator==(const BridgeUnique& a, const BridgeUnique& b) { return a.bytes == b.bytes; }

  std::array<std::uint8_t, 6> bytes{};
};

class BridgeId final {
 public:
  BridgeId() = default;
  BridgeId(std::uint16_t priority_, const BridgeUnique& unique_) : priority(priority_), unique(unique_) {}
  virtual void Serialize(Archive& ar);
  static constexpr std::size_t kArchivedSize = 2 + BridgeUnique::kArchivedSize;
  template <class Io>
  void Fields(Io& io) {
    io(priority);
    unique.Fields(io);
  }

  friend bool operator==(const BridgeId& a, const BridgeId& b) {
    return a.priority == b.priority && a.unique == b.unique;
  }

  std::uint16_t priority = 0;
  BridgeUnique unique;
};

class PortId {
 public:
  PortId() = default;
  PortId(std::uint8_t priority_, std::uint8_t number_) : priority(priority_), number(number_) {}
  virtual void Serialize(Archive& ar);
  // Number first, then priority.
  static constexpr std::size_t kArchivedSize = 2;
  template <class Io>
  void Fields(Io& io) {
    io(number);
    io(priority);
  }

  friend bool operator==(const PortId& a, const PortId& b) {
    return a.priority == b.priority && a.number == b.number;
  }

  std::uint8_t priority = 0;
  std::uint8_t number = 0;
};

inline constexpr std::uint16_t kBridgePriority = 0x8000;
inline constexpr std::uint8_t kPortPriority = 0x80;

class StpPriVect {
 public:
  StpPriVect() = default;
  virtual void Serialize(Archive& ar);
  static constexpr std::size_t kArchivedSize = 2 * BridgeId::kArchivedSize + 4 + 2 * PortId::kArchivedSize;
  template <class Io>
  void Fields(Io& io) {
    rootId.Fields(io);
    io(rootPathCost);
    designatedBridgeId.Fields(io);
    designatedPortId.Fields(io);
    bridgePortId.Fields(io);
  }

  BridgeId rootId;
  std::uint32_t rootPathCost = 0;
  BridgeId designatedBridgeId;
  PortId designatedPortId;
  PortId bridgePortId;
};

namespace detail {
inline int Cmp(unsigned a, unsigned b) { return a < b ? -1 : (a > b ? 1 : 0); }

inline int CompareBridgeId(const BridgeId& a, const BridgeId& b) {
  if (int c = Cmp(a.priority, b.priority)) return c;
  for (std::size_t i = 0; i < a.unique.bytes.size(); ++i)
    if (int c = Cmp(a.unique.bytes[i], b.unique.bytes[i])) return c;
  return 0;
}

inline int ComparePortId(const PortId& a, const PortId& b) {
  if (int c = Cmp(a.priority, b.priority)) return c;
  return Cmp(a.number, b.number);
}
}  // namespace detail

// The one comparison of priority vectors: negative when a is better
// (numerically smaller), 0 when equal, positive when worse. bridgePortId
// takes part only when asked. Inline: every BPDU received and every role
// selection compares several.
inline int ComparePriVect(const StpPriVect& a, const StpPriVect& b, bool withBridgePortId) {
  using namespace detail;
  if (int c = CompareBridgeId(a.rootId, b.rootId)) return c;
  if (int c = Cmp(a.rootPathCost, b.rootPathCost)) return c;
  if (int c = CompareBridgeId(a.designatedBridgeId, b.designatedBridgeId)) return c;
  if (int c = ComparePortId(a.designatedPortId, b.designatedPortId)) return c;
  return withBridgePortId ? ComparePortId(a.bridgePortId, b.bridgePortId) : 0;
}

inline bool IsBetterThan(const StpPriVect& a, const StpPriVect& b) { return ComparePriVect(a, b, true) < 0; }
inline bool IsSameAs(const StpPriVect& a, const StpPriVect& b) { return ComparePriVect(a, b, false) == 0; }

StpPriVect MakeBridgeVector(std::int32_t bridgeNumber, std::uint16_t priority = kBridgePriority);
StpPriVect MakeWorstVector();

// A BPDU's bridgePortId carries nothing: transmitters write this...
inline const PortId kBpduTxPortId{0xA5, 0xA5};
// ...and every copy that is logged, delivered or stored has this instead.
inline const PortId kBpduCopyPortId{0xFF, 0xFF};

// Timer values in 1/256 s: whole seconds in the high byte.
struct StpTimes {
  std::uint16_t messageAge = 0;
  std::uint16_t maxAge = 0;
  std::uint16_t helloTime = 0;
  std::uint16_t forwardDelay = 0;

  void Serialize(Archive& ar);
  static constexpr std::size_t kArchivedSize = 8;
  template <class Io>
  void Fields(Io& io) {
    io(messageAge);
    io(maxAge);
    io(helloTime);
    io(forwardDelay);
  }
  friend bool operator==(const StpTimes&, const StpTimes&) = default;
};

// maxAge, helloTime and forwardDelay equal; message age is not compared.
bool SameTimerParams(const StpTimes& a, const StpTimes& b);

inline std::int32_t TimeToMs(std::uint16_t t) { return (t >> 8) * 1000 + (((t & 0xFF) * 1000) >> 8); }
std::uint16_t MsToTime(std::int32_t ms);
std::int32_t MessageAgeIncrement(std::uint16_t maxAge);

// Text forms, appended to a text or written to a stream; the stream's
// format state does not change them.
void AppendShortBridge(std::string& out, const BridgeUnique& unique);
void AppendBridgeId(std::string& out, const BridgeId& id);
void AppendPortId(std::string& out, const PortId& id);
void AppendPriVect(std::string& out, const StpPriVect& v);
void AppendTimes(std::string& out, const StpTimes& t);
void WriteShortBridge(std::ostream& os, const BridgeUnique& unique);
std::ostream& operator<<(std::ostream& os, const BridgeId& id);
std::ostream& operator<<(std::ostream& os, const PortId& id);
std::ostream& operator<<(std::ostream& os, const StpPriVect& v);
void WriteTime(std::ostream& os, std::uint16_t t);
std::ostream& operator<<(std::ostream& os, const StpTimes& t);
