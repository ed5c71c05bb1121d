// The tool's habits, as a user meets them in the built program: its
// version and help, the name its usage gives it, option help in words with
// an example, steps and times out of the run refused with the run's range,
// output folders made (or the reason they cannot be), one naming of a port
// across commands, plurals, and a link's name that stays with its cable.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include <nlohmann/json.hpp>

#include "apps/cli/subcommands.h"
#include "tests/apps/tool_runner.h"

namespace {

using nlohmann::json;
using tool::Folder;
using tool::Has;
using tool::Result;
using tool::Rstpsim;

// A folder with a ring of four bridges drawn by `new` and a file where a
// folder might be wanted.
class ToolConventions : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(Rstpsim(dir.path(), {"new", "ring", "4", "-o", "ring.json"}).exit, 0);
    tool::WriteFile(dir / "plain", "a file, not a folder\n");
  }
  Folder dir;
};

struct Convention {
  const char* what;
  std::vector<std::string> args;
  int exit;
  std::vector<std::string> out;  // each is in standard output
  std::vector<std::string> err;  // each is in standard error
  std::vector<std::string> made = {};  // files the command leaves, from the folder
};

TEST_F(ToolConventions, EachIsKeptByTheBuiltProgram) {
  const std::vector<Convention> cases = {
      {"version", {"--version"}, 0, {"rstpsim ", "802.1w"}, {}},
      {"help", {"help"}, 0, {"Usage: rstpsim [OPTIONS] SUBCOMMAND", "help "}, {}},
      {"help of a command", {"help", "show"}, 0, {"Usage: rstpsim show [OPTIONS] FILE", "--time SECONDS"}, {}},
      {"help of no command", {"help", "frobnicate"}, 2, {}, {"no command 'frobnicate'"}},
      {"a usage error names help", {"run"}, 2, {}, {"FILE is required", "rstpsim help"}},
      {"step 0", {"show", "ring.json", "--step", "0"}, 1, {}, {"no step 0 (the run has steps 1 to "}},
      {"a step past the run", {"show", "ring.json", "--step", "999"}, 1, {}, {"no step 999 (the run has steps 1 to "}},
      {"a picture's step past the run", {"picture", "ring.json", "--step", "999", "-o", "x.svg"}, 1, {},
       {"no step 999 (the run has steps 1 to "}},
      {"explain's step 0", {"explain", "ring.json", "B3.8", "--step", "0"}, 1, {}, {"no step 0 (the run has steps 1 to "}},
      {"a time past the run", {"show", "ring.json", "--time", "999"}, 1, {},
       {"--time 999.000 s is past the run, which covers 0 to 46.00"}},
      {"explain's time past the run", {"explain", "ring.json", "B3.8", "--time", "999"}, 1, {},
       {"--time 999.000 s is past the run, which covers 0 to "}},
      {"a time beyond a day", {"run", "ring.json", "--to-time", "90000"}, 2, {}, {"a time is 0 to 86400 s"}},
      {"a step the calculation never reaches", {"run", "ring.json", "--to-step", "9999"}, 1, {},
       {"--to-step 9999: the calculation went on to ", "the run has steps 1 to "}},
      {"the results folder made", {"run", "ring.json", "--results", "out/results"}, 0, {"results in out/results/"}, {},
       {"out/results/ring.results.txt"}},
      {"a picture's folder made", {"picture", "ring.json", "--all", "-o", "pictures/ring.svg"}, 0, {}, {},
       {"pictures/ring-01.svg"}},
      {"a saved drawing's folder made", {"run", "ring.json", "--results", ".", "--save", "saved/ring.json"}, 0, {}, {},
       {"saved/ring.json"}},
      {"a folder that cannot be made", {"new", "line", "2", "-o", "plain/line.json"}, 1, {},
       {"its folder plain cannot be made: plain is a file, not a folder"}},
      {"one bridge", {"new", "line", "1", "-o", "one.json"}, 0, {"one.json: 1 bridge, 0 links, 0 hubs"}, {}},
      {"one page", {"check", "ring.json"}, 0, {"ring.json: document 'ring', 1 page\n", "4 bridges, 4 segments"}, {}},
  };
  for (const Convention& c : cases) {
    SCOPED_TRACE(c.what);
    const Result r = Rstpsim(dir.path(), c.args);
    EXPECT_EQ(r.exit, c.exit) << r.out << r.err;
    for (const std::string& part : c.out) EXPECT_TRUE(Has(r.out, part)) << part << " not in:\n" << r.out;
    for (const std::string& part : c.err) EXPECT_TRUE(Has(r.err, part)) << part << " not in:\n" << r.err;
    for (const std::string& file : c.made) EXPECT_TRUE(std::filesystem::exists(dir / file)) << file;
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "plain.json")) << "nothing is written beside what is in the way";
  EXPECT_EQ(tool::ReadFile(dir / "plain"), "a file, not a folder\n");
}

