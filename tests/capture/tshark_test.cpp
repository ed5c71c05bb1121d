// A capture decoded by tshark says what the trace says: every BPDU sent in
// the run, one frame per trace line, in order, with the same fields.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "capture/bpdu_capture.h"
#include "host/drawing_file.h"
#include "tests/drawing_run.h"
#include "sim/calculate.h"
#include "sim/lan.h"
#include "sim/scenario.h"
#include "sim/world.h"
#include "stp/bridge.h"
#include "stp/network_builder.h"
#include "stp/path_cost.h"
#include "stp/port.h"
#include "stp/bpdu_listener.h"

namespace capturetest {
namespace {

// One sent BPDU as either side tells it; texts as the trace writes them.
struct Sent {
  // Both sides are brought to whole milliseconds, so times compare as integers without a
  // tolerance.
  std::int32_t timeMs = 0;
  std::string bridge;  // the short bridge text
  int port = 0, lan = 0, version = 0;
  std::string kind;  // "r", "c" or "tcn"
  // Stays 0 for a TCN on both sides, as do the cost, the times and the identifier texts, so
  // equality holds without a special case.
  unsigned flags = 0;
  std::string rootId, bridgeId, portId;
  long cost = 0;
  // Message age, max age, hello time and forward delay, in whole seconds.
  int times[4] = {};

