// The BPDUs a calculation sends, as frames of a pcapng capture: one
// interface per LAN, named after the LAN's number as the drawing shows it,
// timestamps in simulated time, and each BPDU in an 802.3 frame with an LLC
// header to the bridge group address, from an address made of the sending
// bridge's number and port.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <ostream>
#include <vector>

#include "capture/pcapng.h"
#include "stp/bpdu_listener.h"

namespace capture {

using MacAddress = std::array<std::uint8_t, 6>;

// The bridge group address all BPDUs go to.
inline constexpr MacAddress kBridgeGroupAddress = {0x01, 0x80, 0xC2, 0x00, 0x00, 0x00};

// A locally administered address: 02, the bridge number in four octets, the
// port number.
MacAddress PortAddress(std::int32_t bridgeNumber, std::uint8_t portNumber);

// The 802.3 frame of a BPDU: destination, source, length, LLC DSAP and SSAP
// 0x42 with control 0x03 (UI), the BPDU, padded to the 60-octet minimum.
std::vector<std::uint8_t> BpduFrame(const MacAddress& source, const Bpdu& b);

// The interface name of a LAN: "LAN " and its number in hexadecimal.
std::string LanInterfaceName(std::int32_t lanNumber);

class BpduCapture : public BpduListener {
 public:
  explicit BpduCapture(std::ostream& out) : writer_(out) {}
  void OnBpduSent(const StpPort& port, const Bpdu& b, std::int32_t timeMs, std::int32_t lanNumber) override;

  std::size_t FrameCount() const { return frames_; }
  bool Good() const { return writer_.Good(); }

 private:
  PcapngWriter writer_;
  std::map<std::int32_t, std::uint32_t> interfaces_;  // by LAN number
  std::size_t frames_ = 0;
};

}  // namespace capture