// Every command's help says "rstpsim", names each option's value in words
// (no parser type names, ranges or REQUIRED marks) and ends with the
// command's example.
TEST_F(ToolConventions, EveryCommandsHelpIsInWordsWithItsExample) {
  for (const rstpsim::Subcommand& row : rstpsim::Subcommands()) {
    SCOPED_TRACE(row.name);
    const Result r = Rstpsim(dir.path(), {row.name, "--help"});
    ASSERT_EQ(r.exit, 0) << r.err;
    EXPECT_TRUE(Has(r.out, "Usage: rstpsim " + std::string(row.name))) << r.out;
    EXPECT_TRUE(Has(r.out, "Example:\n  " + std::string(row.example) + "\n")) << r.out;
    for (const char* label : {" TEXT", " INT", " UINT", " FLOAT", "REQUIRED", " in [", "Excludes:"})
      EXPECT_FALSE(Has(r.out, label)) << label << " in:\n" << r.out;
    EXPECT_FALSE(Has(r.out, RSTPSIM_PROGRAM)) << "the program's path";
    EXPECT_EQ(Rstpsim(dir.path(), {"help", row.name}).out, r.out);
  }
}

// A port is BRIDGE.PORT everywhere: the bridge by its name or its number,
// the port by its slot.
TEST_F(ToolConventions, APortIsNamedAlikeInEveryCommand) {
  const std::vector<std::pair<std::string, std::function<std::vector<std::string>(const std::string&)>>> commands = {
      {"explain", [](const std::string& port) { return std::vector<std::string>{"explain", "ring.json", port}; }},
      {"show --probe",
       [](const std::string& port) {
         return std::vector<std::string>{"show", "ring.json", "--probe", port};
       }},
      {"script", [](const std::string&) { return std::vector<std::string>{"script", "ring.json", "cut.txt"}; }},
  };
  for (const auto& [what, args] : commands) {
    std::string first;
    for (const std::string port : {"B3.8", "3.8", "Bridge.B3.8", "0x3.8"}) {
      SCOPED_TRACE(what + " " + port);
      tool::WriteFile(dir / "cut.txt", "set port " + port + " cost 5\nlink " + port + "-B4.4 down\nrecalc\nshow roles\n");
      const Result r = Rstpsim(dir.path(), args(port));
      ASSERT_EQ(r.exit, 0) << r.err;
      if (first.empty()) first = r.out;
      EXPECT_EQ(r.out, first);
    }
    const char* said = what == "explain" ? "Why is port 8 of bridge 0x3 AlternatePort"
                       : what == "script" ? "bridge 3 (Bridge.B3): root 1, root path cost 20"
                                          : "80.08";
    EXPECT_TRUE(Has(first, said)) << first;
    if (what == "script") {
      EXPECT_FALSE(Has(first, "Seg.77")) << "the cable from B3.8 is cut:\n" << first;
    }
  }
  const Result none = Rstpsim(dir.path(), {"explain", "ring.json", "B9.8"});
  EXPECT_EQ(none.exit, 1);
  EXPECT_TRUE(Has(none.err, "no B9.8 (no bridge 'B9' on the page)")) << none.err;
}

// LAN numbers follow the drawing's walk and change when a cable is pulled;
// the link's name in the JSON stays with its cable.
TEST_F(ToolConventions, ALinksNameStaysWithItsCableAcrossRuns) {
  auto links = [&](const std::string& file) {
    const Result r = Rstpsim(dir.path(), {"run", file, "--results", ".", "--json"});
    EXPECT_EQ(r.exit, 0) << r.err;
    std::map<std::string, std::string> bySegment;
    std::map<std::string, int> lanBySegment;
    const json run = json::parse(r.out);
    for (const auto& b : run["bridges"])
      for (const auto& p : b["ports"])
        if (p.contains("link")) {
          const std::string segment = p["segment"].get<std::string>();
          bySegment[segment] = p["link"].get<std::string>();
          lanBySegment[segment] = p["lan"].get<int>();
        }
    return std::pair{bySegment, lanBySegment};
  };
  tool::WriteFile(dir / "break.txt", "at 10 link B1.4-B2.8 down\nsave broken.json\n");
  ASSERT_EQ(Rstpsim(dir.path(), {"script", "ring.json", "break.txt", "--results", "."}).exit, 0);
  const auto [before, lansBefore] = links("ring.json");
  const auto [after, lansAfter] = links("broken.json");
  ASSERT_EQ(before.size(), 4u);
  ASSERT_EQ(after.size(), 3u) << "the pulled cable joins no ports";
  bool renumbered = false;
  for (const auto& [segment, link] : after) {
    EXPECT_EQ(before.at(segment), link) << segment;
    renumbered = renumbered || lansBefore.at(segment) != lansAfter.at(segment);
  }
  EXPECT_TRUE(renumbered) << "the case the name is for: a LAN number that moved";
}

}  // namespace
