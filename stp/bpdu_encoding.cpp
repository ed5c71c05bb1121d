/*
 * Turns a BPDU record into wire octets by appending its fields in transmission order, each number
 * with its high octet first.
 */
#include "stp/bpdu_encoding.h"

namespace {

void Put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}

// The high half goes first: 0x00030d40 becomes 00 03 0d 40.
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  Put16(out, static_cast<std::uint16_t>(v >> 16));
  Put16(out, static_cast<std::uint16_t>(v));
}

void PutBridgeId(std::vector<std::uint8_t>& out, const BridgeId& id) {
  Put16(out, id.priority);
  out.insert(out.end(), id.unique.bytes.begin(), id.unique.bytes.end());
}

}  // namespace

std::vector<std::uint8_t> EncodeBpdu(const Bpdu& b) {
  std::vector<std::uint8_t> out;
  // The longest form, RST, takes 36 octets, so the vector need not grow on the way.
  out.reserve(36);
  Put16(out, b.protocolId);
  out.push_back(b.version);
  out.push_back(b.type);
  if (b.type == bpdu::kTypeTcn) return out;
  // The record keeps flags in 32 bits; only the low eight go out.
  out.push_back(static_cast<std::uint8_t>(b.flags));
  PutBridgeId(out, b.vector.rootId);
  Put32(out, b.vector.rootPathCost);
  PutBridgeId(out, b.vector.designatedBridgeId);
  out.push_back(b.vector.designatedPortId.priority);
  out.push_back(b.vector.designatedPortId.number);
  Put16(out, b.times.messageAge);
  Put16(out, b.times.maxAge);
  Put16(out, b.times.helloTime);
  Put16(out, b.times.forwardDelay);
  if (b.type == bpdu::kTypeRst) out.push_back(b.version1Length);
  return out;
}