  friend bool operator==(const Sent& a, const Sent& b) {
    return a.timeMs == b.timeMs && a.bridge == b.bridge && a.port == b.port && a.lan == b.lan &&
           a.version == b.version && a.kind == b.kind && a.flags == b.flags && a.rootId == b.rootId &&
           a.bridgeId == b.bridgeId && a.portId == b.portId && a.cost == b.cost &&
           std::equal(a.times, a.times + 4, b.times);
  }
  friend std::ostream& operator<<(std::ostream& os, const Sent& s) {
    os << s.timeMs << " ms [" << s.bridge << "]." << s.port << " lan " << s.lan << " v" << s.version << s.kind
       << " flags " << std::hex << s.flags << std::dec;
    if (s.kind != "tcn")
      os << " root " << s.rootId << " cost " << s.cost << " bridge " << s.bridgeId << " port " << s.portId
         << " times " << s.times[0] << " " << s.times[1] << " " << s.times[2] << " " << s.times[3];
    return os;
  }
};

// The flags octet a trace body's flag characters stand for.
unsigned FlagsOf(const std::string& body) {
  // The body must have at least 16 characters, since the places are read directly. An "r" body
  // with " Dsgn ", 'L' and 'F' and no other flag gives 0x0C + 0x10 + 0x20 = 0x3C.
  unsigned flags = body[4] == 't' ? 0x01 : 0;
  if (body[15] == 'a') flags |= 0x80;
  // A configuration BPDU has just the topology change and acknowledgment bits, so the places
  // between them are not read.
  if (body[1] != 'r') return flags;
  if (body[5] == 'P') flags |= 0x02;
  const std::string role = body.substr(6, 6);
  flags |= (role == " AltB " ? 1u : role == " Root " ? 2u : role == " Dsgn " ? 3u : 0u) << 2;
  if (body[12] == 'L') flags |= 0x10;
  if (body[13] == 'F') flags |= 0x20;
  if (body[14] == 'A') flags |= 0x40;
  return flags;
}

// The sent BPDUs of a trace: "   ttt.mmm  bbb.pp>ll  body".
std::vector<Sent> SentInTrace(const std::string& trace) {
  std::vector<Sent> out;
  std::istringstream in(trace);
  for (std::string line; std::getline(in, line);) {
    const std::size_t dot = line.find('.');
    // Everything is placed relative to the first dot, the one in the time. A line without '>'
    // twelve characters after it is some other trace text and is passed over.
    if (dot == std::string::npos || line.size() < dot + 20 || line[dot + 12] != '>') continue;
    Sent s;
    s.timeMs = std::stoi(line.substr(0, dot)) * 1000 + std::stoi(line.substr(dot + 1, 3));
    s.bridge = line.substr(dot + 6, 3);
    s.port = std::stoi(line.substr(dot + 10, 2), nullptr, 16);
    s.lan = std::stoi(line.substr(dot + 13, 2), nullptr, 16);
    const std::string body = line.substr(dot + 17);
    s.version = body[0] - '0';
    // A TCN ends after its kind. It is stored at once because the places counted from the end
    // below would underflow on so short a body.
    if (body.compare(1, 3, "tcn") == 0) {
      s.kind = "tcn";
      out.push_back(s);
      continue;
    }
    s.kind = body.substr(1, 1);
    s.flags = FlagsOf(body);
    // Bridge texts hold blanks, so the vector is read by place: the root
    // identifier, the cost, then from the end the times (13 characters), the
    // port identifier and the bridge identifier.
    s.rootId = body.substr(18, 8);
    // A body of 60 characters puts the times at 47, the port identifier at 40 and the bridge
    // identifier at 30, which leaves characters 26 to 29 for the cost, whatever its width.
    const std::size_t times = body.size() - 13, port = times - 7, bridge = port - 10;
    s.cost = std::stol(body.substr(26, bridge - 26));
    s.bridgeId = body.substr(bridge, 8);
    s.portId = body.substr(port, 5);
    std::istringstream rest(body.substr(times));
    rest >> s.times[0] >> s.times[1] >> s.times[2] >> s.times[3];
    out.push_back(s);
  }
  return out;
}

std::vector<std::string> Split(const std::string& line, char sep) {
  std::vector<std::string> out;
  std::string field;
  std::istringstream in(line);
  while (std::getline(in, field, sep)) out.push_back(field);
  // getline yields nothing after a closing separator, so the last empty field is added by hand:
  // "a|b|" gives three fields. TCN rows end in empty fields and would otherwise fail the field
  // count.
  if (!line.empty() && line.back() == sep) out.emplace_back();
  return out;
}

// "8000.  1" from a priority, its extension and a system ID whose last three
// octets are the bridge number's hexadecimal digits; the trace blanks
// leading zeros.
std::string BridgeIdText(const std::string& prio, const std::string& ext, const std::string& hw) {
  std::string digits;
  // Each of the last three octets is the character code of one digit: 32:32:32 becomes "222",
  // which with priority 32768 and extension 0 gives "8000.222".
  for (std::size_t i = 9; i < hw.size(); i += 3) digits += static_cast<char>(std::stoi(hw.substr(i, 2), nullptr, 16));
  char text[32];
  // tshark shows the 16-bit priority field as two numbers; their sum is the field as the trace
  // prints it.
  std::snprintf(text, sizeof text, "%04lx.%3lx", std::stol(prio) + std::stol(ext), std::stol(digits, nullptr, 16));
  return text;
}

// SentInCapture reads these by index, so a field inserted or moved here shifts the numbers used
// there.
constexpr const char* kFields[] = {"frame.time_epoch", "frame.interface_name", "eth.dst", "eth.src", "llc.dsap",
                                   "llc.ssap", "stp.version", "stp.type", "stp.flags", "stp.root.prio",
                                   "stp.root.ext", "stp.root.hw", "stp.root.cost", "stp.bridge.prio",
                                   "stp.bridge.ext", "stp.bridge.hw", "stp.port", "stp.msg_age", "stp.max_age",
                                   "stp.hello", "stp.forward"};

// The frames of a capture as tshark decodes them.
std::vector<Sent> SentInCapture(const std::filesystem::path& file) {
  std::string command = "tshark -r '" + file.string() + "' -T fields -E separator='|'";
  for (const char* f : kFields) command += std::string(" -e ") + f;
  command += " 2>/dev/null";
  FILE* pipe = ::popen(command.c_str(), "r");
  EXPECT_NE(pipe, nullptr) << command;
  std::string text;
  char buf[4096];
  while (pipe && std::fgets(buf, sizeof buf, pipe)) text += buf;
  // A pipe that never opened counts as a failed status too, so an empty result cannot pass
  // unnoticed.
  const int status = pipe ? ::pclose(pipe) : -1;
  EXPECT_EQ(status, 0) << "tshark failed (is it installed? bash scripts/setup installs it)";
  std::vector<Sent> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    const auto f = Split(line, '|');
    // A row of another width would be indexed wrongly or past its end, so it is reported and left
    // out.
    if (f.size() != std::size(kFields)) {
      ADD_FAILURE() << "tshark line: " << line;
      continue;
    }
    EXPECT_EQ(f[2], "01:80:c2:00:00:00");
    EXPECT_EQ(f[4], "0x42");
    EXPECT_EQ(f[5], "0x42");
    Sent s;
    // Rounded rather than cut off, because seconds times 1000 can land a hair below the whole
    // millisecond.
    s.timeMs = static_cast<std::int32_t>(std::lround(std::stod(f[0]) * 1000));
    EXPECT_EQ(f[1].rfind("LAN ", 0), 0u) << f[1];
    s.lan = std::stoi(f[1].substr(4), nullptr, 16);
    // Source 02:bb:bb:bb:bb:pp.
    const long bridge = std::stol(f[3].substr(3, 2) + f[3].substr(6, 2) + f[3].substr(9, 2) + f[3].substr(12, 2),
                                  nullptr, 16);
    char shortText[8];
    // Three places padded with blanks, as in the trace, so bridge 1 becomes "  1".
    std::snprintf(shortText, sizeof shortText, "%3lx", bridge & 0xFFF);
    s.bridge = shortText;
    s.port = std::stoi(f[3].substr(15, 2), nullptr, 16);
    s.version = std::stoi(f[6]);
    const int type = std::stoi(f[7], nullptr, 16);
    // An unknown type becomes "?", which then shows up as a difference in Compare instead of being
    // dropped.
    s.kind = type == 0x80 ? "tcn" : type == 2 ? "r" : type == 0 ? "c" : "?";
    if (s.kind != "tcn") {
      s.flags = static_cast<unsigned>(std::stoul(f[8], nullptr, 16));
      s.rootId = BridgeIdText(f[9], f[10], f[11]);
      s.cost = std::stol(f[12]);
      s.bridgeId = BridgeIdText(f[13], f[14], f[15]);
      const unsigned port = static_cast<unsigned>(std::stoul(f[16], nullptr, 16));
      char portText[16];
      // Priority octet, then port number: 0x8003 becomes "80.03".
      std::snprintf(portText, sizeof portText, "%02x.%02x", port >> 8, port & 0xFF);
      s.portId = portText;
      // The trace shows whole seconds.
      for (int i = 0; i < 4; ++i) s.times[i] = static_cast<int>(std::floor(std::stod(f[17 + static_cast<std::size_t>(i)])));
    }
    out.push_back(s);
  }
  return out;
}

const std::filesystem::path kExamples = std::filesystem::path(__FILE__).parent_path() / ".." / ".." / "examples";

// Holds what a test and Compare share. A test runs a simulation that fills the trace and the
// capture file, sets frames from the capture's own count, and calls Compare only after the file's
// stream has been closed.
class TsharkTest : public ::testing::Test {
 protected:
  void TearDown() override {
    std::filesystem::remove(file);
    // This default is set through a free function and outlives the fixture, so it is put back for
    // the next test.
    SetDefaultPathCost(kInitialDefaultPathCost);
  }

