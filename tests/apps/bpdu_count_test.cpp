// One count of the BPDUs a run sends: the run's text, its JSON, its report
// and its capture, decoded by tshark, agree on every page, over the window
// the text states, which is the window of the port times too.
#include <gtest/gtest.h>

#include <cstdio>
#include <iomanip>
#include <map>
#include <regex>
#include <sstream>

#include <nlohmann/json.hpp>

#include "tests/apps/tool_runner.h"

namespace {

using nlohmann::json;
using tool::Folder;
using tool::Result;
using tool::Rstpsim;

struct Counts {
  int rst = 0, config = 0, tcn = 0;
  friend bool operator==(const Counts&, const Counts&) = default;
};

std::ostream& operator<<(std::ostream& os, const Counts& c) {
  return os << "RST " << c.rst << ", Configuration " << c.config << ", TCN " << c.tcn;
}

// The frames of a capture by the LAN of their interface ("LAN a" is 10).
std::map<int, Counts> CapturedPerLan(const std::filesystem::path& file) {
  const std::string command =
      "tshark -r '" + file.string() + "' -T fields -E separator='|' -e frame.interface_name -e stp.type 2>/dev/null";
  FILE* pipe = ::popen(command.c_str(), "r");
  EXPECT_NE(pipe, nullptr);
  std::string text;
  char buf[4096];
  while (pipe && std::fgets(buf, sizeof buf, pipe)) text += buf;
  EXPECT_EQ(pipe ? ::pclose(pipe) : -1, 0) << "tshark failed (bash scripts/setup installs it)";
  std::map<int, Counts> lans;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    const std::size_t bar = line.find('|');
    if (bar == std::string::npos || line.rfind("LAN ", 0) != 0) {
      ADD_FAILURE() << "tshark line: " << line;
      continue;
    }
    Counts& c = lans[std::stoi(line.substr(4, bar - 4), nullptr, 16)];
    const int type = std::stoi(line.substr(bar + 1), nullptr, 16);
    (type == 2 ? c.rst : type == 0x80 ? c.tcn : c.config)++;
  }
  return lans;
}

Counts Of(const json& j) { return {j["rst"].get<int>(), j["config"].get<int>(), j["tcn"].get<int>()}; }

struct Page {
  const char* what;
  const char* topology;  // empty: the bundled example named by `what`
};

void PrintTo(const Page& page, std::ostream* os) { *os << page.what; }

class OneBpduCount : public ::testing::TestWithParam<Page> {};

TEST_P(OneBpduCount, RunJsonReportAndCaptureAgreeOverTheStatedWindow) {
  Folder dir;
  const Page& page = GetParam();
  if (*page.topology) {
    tool::WriteFile(dir / "net.txt", page.topology);
    const Result made = Rstpsim(dir.path(), {"new", "--from", "net.txt", "-o", "page.json"});
    ASSERT_EQ(made.exit, 0) << made.err;
  } else {
    tool::WriteFile(dir / "page.json", tool::ReadFile(tool::Example(page.what)));
  }
  const Result text = Rstpsim(dir.path(), {"run", "page.json", "--results", "."});
  ASSERT_EQ(text.exit, 0) << text.err;
  const Result run = Rstpsim(dir.path(), {"run", "page.json", "--results", ".", "--json", "--pcap", "run.pcapng"});
  ASSERT_EQ(run.exit, 0) << run.err;
  const json metrics = json::parse(run.out)["analysis"]["metrics"];
  const Counts sent = Of(metrics["bpdusSent"]);
  ASSERT_GT(sent.rst + sent.config + sent.tcn, 0);

  // The window the text states is the run's end, where it was found stable.
  const std::int32_t endMs = metrics["endMs"];
  EXPECT_EQ(metrics["bpduWindow"]["fromMs"], 0);
  EXPECT_EQ(metrics["bpduWindow"]["toMs"], endMs);
  EXPECT_EQ(metrics["stableAtMs"], endMs);
  std::ostringstream line;
  line << "BPDUs sent from 0 to " << endMs / 1000 << "." << std::setw(3) << std::setfill('0') << endMs % 1000
       << " s: " << sent << "\n";
  EXPECT_NE(text.out.find(line.str()), std::string::npos) << line.str() << "in:\n" << text.out;

  // The capture holds every one of them, LAN by LAN.
  const std::map<int, Counts> captured = CapturedPerLan(dir / "run.pcapng");
  std::map<int, Counts> counted;
  Counts all;
  for (const auto& lan : metrics["bpdusPerLan"]) counted[lan["lan"].get<int>()] = Of(lan["sent"]);
  for (const auto& [lan, c] : captured) {
    all.rst += c.rst;
    all.config += c.config;
    all.tcn += c.tcn;
  }
  EXPECT_EQ(all, sent);
  EXPECT_EQ(captured, counted);

  // The port times cover the same window: every port that took part is
  // accounted for from 0 to the end.
  for (const auto& port : metrics["ports"]) {
    const std::int32_t covered = port["discardingMs"].get<int>() + port["learningMs"].get<int>() +
                                 port["forwardingMs"].get<int>() + port["unpoweredMs"].get<int>();
    EXPECT_EQ(covered, endMs) << port.dump();
  }

  // The report counts the same.
  const Result report = Rstpsim(dir.path(), {"report", "page.json", "-o", "report"});
  ASSERT_EQ(report.exit, 0) << report.err;
  EXPECT_NE(report.out.find(", " + std::to_string(sent.rst + sent.config + sent.tcn) + " BPDUs sent"),
            std::string::npos)
      << report.out;
}

INSTANTIATE_TEST_SUITE_P(
    Pages, OneBpduCount,
    ::testing::Values(Page{"ring_of_four.json", ""}, Page{"worked_example.json", ""},
                      Page{"a link that fails and comes back",
                           "bridge A\nbridge B\nbridge C\nlink A.1 B.1\nlink B.2 C.2\nlink C.3 A.3\n"
                           "at 5 link A.1-B.1 down\nat 12 link A.1-B.1 up\n"},
                      Page{"STP-compatible bridges on a hub, which send configuration BPDUs and TCNs",
                           "bridge A\nbridge B forceVersion=0\nbridge C forceVersion=0\nhub H A.1 B.1 C.1\n"
                           "link B.2 C.2\nat 8 bridge C off\n"}),
    [](const auto& param_info) { return "page" + std::to_string(param_info.index); });

}  // namespace
