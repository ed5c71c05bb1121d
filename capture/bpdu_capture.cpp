/*
 * Turns each BPDU reported as sent into an Ethernet frame and writes it to the capture, on an
 * interface registered the first time its LAN is seen.
 */
#include "capture/bpdu_capture.h"

#include <algorithm>
#include <cstdio>

#include "stp/bpdu_encoding.h"
#include "stp/bridge.h"
#include "stp/port.h"

namespace capture {

namespace {
constexpr std::size_t kMinimumFrame = 60;  // without the frame check sequence
constexpr std::uint8_t kLlcBpdu = 0x42;
constexpr std::uint8_t kLlcUnnumbered = 0x03;
}  // namespace

MacAddress PortAddress(std::int32_t bridgeNumber, std::uint8_t portNumber) {
  const auto n = static_cast<std::uint32_t>(bridgeNumber);
  // 0x02 marks a locally administered unicast address; the bridge number follows, high byte first,
  // so bridge 258 port 3 gives 02:00:00:01:02:03.
  return {0x02, static_cast<std::uint8_t>(n >> 24), static_cast<std::uint8_t>(n >> 16),
          static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n), portNumber};
}

std::vector<std::uint8_t> BpduFrame(const MacAddress& source, const Bpdu& b) {
  const std::vector<std::uint8_t> bpdu = EncodeBpdu(b);
  std::vector<std::uint8_t> frame(kBridgeGroupAddress.begin(), kBridgeGroupAddress.end());
  frame.insert(frame.end(), source.begin(), source.end());
  // Counts the three LLC bytes and the BPDU but not the padding, so a reader can tell them apart:
  // 36 bytes of BPDU give 39.
  const std::size_t length = 3 + bpdu.size();
  frame.push_back(static_cast<std::uint8_t>(length >> 8));
  frame.push_back(static_cast<std::uint8_t>(length));
  frame.insert(frame.end(), {kLlcBpdu, kLlcBpdu, kLlcUnnumbered});
  frame.insert(frame.end(), bpdu.begin(), bpdu.end());
  // The max keeps resize from cutting a longer frame short.
  frame.resize(std::max(frame.size(), kMinimumFrame), 0);
  return frame;
}

std::string LanInterfaceName(std::int32_t lanNumber) {
  char name[24];
  // The number is printed in hexadecimal: LAN 26 becomes "LAN 1a".
  std::snprintf(name, sizeof name, "LAN %x", static_cast<unsigned>(lanNumber));
  return name;
}

void BpduCapture::OnBpduSent(const StpPort& port, const Bpdu& b, std::int32_t timeMs, std::int32_t lanNumber) {
  auto [it, added] = interfaces_.try_emplace(lanNumber, 0);
  // Replaces the placeholder 0 with the writer's index, which later frames on this LAN reuse.
  if (added) it->second = writer_.AddInterface(LanInterfaceName(lanNumber), "simulated LAN segment");
  const std::vector<std::uint8_t> frame = BpduFrame(PortAddress(port.bridge->bridgeNumber, port.portNumber), b);
  // A negative time is clamped to 0, as the unsigned cast would wrap it to a huge one.
  writer_.WritePacket(it->second, static_cast<std::uint64_t>(std::max(timeMs, 0)), frame);
  ++frames_;
}

}  // namespace capture
