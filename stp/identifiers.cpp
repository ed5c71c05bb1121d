#include "stp/identifiers.h"

#include <algorithm>
#include <iomanip>
#include <ostream>

#include "sim/archive.h"

namespace {

// Hex output that leaves the stream as it found it, whatever fill a
// previous writer (the clock's text form) left behind.
struct Hex {
  unsigned value;
  int width;
  char fill;
};

std::ostream& operator<<(std::ostream& os, Hex h) {
  std::ios_base::fmtflags flags = os.flags();
  char fill = os.fill();
  os << std::hex << std::nouppercase << std::setfill(h.fill) << std::setw(h.width) << h.value;
  os.flags(flags);
  os.fill(fill);
  return os;
}

struct Dec {
  long long value;
  int width;
};

std::ostream& operator<<(std::ostream& os, Dec d) {
  std::ios_base::fmtflags flags = os.flags();
  char fill = os.fill();
  os << std::dec << std::setfill(' ') << std::setw(d.width) << d.value;
  os.flags(flags);
  os.fill(fill);
  return os;
}

int Cmp(unsigned a, unsigned b) { return a < b ? -1 : (a > b ? 1 : 0); }

int CompareBridgeId(const BridgeId& a, const BridgeId& b) {
  if (int c = Cmp(a.priority, b.priority)) return c;
  for (std::size_t i = 0; i < a.unique.bytes.size(); ++i)
    if (int c = Cmp(a.unique.bytes[i], b.unique.bytes[i])) return c;
  return 0;
}

int ComparePortId(const PortId& a, const PortId& b) {
  if (int c = Cmp(a.priority, b.priority)) return c;
  return Cmp(a.number, b.number);
}

}  // namespace

void BridgeUnique::Serialize(Archive& ar) {
  ar.IoPlain(kArchivedSize, [this](auto& io) { Fields(io); });
}

BridgeUnique BridgeUnique::OfBridge(std::int32_t bridgeNumber) {
  static constexpr char kDigits[] = "0123456789abcdef";
  const unsigned n = static_cast<unsigned>(bridgeNumber);
  BridgeUnique u;
  u.bytes = {' ', ' ', ' ', static_cast<std::uint8_t>(kDigits[(n >> 8) & 0xF]),
             static_cast<std::uint8_t>(kDigits[(n >> 4) & 0xF]), static_cast<std::uint8_t>(kDigits[n & 0xF])};
  return u;
}

void BridgeId::Serialize(Archive& ar) {
  ar.IoPlain(kArchivedSize, [this](auto& io) { Fields(io); });
}

void PortId::Serialize(Archive& ar) {
  ar.IoPlain(kArchivedSize, [this](auto& io) { Fields(io); });
}

void StpPriVect::Serialize(Archive& ar) {
  ar.IoPlain(kArchivedSize, [this](auto& io) { Fields(io); });
}

int ComparePriVect(const StpPriVect& a, const StpPriVect& b, bool withBridgePortId) {
  if (int c = CompareBridgeId(a.rootId, b.rootId)) return c;
  if (int c = Cmp(a.rootPathCost, b.rootPathCost)) return c;
  if (int c = CompareBridgeId(a.designatedBridgeId, b.designatedBridgeId)) return c;
  if (int c = ComparePortId(a.designatedPortId, b.designatedPortId)) return c;
  return withBridgePortId ? ComparePortId(a.bridgePortId, b.bridgePortId) : 0;
}

StpPriVect MakeBridgeVector(std::int32_t bridgeNumber, std::uint16_t priority) {
  StpPriVect v;
  v.rootId = BridgeId(priority, BridgeUnique::OfBridge(bridgeNumber));
  v.rootPathCost = 0;
  v.designatedBridgeId = v.rootId;
  return v;
}

StpPriVect MakeWorstVector() {
  StpPriVect v;
  v.rootId = BridgeId(0xFFFF, BridgeUnique::OfBridge(0xFFF));
  // Not the largest 32-bit value: a real vector may carry a greater cost and
  // then compares worse than this one.
  v.rootPathCost = 65535;
  v.designatedBridgeId = v.rootId;
  v.designatedPortId = PortId(0xFF, 0xFF);
  v.bridgePortId = PortId(0xFF, 0xFF);
  return v;
}

void StpTimes::Serialize(Archive& ar) {
  ar.IoPlain(kArchivedSize, [this](auto& io) { Fields(io); });
}

bool SameTimerParams(const StpTimes& a, const StpTimes& b) {
  return a.maxAge == b.maxAge && a.helloTime == b.helloTime && a.forwardDelay == b.forwardDelay;
}

std::int32_t TimeToMs(std::uint16_t t) { return (t >> 8) * 1000 + (((t & 0xFF) * 1000) >> 8); }

std::uint16_t MsToTime(std::int32_t ms) {
  return static_cast<std::uint16_t>((((ms / 1000) & 0xFF) << 8) | (((ms % 1000) * 256) / 1000));
}

std::int32_t MessageAgeIncrement(std::uint16_t maxAge) {
  return std::max(1000, ((TimeToMs(maxAge) / 16 + 500) / 1000) * 1000);
}

void WriteShortBridge(std::ostream& os, const BridgeUnique& unique) {
  char text[3] = {static_cast<char>(unique.bytes[3]), static_cast<char>(unique.bytes[4]),
                  static_cast<char>(unique.bytes[5])};
  if (text[0] == '0') {
    text[0] = ' ';
    if (text[1] == '0') text[1] = ' ';
  }
  os.write(text, 3);
}

std::ostream& operator<<(std::ostream& os, const BridgeId& id) {
  os << Hex{id.priority, 4, '0'} << '.';
  WriteShortBridge(os, id.unique);
  return os;
}

std::ostream& operator<<(std::ostream& os, const PortId& id) {
  return os << Hex{id.priority, 2, '0'} << '.' << Hex{id.number, 2, '0'};
}

std::ostream& operator<<(std::ostream& os, const StpPriVect& v) {
  return os << v.rootId << Dec{v.rootPathCost, 4} << "  " << v.designatedBridgeId << "  " << v.designatedPortId;
}

void WriteTime(std::ostream& os, std::uint16_t t) { os << Dec{t >> 8, 2}; }

std::ostream& operator<<(std::ostream& os, const StpTimes& t) {
  WriteTime(os, t.messageAge);
  os << "  ";
  WriteTime(os, t.maxAge);
  os << ' ';
  WriteTime(os, t.helloTime);
  os << "  ";
  WriteTime(os, t.forwardDelay);
  return os;
}