  // Both sides one for one; returns how many of each kind were sent.
  std::map<std::string, int> Compare() {
    const std::vector<Sent> traced = SentInTrace(trace.str());
    const std::vector<Sent> captured = SentInCapture(file);
    EXPECT_EQ(captured.size(), traced.size());
    // The capture's own count is a third witness: it tells frames that were never written from
    // frames that tshark failed to decode.
    EXPECT_EQ(captured.size(), frames);
    std::map<std::string, int> kinds;
    // Runs over the shorter list, so that even with differing counts the first pair is still
    // compared and printed.
    for (std::size_t i = 0; i < std::min(traced.size(), captured.size()); ++i) {
      EXPECT_EQ(captured[i], traced[i]) << "BPDU " << i;
      ++kinds[traced[i].kind];
      // One lost frame would shift all later pairs, so the first failure ends the loop; the counts
      // are then incomplete.
      if (::testing::Test::HasFailure()) break;
    }
    return kinds;
  }

  // The process number keeps test processes running at the same time from overwriting each other's
  // capture.
  std::filesystem::path file = std::filesystem::temp_directory_path() /
                               ("rstpsim_capture_" + std::to_string(::getpid()) + ".pcapng");
  std::ostringstream trace;
  std::size_t frames = 0;
};

// Takes a port off its LAN and disables it in a running world. The bridge must exist and the slot
// must be filled. SetPortsFromLans comes last so that it works from the LANs as they are without
// this port.
void Unplug(SimWorld& world, std::int32_t bridge, std::uint8_t port) {
  StpPort* p = world.FindBridge(bridge)->portSlots[port];
  DetachFromLan(p);
  p->Disable();
  SetPortsFromLans(&world);
}

// A ring of four with bridges 2, 4 and an STP-compatible bridge 5 on a shared
// LAN; at 30 s bridge 3 loses its root port, which starts a topology change.
// Under either revision.
class TsharkRingTest : public TsharkTest, public ::testing::WithParamInterface<StpRevision> {};

TEST_P(TsharkRingTest, RingWithSharedLanAndAFailureAsTheTraceTellsIt) {
  SimScenario scenario("capture");
  ScopedBpduTrace tracing(scenario, trace);
  BridgeSettings rstp;
  rstp.revision = GetParam();
  NetworkBuilder net(scenario, rstp);
  for (int b = 1; b <= 4; ++b) net.AddBridge(b);
  BridgeSettings stp = rstp;
  stp.forceVersion = 0;
  net.AddBridge(5, stp);
  // Port 2 of each bridge meets port 1 of the next: 1 to 2, 2 to 3, 3 to 4, and for b = 4 the
  // remainder 0 leads back to bridge 1.
  for (int b = 1; b <= 4; ++b) net.Join({b, 2}, {b % 4 + 1, 1});
  // Giving the same number, 9, to all three plugs puts these ports on one LAN.
  for (PortAt p : {PortAt{2, 3}, PortAt{4, 3}, PortAt{5, 1}}) net.Plug(p, 9);
  net.Start();
  CalcInputs in;
  in.stabilitySecs = 20;
  // Times are in milliseconds; the hook then unplugs port 1 of bridge 3, its link to port 2 of
  // bridge 2.
  in.hasChangeAt = [](std::int32_t t) { return t == 30000; };
  in.changeHook = [](SimScenario& s) { Unplug(*s.tail, 3, 1); };
  {
    // The inner scope matters: on leaving it the listener goes first, then the capture, then the
    // stream, which flushes the file before tshark reads it.
    std::ofstream out(file, std::ios::binary);
    capture::BpduCapture capture(out);
    ScopedBpduListener listening(capture);
    Calculate(scenario, in);
    frames = capture.FrameCount();
    EXPECT_TRUE(capture.Good());
  }
  // Had the run ended before 30 s, the failure would never have happened and the TCN check below
  // would prove nothing.
  ASSERT_GT(scenario.tail->Time(), 30000);
  const auto kinds = Compare();
  EXPECT_GT(kinds.count("r") ? kinds.at("r") : 0, 0);
  EXPECT_GT(kinds.count("c") ? kinds.at("c") : 0, 0) << "the designated port facing bridge 5 speaks STP";
  EXPECT_GT(kinds.count("tcn") ? kinds.at("tcn") : 0, 0) << "bridge 5 reports the topology change";
  // The comparison above covers both revisions; what follows holds for the 2004 one alone.
  if (GetParam() != StpRevision::Rev2004) return;
  // 802.1D-2004's own BPDUs as tshark reads them: every RST BPDU says it
  // carries no version 1 information, and the alternate's agreement is an
  // RST BPDU with the Alternate/Backup role and the Agreement flag.
  const std::string command = "tshark -r '" + file.string() +
                              "' -Y stp.type==2 -T fields -E separator='|' -e stp.version_1_length"
                              " -e stp.flags.port_role -e stp.flags.agreement";
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string text;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) text.append(buf, n);
  EXPECT_EQ(::pclose(pipe), 0);
  std::istringstream lines(text);
  int rst = 0, alternateAgreements = 0;
  for (std::string line; std::getline(lines, line);) {
    const std::vector<std::string> f = Split(line, '|');
    ASSERT_EQ(f.size(), 3u) << line;
    ++rst;
    EXPECT_EQ(f[0], "0") << line;
    // Role 1 is Alternate/Backup, the same code FlagsOf uses; a set flag is accepted in either
    // spelling, "1" or "True".
    if (f[1] == "1" && (f[2] == "1" || f[2] == "True")) ++alternateAgreements;
  }
  EXPECT_GT(rst, 0);
  EXPECT_GT(alternateAgreements, 0) << text.substr(0, 400);
}

