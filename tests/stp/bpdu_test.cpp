/*
 * Pins down the text forms of a BPDU and the log that stores BPDUs with a time and a LAN number.
 * The text tests build a BPDU, format it into a string stream and compare whole strings, so a
 * change of even one column fails them. The log tests fill an array, pass it through an archive
 * and back, and check what a damaged count or a logged copy leaves behind. Small helpers supply
 * the BPDUs, so each test sets only the fields it is about.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "sim/archive.h"
#include "sim/timer.h"
#include "network_fixture.h"
#include "stp/bpdu.h"

namespace stptest {
namespace {

// Times count in units of 1/256 second, hence the shift by 8: a message age of 1 s is stored as
// 0x0100. The field has 16 bits, so ages above 255 s would lose their high bits in the cast.
StpTimes DefaultTimes(std::uint16_t messageAgeSecs = 0) {
  return StpTimes{static_cast<std::uint16_t>(messageAgeSecs << 8), MsToTime(20000), MsToTime(2000),
                  MsToTime(15000)};
}

Bpdu RstFromBridge1(std::uint32_t flags) {
  Bpdu b;
  b.version = 2;
  b.type = bpdu::kTypeRst;
  b.flags = flags;
  b.vector = MakeBridgeVector(1);
  b.vector.designatedPortId = PortId(0x80, 1);
  b.times = DefaultTimes();
  return b;
}

std::string Body(const Bpdu& b) {
  std::ostringstream os;
  FormatBpdu(os, b);
  return os.str();
}

TEST(BpduText, GoldenBodies) {
  using namespace bpdu;
  EXPECT_EQ(Body(RstFromBridge1(kProposal | (kRoleDesignated << kRoleShift))),
            "2r  -P Dsgn ----  8000.  1   0  8000.  1  80.01   0  20  2  15");
  // The last group has one place for each of learning, forwarding, agreement and topology change
  // acknowledgment, so LFAa means that all four are set. Proposal is not set and leaves a dash
  // after the t.
  EXPECT_EQ(Body(RstFromBridge1(kTc | kLearning | kForwarding | kAgreement | kTcAck | (kRoleRoot << kRoleShift))),
            "2r  t- Root LFAa  8000.  1   0  8000.  1  80.01   0  20  2  15");
  EXPECT_EQ(Body(RstFromBridge1(kRoleAltBackup << kRoleShift)),
            "2r  -- AltB ----  8000.  1   0  8000.  1  80.01   0  20  2  15");
  EXPECT_EQ(Body(RstFromBridge1(0)), "2r  -- Unkn ----  8000.  1   0  8000.  1  80.01   0  20  2  15");

  Bpdu config;
  config.type = kTypeConfig;
  config.flags = kTc | kTcAck | kProposal;  // Proposal is not shown in a Configuration BPDU
  config.vector = MakeBridgeVector(1);
  config.vector.rootPathCost = 19;
  config.vector.designatedBridgeId = BridgeId(0x8000, BridgeUnique::OfBridge(2));
  config.vector.designatedPortId = PortId(0x80, 3);
  config.times = DefaultTimes(1);
  EXPECT_EQ(Body(config), "0c  t. .... ...a  8000.  1  19  8000.  2  80.03   1  20  2  15");

  Bpdu tcn;
  tcn.type = kTypeTcn;
  tcn.flags = 0xFF;  // whatever else it holds
  tcn.vector = MakeBridgeVector(5);
  EXPECT_EQ(Body(tcn), "0tcn                                         .");

  // An unknown type is printed as a character, which is why a letter is used here. A version that
  // is not valid replaces the rest of the body, even though the type is a good one.
  Bpdu unknown = RstFromBridge1(0);
  unknown.type = 'X';
  EXPECT_EQ(Body(unknown), "2 X ??? Unknown type!");
  Bpdu badVersion = RstFromBridge1(0);
  badVersion.version = 3;
  EXPECT_EQ(Body(badVersion), "3invalid version!");
}

// Both kinds of line show bridge, port, direction and LAN, the numbers in hexadecimal: LAN 10
// appears as a. A false last argument gives the > of a sent BPDU, a true one the < of a received
// BPDU.
TEST(BpduText, ListingAndTraceLines) {
  Network net;
  net.AddBridge(1);
  net.AddBridge(0x2a);
  StpPort* port = net.Plug({0x2a, 1}, 10);
  net.Plug({1, 1}, 10);
  std::ostringstream out;
  const Bpdu b = RstFromBridge1(bpdu::kProposal | (bpdu::kRoleDesignated << bpdu::kRoleShift));

  Bpdu config = b;
  config.version = 0;
  config.type = bpdu::kTypeConfig;
  config.flags = bpdu::kTc | bpdu::kTcAck;
  Bpdu tcn;
  tcn.type = bpdu::kTypeTcn;

  FormatBpduLine(out, *port, b, 10, false);
  FormatBpduLine(out, *port, b, 0, true);
  // The trace line is not handed a time; it prints the one on this clock, in seconds with three
  // decimals, so 2500 ms becomes 2.500.
  net.Scenario().head->timerService->time = 2500;
  TraceBpdu(out, *port, b, port->LanNumber(), true);
  out.fill('0');  // a line is the same whatever fill the stream has
  TraceBpdu(out, *port, b, port->LanNumber(), false);
  net.Scenario().head->timerService->time = 123456;
  TraceBpdu(out, *port, config, port->LanNumber(), false);
  TraceBpdu(out, *port, tcn, port->LanNumber(), true);
  EXPECT_EQ(out.str(),
            " 2a.01> a  2r  -P Dsgn ----  8000.  1   0  8000.  1  80.01   0  20  2  15\n"
            " 2a.01< 0  2r  -P Dsgn ----  8000.  1   0  8000.  1  80.01   0  20  2  15\n"
            "     2.500   2a.01< a  2r  -P Dsgn ----  8000.  1   0  8000.  1  80.01   0  20  2  15\n"
            "     2.500   2a.01> a  2r  -P Dsgn ----  8000.  1   0  8000.  1  80.01   0  20  2  15\n"
            "   123.456   2a.01> a  0c  t. .... ...a  8000.  1   0  8000.  1  80.01   0  20  2  15\n"
            "   123.456   2a.01< a  0tcn                                         .\n");
}

TEST(BpduLog, GrowsEmptiesAndSerializesInPlace) {
  StpBpduTsAy log;
  EXPECT_TRUE(log.IsEmpty());
  for (int i = 0; i < 7; ++i) {
    StpBpduTs& e = log.Add();
    EXPECT_EQ(e.bpdu.flags, 0u);  // new elements start zeroed
    e.bpdu = RstFromBridge1(static_cast<std::uint32_t>(i));
    e.time = 100 + i;
    e.lanNumber = i;
  }
  ASSERT_EQ(log.GetSize(), 7u);
  Archive out;
  log.Serialize(out);
  StpBpduTsAy copy;
  // Serialize both writes and reads: an archive constructed from bytes makes the same call load.
  Archive in(out.TakeBytes());
  copy.Serialize(in);
  EXPECT_EQ(copy, log);
  log.RemoveAll();
  EXPECT_TRUE(log.IsEmpty());
  // The first element held time 100 before RemoveAll, so a zero here shows that a slot used again
  // is cleared.
  EXPECT_EQ(log.Add().time, 0);
  EXPECT_EQ(log.GetSize(), 1u);
  // Embedded only: it has no run-time class of its own.
  EXPECT_EQ(log.GetRuntimeClass(), CObject::StaticClass());
}

TEST(BpduLog, ADamagedCountIsTheEndOfTheArchiveNotAHugeArray) {
  StpBpduTsAy log;
  log.Add().time = 5;
  Archive out;
  // The archive holds these four octets and no elements, so loading has to fail on the count,
  // before the log gives up the element it already has.
  out.Write32(0xFFFFFFFF);  // a count no archive of this size can hold
  Archive in(out.TakeBytes());
  try {
    log.Serialize(in);
    FAIL() << "expected end of file";
  } catch (const ArchiveException& e) {
    EXPECT_EQ(e.cause(), ArchiveException::kEndOfFile);
  }
  EXPECT_EQ(log.GetSize(), 1u);  // left as it was
}

TEST(BpduLog, LoggedCopiesCarryNoBridgePortId) {
  Bpdu b = RstFromBridge1(0);
  // Differs from the 0xFF octets expected below, so an identifier copied from the BPDU would show.
  b.vector.bridgePortId = PortId(0xA5, 0xA5);
  StpBpduTs e = StpBpduTs::Of(b, 7, 3);
  EXPECT_EQ(e.bpdu.vector.bridgePortId, PortId(0xFF, 0xFF));
  EXPECT_EQ(e.time, 7);
  EXPECT_EQ(e.lanNumber, 3);
}

}  // namespace
}  // namespace stptest
