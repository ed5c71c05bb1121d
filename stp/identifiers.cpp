/*
 * Builds, archives and formats the identifiers, priority vectors and timer values of bridges. A
 * bridge number becomes hex text in a BridgeUnique, which the two Make functions place in whole
 * vectors. The text forms are layered: larger Append functions call smaller ones, and the stream
 * operators format into a local string before writing it.
 */
#include "stp/identifiers.h"

#include <algorithm>
#include <ostream>

#include "sim/archive.h"
#include "sim/text_append.h"

void BridgeUnique::Serialize(Archive& ar) {
  // The size passed must equal the bytes that Fields hands to io; the other Serialize methods keep
  // the same bargain.
  ar.IoPlain(kArchivedSize, [this](auto& io) { Fields(io); });
}

BridgeUnique BridgeUnique::OfBridge(std::int32_t bridgeNumber) {
  static constexpr char kDigits[] = "0123456789abcdef";
  // Number 26 is 0x01a and gives three spaces and 01a. Twelve bits are kept, so 4097 gives the
  // same bytes as 1.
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

// A bridge that takes itself for the root: cost 0, itself as designated bridge, both port
// identifiers left at 0.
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

std::uint16_t MsToTime(std::int32_t ms) {
  // 2500 ms gives 2 in the high byte and 500 * 256 / 1000 = 128 in the low one, 0x0280. The
  // fraction is cut, not rounded, and the seconds wrap at 256.
  return static_cast<std::uint16_t>((((ms / 1000) & 0xFF) << 8) | (((ms % 1000) * 256) / 1000));
}

std::int32_t MessageAgeIncrement(std::uint16_t maxAge) {
  // A sixteenth of the maximum age, rounded to whole seconds but at least one, in milliseconds: 20
  // s gives 1250 and so 1000, 40 s gives 2500 and so 3000.
  return std::max(1000, ((TimeToMs(maxAge) / 16 + 500) / 1000) * 1000);
}

void AppendShortBridge(std::string& out, const BridgeUnique& unique) {
  char text[3] = {static_cast<char>(unique.bytes[3]), static_cast<char>(unique.bytes[4]),
                  static_cast<char>(unique.bytes[5])};
  // Leading zeros become spaces but the last digit stays, so 00a shows as two spaces and a, and
  // 000 still shows a 0. The width remains three.
  if (text[0] == '0') {
    text[0] = ' ';
    if (text[1] == '0') text[1] = ' ';
  }
  out.append(text, 3);
}

void AppendBridgeId(std::string& out, const BridgeId& id) {
  text::AppendHex(out, id.priority, 4, '0');
  out += '.';
  AppendShortBridge(out, id.unique);
}

void AppendPortId(std::string& out, const PortId& id) {
  text::AppendHex(out, id.priority, 2, '0');
  out += '.';
  text::AppendHex(out, id.number, 2, '0');
}

void AppendPriVect(std::string& out, const StpPriVect& v) {
  AppendBridgeId(out, v.rootId);
  text::AppendDec(out, v.rootPathCost, 4);
  out += "  ";
  AppendBridgeId(out, v.designatedBridgeId);
  out += "  ";
  // bridgePortId is not shown, so vectors that differ only there read the same.
  AppendPortId(out, v.designatedPortId);
}

namespace {
// The low byte is dropped: 0x0280 reads as 2.
void AppendTime(std::string& out, std::uint16_t t) { text::AppendDec(out, t >> 8, 2); }
}  // namespace

void AppendTimes(std::string& out, const StpTimes& t) {
  AppendTime(out, t.messageAge);
  out += "  ";
  AppendTime(out, t.maxAge);
  out += ' ';
  AppendTime(out, t.helloTime);
  out += "  ";
  AppendTime(out, t.forwardDelay);
}

void WriteShortBridge(std::ostream& os, const BridgeUnique& unique) {
  std::string text;
  AppendShortBridge(text, unique);
  os.write(text.data(), static_cast<std::streamsize>(text.size()));
}

std::ostream& operator<<(std::ostream& os, const BridgeId& id) {
  std::string text;
  AppendBridgeId(text, id);
  return text::Write(os, text);
}

std::ostream& operator<<(std::ostream& os, const PortId& id) {
  std::string text;
  AppendPortId(text, id);
  return text::Write(os, text);
}

std::ostream& operator<<(std::ostream& os, const StpPriVect& v) {
  std::string text;
  AppendPriVect(text, v);
  return text::Write(os, text);
}

void WriteTime(std::ostream& os, std::uint16_t t) {
  std::string text;
  AppendTime(text, t);
  text::Write(os, text);
}

std::ostream& operator<<(std::ostream& os, const StpTimes& t) {
  std::string text;
  AppendTimes(text, t);
  return text::Write(os, text);
}
