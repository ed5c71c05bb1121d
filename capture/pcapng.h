// A small pcapng writer: one section, Ethernet interfaces with millisecond
// timestamps, and Enhanced Packet Blocks, written as they come.
#pragma once

#include <cstdint>
#include <ostream>
#include <span>
#include <string>

namespace capture {

class PcapngWriter {
 public:
  // Writes the Section Header Block at once.
  explicit PcapngWriter(std::ostream& out);

  // Describes a new Ethernet interface named `name`; returns its index.
  std::uint32_t AddInterface(const std::string& name, const std::string& description = {});
  // One frame seen on an interface at `timeMs` (timestamps count
  // milliseconds). The frame is stored whole.
  void WritePacket(std::uint32_t interface, std::uint64_t timeMs, std::span<const std::uint8_t> frame);

  std::uint32_t InterfaceCount() const { return interfaces_; }
  // False once a write to the stream has failed.
  bool Good() const { return static_cast<bool>(out_); }

 private:
  void Block(std::uint32_t type, const std::string& body);

  std::ostream& out_;
  std::uint32_t interfaces_ = 0;
};

}  // namespace capture
