/*
 * Turns each call into one pcapng block: the body is built in a string, then Block frames it with
 * its type and length and hands it to the stream in a single write. The constructor emits the
 * section header, so it precedes the blocks that follow, and a packet may name only an interface
 * that AddInterface has already returned.
 */
#include "capture/pcapng.h"

#include <stdexcept>

namespace capture {

namespace {

constexpr std::uint32_t kSectionHeader = 0x0A0D0D0A;
constexpr std::uint32_t kInterfaceDescription = 0x00000001;
constexpr std::uint32_t kEnhancedPacket = 0x00000006;
constexpr std::uint16_t kLinkTypeEthernet = 1;
constexpr std::uint16_t kOptEnd = 0, kOptIfName = 2, kOptIfDescription = 3, kOptIfTsResol = 9;

// Blocks are written in the host's byte order, which the section header's
// byte-order magic tells a reader.
template <class T>
void Put(std::string& s, T v) {
  s.append(reinterpret_cast<const char*>(&v), sizeof v);
}

// Zero-fills to a multiple of four octets: 5 octets gain 3, while 8 gain none because of the outer
// modulo.
void Pad(std::string& s) { s.append((4 - s.size() % 4) % 4, '\0'); }

void Option(std::string& s, std::uint16_t code, const std::string& value) {
  Put(s, code);
  // The length is taken before padding, so a reader can tell the value from its filler.
  Put(s, static_cast<std::uint16_t>(value.size()));
  s += value;
  Pad(s);
}

}  // namespace

PcapngWriter::PcapngWriter(std::ostream& out) : out_(out) {
  std::string body;
  Put(body, std::uint32_t{0x1A2B3C4D});
  Put(body, std::uint16_t{1});  // version 1.0
  Put(body, std::uint16_t{0});
  Put(body, std::int64_t{-1});  // section length not given
  Block(kSectionHeader, body);
}

std::uint32_t PcapngWriter::AddInterface(const std::string& name, const std::string& description) {
  if (name.size() > 0xFFFF || description.size() > 0xFFFF) throw std::length_error("pcapng option too long");
  std::string body;
  Put(body, kLinkTypeEthernet);
  Put(body, std::uint16_t{0});
  Put(body, std::uint32_t{0});  // no snap length limit
  Option(body, kOptIfName, name);
  if (!description.empty()) Option(body, kOptIfDescription, description);
  Option(body, kOptIfTsResol, std::string(1, '\x03'));  // 10^-3 s
  Put(body, kOptEnd);
  Put(body, std::uint16_t{0});
  Block(kInterfaceDescription, body);
  return interfaces_++;
}

void PcapngWriter::WritePacket(std::uint32_t interface, std::uint64_t timeMs, std::span<const std::uint8_t> frame) {
  if (interface >= interfaces_) throw std::out_of_range("pcapng packet on an interface not described");
  std::string body;
  Put(body, interface);
  // The high half goes first whatever the host's byte order.
  Put(body, static_cast<std::uint32_t>(timeMs >> 32));
  Put(body, static_cast<std::uint32_t>(timeMs));
  Put(body, static_cast<std::uint32_t>(frame.size()));
  Put(body, static_cast<std::uint32_t>(frame.size()));
  body.append(reinterpret_cast<const char*>(frame.data()), frame.size());
  Pad(body);
  Block(kEnhancedPacket, body);
}

void PcapngWriter::Block(std::uint32_t type, const std::string& body) {
  // The 12 octets are the type and the two copies of the length: the section header's 16-octet
  // body makes a block of 28.
  const std::uint32_t total = static_cast<std::uint32_t>(body.size() + 12);
  std::string block;
  Put(block, type);
  Put(block, total);
  block += body;
  Put(block, total);
  out_.write(block.data(), static_cast<std::streamsize>(block.size()));
}

}  // namespace capture
