// The pcapng writer's blocks read back octet by octet, and the frame a BPDU
// travels in.
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "capture/bpdu_capture.h"
#include "capture/pcapng.h"
#include "stp/bpdu_encoding.h"

namespace capturetest {
namespace {

// Takes the writer's output apart again and compares it with literal values. Blocks cuts the
// stream into type and body, and Options walks the code and value pairs inside an interface
// description's body. U32 and U16 copy octets in the host's own byte order, so the section's
// byte-order mark is compared as a native number. The second test needs no stream: it builds a
// single BPDU frame and checks its header by position.
struct Block {
  std::uint32_t type;
  std::string body;
};

std::uint32_t U32(const std::string& s, std::size_t at) {
  std::uint32_t v;
  std::memcpy(&v, s.data() + at, 4);
  return v;
}
std::uint16_t U16(const std::string& s, std::size_t at) {
  std::uint16_t v;
  std::memcpy(&v, s.data() + at, 2);
  return v;
}

// Splits a capture into blocks, checking each block's two lengths agree and
// are a multiple of four.
std::vector<Block> Blocks(const std::string& file) {
  std::vector<Block> out;
  std::size_t at = 0;
  while (at < file.size()) {
    EXPECT_LE(at + 12, file.size());
    const std::uint32_t length = U32(file, at + 4);
    EXPECT_EQ(length % 4, 0u);
    EXPECT_LE(at + length, file.size());
    // EXPECT only records a failure, so the loop has to stop here itself: a length of 0 would
    // never advance, and one below 12 would wrap in the subtraction below.
    if (at + length > file.size() || length < 12) break;
    EXPECT_EQ(U32(file, at + length - 4), length);
    // The 12 octets are the type and the two copies of the length; a block of length 32 has a body
    // of 20.
    out.push_back({U32(file, at), file.substr(at + 8, length - 12)});
    at += length;
  }
  return out;
}

// The options of an interface description: code to value.
std::vector<std::pair<std::uint16_t, std::string>> Options(const std::string& body, std::size_t at) {
  std::vector<std::pair<std::uint16_t, std::string>> out;
  while (at + 4 <= body.size()) {
    const std::uint16_t code = U16(body, at), length = U16(body, at + 2);
    if (code == 0) break;
    out.emplace_back(code, body.substr(at + 4, length));
    // The length leaves out the padding: "LAN 1" has 5 octets, takes up 8, and moves the position
    // by 12 with its code and length.
    at += 4 + (length + 3u) / 4 * 4;
  }
  return out;
}

TEST(Pcapng, SectionInterfacesAndPacketsAsWritten) {
  std::ostringstream out;
  capture::PcapngWriter writer(out);
  EXPECT_EQ(writer.AddInterface("LAN 1"), 0u);
  EXPECT_EQ(writer.AddInterface("LAN a", "ten"), 1u);
  const std::vector<std::uint8_t> odd = {1, 2, 3, 4, 5};
  // The two halves of this timestamp differ, so swapped words would show, and five octets of data
  // force three of padding.
  writer.WritePacket(1, 0x100000002ull, odd);
  writer.WritePacket(0, 7, std::vector<std::uint8_t>(60, 0xAB));
  EXPECT_TRUE(writer.Good());
  EXPECT_THROW(writer.WritePacket(2, 0, odd), std::out_of_range);

  const auto blocks = Blocks(out.str());
  // Section, two interfaces and two packets; a sixth block would mean the refused packet had still
  // been written.
  ASSERT_EQ(blocks.size(), 5u);
  EXPECT_EQ(blocks[0].type, 0x0A0D0D0Au);
  EXPECT_EQ(U32(blocks[0].body, 0), 0x1A2B3C4Du);
  EXPECT_EQ(U16(blocks[0].body, 4), 1u);

  EXPECT_EQ(blocks[1].type, 1u);
  EXPECT_EQ(U16(blocks[1].body, 0), 1u) << "Ethernet";
  EXPECT_EQ(Options(blocks[1].body, 8),
            (std::vector<std::pair<std::uint16_t, std::string>>{{2, "LAN 1"}, {9, "\x03"}}));
  EXPECT_EQ(Options(blocks[2].body, 8),
            (std::vector<std::pair<std::uint16_t, std::string>>{{2, "LAN a"}, {3, "ten"}, {9, "\x03"}}));

  EXPECT_EQ(blocks[3].type, 6u);
  EXPECT_EQ(U32(blocks[3].body, 0), 1u);
  EXPECT_EQ(U32(blocks[3].body, 4), 1u) << "timestamp, high word";
  EXPECT_EQ(U32(blocks[3].body, 8), 2u) << "timestamp, low word";
  EXPECT_EQ(U32(blocks[3].body, 12), 5u);
  EXPECT_EQ(U32(blocks[3].body, 16), 5u);
  EXPECT_EQ(blocks[3].body.substr(20), std::string("\x01\x02\x03\x04\x05\0\0\0", 8)) << "padded to four";
  EXPECT_EQ(U32(blocks[4].body, 8), 7u);
}

TEST(Pcapng, BpduFrameIs8023WithLlcFromThePortsAddress) {
  Bpdu tcn;
  tcn.type = bpdu::kTypeTcn;
  const auto source = capture::PortAddress(0x111, 3);
  // The bridge number fills four octets, 0x111 becoming 00 00 01 11, and the port number is the
  // last octet.
  EXPECT_EQ(source, (capture::MacAddress{0x02, 0x00, 0x00, 0x01, 0x11, 0x03}));
  const auto frame = capture::BpduFrame(source, tcn);
  ASSERT_EQ(frame.size(), 60u) << "padded to the minimum";
  EXPECT_EQ(std::vector<std::uint8_t>(frame.begin(), frame.begin() + 6),
            (std::vector<std::uint8_t>{0x01, 0x80, 0xC2, 0x00, 0x00, 0x00}));
  EXPECT_EQ(std::vector<std::uint8_t>(frame.begin() + 6, frame.begin() + 12),
            std::vector<std::uint8_t>(source.begin(), source.end()));
  EXPECT_EQ(frame[12], 0);
  EXPECT_EQ(frame[13], 7) << "length: LLC header and the four octets of a TCN BPDU";
  EXPECT_EQ(std::vector<std::uint8_t>(frame.begin() + 14, frame.begin() + 21),
            (std::vector<std::uint8_t>{0x42, 0x42, 0x03, 0x00, 0x00, 0x00, 0x80}));
  // LAN numbers are written in hexadecimal, so 10 becomes "a".
  EXPECT_EQ(capture::LanInterfaceName(10), "LAN a");
}

}  // namespace
}  // namespace capturetest
