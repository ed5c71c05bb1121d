// The octets of each BPDU kind, field by field as 802.1w lays them out.
#include <gtest/gtest.h>

#include "stp/bpdu_encoding.h"

namespace {

// Fills every field whatever the type, so a test can show which fields a kind of BPDU leaves out.
// The path cost has four different octets, which makes a wrong byte order visible.
Bpdu Sample(std::uint8_t version, std::uint8_t type, std::uint32_t flags) {
  Bpdu b;
  b.version = version;
  b.type = type;
  b.flags = flags;
  b.vector.rootId = BridgeId(0x8000, BridgeUnique::OfBridge(0x111));
  b.vector.rootPathCost = 0x01020304;
  b.vector.designatedBridgeId = BridgeId(0x7000, BridgeUnique::OfBridge(0x222));
  b.vector.designatedPortId = PortId(0x80, 0x03);
  b.vector.bridgePortId = kBpduCopyPortId;  // never on the wire
  b.times = {0x0180, 0x1400, 0x0200, 0x0F00};
  return b;
}

// The 30 octets that follow the flags in both RST and Configuration BPDUs. With the five octets
// before them they make 35, and the RST's closing Version 1 Length makes 36. A bridge's unique
// part takes six octets, its hexadecimal digits right-aligned after spaces.
const std::vector<std::uint8_t> kInfo = {
    0x80, 0x00, ' ', ' ', ' ', '1', '1', '1',  // root identifier
    0x01, 0x02, 0x03, 0x04,                    // root path cost
    0x70, 0x00, ' ', ' ', ' ', '2', '2', '2',  // bridge identifier
    0x80, 0x03,                                // port identifier
    0x01, 0x80, 0x14, 0x00, 0x02, 0x00, 0x0F, 0x00,  // message age, max age, hello, forward delay
};

std::vector<std::uint8_t> Concat(std::vector<std::uint8_t> head, const std::vector<std::uint8_t>& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

TEST(BpduEncoding, RstBpduCarriesEveryFlagAndVersion1Length) {
  // Everything but the topology change acknowledgment: 0x01, 0x02, role 0x0C, 0x10, 0x20 and 0x40
  // add up to the 0x7F expected below.
  const std::uint32_t flags = bpdu::kTc | bpdu::kProposal | (bpdu::kRoleDesignated << bpdu::kRoleShift) |
                              bpdu::kLearning | bpdu::kForwarding | bpdu::kAgreement;
  const auto octets = EncodeBpdu(Sample(2, bpdu::kTypeRst, flags));
  EXPECT_EQ(octets, Concat(Concat({0x00, 0x00, 0x02, 0x02, 0x7F}, kInfo), {0x00}));
  EXPECT_EQ(octets.size(), 36u);
}

TEST(BpduEncoding, ConfigurationBpduHasNoVersion1Length) {
  const auto octets = EncodeBpdu(Sample(0, bpdu::kTypeConfig, bpdu::kTc | bpdu::kTcAck));
  EXPECT_EQ(octets, Concat({0x00, 0x00, 0x00, 0x00, 0x81}, kInfo));
  EXPECT_EQ(octets.size(), 35u);
}

TEST(BpduEncoding, TcnBpduIsFourOctetsWhateverElseItHolds) {
  EXPECT_EQ(EncodeBpdu(Sample(0, bpdu::kTypeTcn, 0xFF)), (std::vector<std::uint8_t>{0x00, 0x00, 0x00, 0x80}));
}

// Octet 4 holds the flags, after two octets of protocol identifier, the version and the type. No
// other flag is set, so the octet must equal the shifted role alone.
TEST(BpduEncoding, RoleBitsSitInBitsTwoAndThree) {
  for (std::uint32_t role : {bpdu::kRoleUnknown, bpdu::kRoleAltBackup, bpdu::kRoleRoot, bpdu::kRoleDesignated})
    EXPECT_EQ(EncodeBpdu(Sample(2, bpdu::kTypeRst, role << bpdu::kRoleShift))[4], role << 2) << role;
}

}  // namespace