// Runs the ring once for each revision, with the revision's name in the test's name.
INSTANTIATE_TEST_SUITE_P(Revisions, TsharkRingTest, ::testing::Values(StpRevision::D8, StpRevision::Rev2004),
                         [](const auto& revision) { return revision.param == StpRevision::D8 ? "D8" : "Rev2004"; });

TEST_F(TsharkTest, WorkedExampleDrawing) {
  fixture::DrawingRun run;
  std::string error;
  ASSERT_TRUE(run.Open(kExamples / "worked_example.json", trace, error)) << error;
  {
    std::ofstream out(file, std::ios::binary);
    capture::BpduCapture capture(out);
    const report::RunFigures figures = run.Calculate(&capture);
    // The run's own figure must agree with the capture before the frames are compared one by one.
    EXPECT_EQ(static_cast<std::size_t>(figures.bpdusSent), capture.FrameCount());
    frames = capture.FrameCount();
  }
  EXPECT_GT(Compare()["r"], 20);
}

// The worked example with a recorded failure: bridge 222 is switched off at
// 20 s and on again at 24 s, stored in the drawing's change list as the
// recorder stores it.
TEST_F(TsharkTest, WorkedExampleWithARecordedFailure) {
  std::string error;
  host::Ref<host::MemDocument> doc;
  ASSERT_EQ(host::ReadDrawing(kExamples / "worked_example.json", doc, error), host::kOk) << error;
  host::MemPage& page = *doc->pages().front();
  std::vector<std::string> bodyIds;
  for (const auto& s : page.shapes())
    if (s->name().rfind("Bridge", 0) == 0) {
      // Each bridge group's first child supplies the identifier, in page order, so bodyIds[1]
      // belongs to the second bridge, 222.
      ASSERT_EQ(s->children()[0]->GetUniqueId(bodyIds.emplace_back()), host::kOk);
    }
  ASSERT_EQ(bodyIds.size(), 2u);
  const host::Ref<host::MemShape> list = page.FindByName("ChangeList");
  for (const char* change : {" 20000 ? 1 3", " 24000 ? 3 1"}) {
    std::string stored = std::string("\"2 1") + change + "\"";
    // The identifier is known only at run time, so it takes the place of the question mark. The
    // inner quotes stay, as they make the formula a text value.
    stored.replace(stored.find('?'), 1, bodyIds[1]);
    int row = 0;
    // Rows are appended, so the change at 20 s stands before the one at 24 s.
    ASSERT_EQ(list->AddRow(host::kSectionUser, host::kRowLast, 0, row), host::kOk);
    host::Ref<host::Cell> cell;
    ASSERT_EQ(list->GetCellSrc(host::kSectionUser, row, host::kUserValue, cell), host::kOk);
    ASSERT_EQ(cell->SetFormula(stored), host::kOk);
  }
  const auto drawing = std::filesystem::temp_directory_path() /
                       ("rstpsim_capture_failure_" + std::to_string(::getpid()) + ".json");
  ASSERT_EQ(host::WriteDrawing(*doc, drawing, error), host::kOk) << error;

  fixture::DrawingRun run;
  ASSERT_TRUE(run.Open(drawing, trace, error)) << error;
  // TearDown removes just the capture, so this second temporary file is deleted here, once it has
  // been opened.
  std::filesystem::remove(drawing);
  ASSERT_EQ(run.controller().changes().GetSize(), 2) << "the changes are read back";
  {
    std::ofstream out(file, std::ios::binary);
    capture::BpduCapture capture(out);
    run.Calculate(&capture);
    frames = capture.FrameCount();
  }
  // The run has to go past the second change, or the restart checked below could not have been
  // recorded.
  ASSERT_GT(run.scenario().tail->Time(), 24000);
  Compare();
  // 222 is silent while off, starts again believing itself root, and the
  // topology change that follows is signalled.
  bool whileOff = false, restarted = false, tc = false;
  for (const Sent& s : SentInTrace(trace.str())) {
    // The lower bound leaves out BPDUs stamped up to one millisecond after the switch-off; the
    // upper bound still includes 24 s itself.
    if (s.timeMs > 20001 && s.timeMs <= 24000 && s.bridge == "222") whileOff = true;
    if (s.timeMs > 24000 && s.bridge == "222" && s.rootId == "8000.222") restarted = true;
    // Only the topology change bit of a configuration or RST BPDU counts here, since a TCN's flags
    // stay 0.
    if (s.timeMs > 24000 && (s.flags & 0x01)) tc = true;
  }
  EXPECT_FALSE(whileOff);
  EXPECT_TRUE(restarted);
  EXPECT_TRUE(tc);
}

}  // namespace
}  // namespace capturetest
