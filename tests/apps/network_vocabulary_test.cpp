// What a network engineer sets and breaks, as the tool's user meets it:
// every settable value through the topology text, a script and the JSON
// output, each refused out of its range with the range; links that fail at
// both ends at one millisecond, replayed from the drawing alone.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/apps/tool_runner.h"

namespace {

using nlohmann::json;
using tool::Folder;
using tool::Has;
using tool::Result;
using tool::Rstpsim;

constexpr const char* kBase = "bridge A\nbridge B\nlink A.1 B.1\n";

const json& BridgeA(const json& run) {
  for (const json& b : run["bridges"])
    if (b["shape"] == "Bridge.A") return b;
  return run["bridges"][0];
}

struct Settable {
  const char* name;
  const char* topology;  // a line added to the base text, or its first line in place of "bridge A"
  const char* script;
  const char* key;       // what the JSON shows: bridge.KEY, port.KEY (slot 1) or settings.KEY
  json value;
  const char* tooBigTopology;
  const char* tooBigScript;
  const char* range;
};

// The base text with the case's line: bridge A's own line takes its place.
std::string WithLine(const std::string& line) {
  const std::string base = kBase;
  return line.rfind("bridge A ", 0) == 0 ? line + base.substr(base.find('\n') + 1) : base + line;
}

json Shown(const json& run, const std::string& key) {
  if (key.rfind("bridge.", 0) == 0) return BridgeA(run)[key.substr(7)];
  if (key.rfind("port.", 0) == 0) return BridgeA(run)["ports"][0][key.substr(5)];
  return run["settings"][key.substr(9)];
}

TEST(NetworkVocabulary, EverySettableValueIsSetByTextAndScriptAndRefusedWithItsRange) {
  const Settable cases[] = {
      {"bridge priority", "bridge A priority=4096\n", "set bridge A priority 4096", "bridge.priority", 4096,
       "bridge A priority=65536\n", "set bridge A priority 65536", "bridge priority '65536' is not a number from 0 to 65535"},
      {"port cost", "port A.1 cost=20\n", "set port A.1 cost 20", "port.pathCost", 20, "port A.1 cost=0\n",
       "set port A.1 cost 0", "cost '0' is not a number from 1 to 200000000"},
      {"port priority", "port A.1 priority=40\n", "set port A.1 priority 40", "port.priority", 0x40,
       "port A.1 priority=100\n", "set port A.1 priority 100", "priority '100' is not a hexadecimal number from 0 to ff"},
      {"MaxAge", "set MaxAge 12\n", "set MaxAge 12", "bridge.maxAgeMs", 12000, "set MaxAge 40\n", "set MaxAge 5",
       "is not a number from 6 to 32 (seconds)"},
      {"HelloTime", "set HelloTime 1\n", "set HelloTime 1", "bridge.helloTimeMs", 1000, "set HelloTime 9\n",
       "set HelloTime 0", "is not a number from 1 to 8 (seconds)"},
      {"FwdDelay", "set FwdDelay 10\n", "set FwdDelay 10", "bridge.forwardDelayMs", 10000, "set FwdDelay 31\n",
       "set FwdDelay 3", "is not a number from 4 to 30 (seconds)"},
      {"TxHoldCount", "set TxHoldCount 6\n", "set TxHoldCount 6", "bridge.txHoldCount", 6, "set TxHoldCount 10\n",
       "set TxHoldCount 1", "is not a number from 2 to 9"},
      {"StabilitySecs", "set StabilitySecs 20\n", "set StabilitySecs 20", "settings.StabilitySecs", "20",
       "set StabilitySecs 41\n", "set StabilitySecs 2", "is not a number from 3 to 40 (seconds)"},
      {"BackstopSecs", "set BackstopSecs 60\n", "set BackstopSecs 60", "settings.BackstopSecs", "60",
       "set BackstopSecs 49\n", "set BackstopSecs 100001", "is not a number from 50 to 100000 (seconds)"},
      {"DefaultPathCost", "set DefaultPathCost 19\n", "set DefaultPathCost 19", "port.pathCost", 19,
       "set DefaultPathCost 0\n", "set DefaultPathCost x", "is not a number from 1 to 200000000"},
      {"RandomSeed", "set RandomSeed 5\n", "set RandomSeed 5", "settings.RandomSeed", "5", "set RandomSeed 32768\n",
       "set RandomSeed -1", "is not a number from 0 to 32767"},
      {"LineEndSize", "set LineEndSize 4\n", "set LineEndSize 4", "settings.LineEndSize", "4", "set LineEndSize 6\n",
       "set LineEndSize -1", "is not a number from 0 to 5"},
      {"ActListHeight", "set ActListHeight 20\n", "set ActListHeight 20", "settings.ActListHeight", "20",
       "set ActListHeight 9\n", "set ActListHeight 101", "is not a number from 10 to 100 (lines)"},
      {"ActListWidth", "set ActListWidth 100\n", "set ActListWidth 100", "settings.ActListWidth", "100",
       "set ActListWidth 39\n", "set ActListWidth 251", "is not a number from 40 to 250 (characters)"},
      {"ShowLanIDs", "set ShowLanIDs yes\n", "set ShowLanIDs Yes", "settings.ShowLanIDs", "Yes", "set ShowLanIDs maybe\n",
       "set ShowLanIDs 1", "is not one of Yes, No"},
      {"ListTxBpdus", "set ListTxBpdus no\n", "set ListTxBpdus No", "settings.ListTxBpdus", "No", "set ListTxBpdus x\n",
       "set ListTxBpdus y", "is not one of Yes, No"},
      {"ListRxBpdus", "set ListRxBpdus no\n", "set ListRxBpdus No", "settings.ListRxBpdus", "No", "set ListRxBpdus x\n",
       "set ListRxBpdus y", "is not one of Yes, No"},
      {"ShowTxBpdus", "set ShowTxBpdus p/a\n", "set ShowTxBpdus P/A", "settings.ShowTxBpdus", "P/A",
       "set ShowTxBpdus some\n", "set ShowTxBpdus P", "is not one of All, P/A, None"},
      {"ShowPortIDs", "set ShowPortIDs all\n", "set ShowPortIDs All", "settings.ShowPortIDs", "All",
       "set ShowPortIDs some\n", "set ShowPortIDs A", "is not one of None, Used, All"},
      {"ShowRootBridgePathCost", "set ShowRootBridgePathCost no\n", "set ShowRootBridgePathCost No",
       "settings.ShowRootBridgePathCost", "No", "set ShowRootBridgePathCost x\n", "set ShowRootBridgePathCost n",
       "is not one of Yes, No"},
      // A new page has no Protocol shape: setting it adds one.
      {"Protocol", "set Protocol 2004\n", "set Protocol 2004", "settings.Protocol", "802.1D-2004",
       "set Protocol 1998\n", "set Protocol D9", "is not one of D8, 2004"},
  };
  for (const Settable& c : cases) {
    SCOPED_TRACE(c.name);
    Folder dir;
    tool::WriteFile(dir / "net.txt", WithLine(c.topology));
    ASSERT_EQ(Rstpsim(dir.path(), {"new", "--from", "net.txt", "-o", "text.json"}).exit, 0);
    const Result byText = Rstpsim(dir.path(), {"run", "text.json", "--json"});
    ASSERT_EQ(byText.exit, 0) << byText.err;
    EXPECT_EQ(Shown(json::parse(byText.out), c.key), c.value);

    tool::WriteFile(dir / "base.txt", kBase);
    ASSERT_EQ(Rstpsim(dir.path(), {"new", "--from", "base.txt", "-o", "base.json"}).exit, 0);
    tool::WriteFile(dir / "set.txt", std::string(c.script) + "\nsave set.json\n");
    const Result script = Rstpsim(dir.path(), {"script", "base.json", "set.txt"});
    ASSERT_EQ(script.exit, 0) << script.err;
    const Result byScript = Rstpsim(dir.path(), {"run", "set.json", "--json"});
    ASSERT_EQ(byScript.exit, 0) << byScript.err;
    EXPECT_EQ(Shown(json::parse(byScript.out), c.key), c.value);

    tool::WriteFile(dir / "bad.txt", WithLine(c.tooBigTopology));
    const Result badText = Rstpsim(dir.path(), {"new", "--from", "bad.txt", "-o", "bad.json"});
    EXPECT_EQ(badText.exit, 1);
    EXPECT_TRUE(Has(badText.err, "bad.txt:") && Has(badText.err, c.range)) << badText.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "bad.json"));
    tool::WriteFile(dir / "bad-set.txt", std::string(c.tooBigScript) + "\n");
    const Result badScript = Rstpsim(dir.path(), {"script", "base.json", "bad-set.txt"});
    EXPECT_EQ(badScript.exit, 1);
    EXPECT_TRUE(Has(badScript.err, "bad-set.txt:1: set: ") && Has(badScript.err, c.range)) << badScript.err;
  }
}

// A cable pulled at both ends: the two recorded changes share a
// millisecond, the far port does not linger as an edge, and the ring heals
// in milliseconds; the drawing alone replays the scenario.
TEST(NetworkVocabulary, ATimedScenarioTakesALinkDownAtBothEndsAndEveryRunReplaysIt) {
  Folder dir;
  tool::WriteFile(dir / "ring.txt",
                  "bridge B1\nbridge B2\nbridge B3\nbridge B4\n"
                  "link B1.4 B2.8\nlink B2.6 B3.2\nlink B3.8 B4.4\nlink B4.2 B1.6\n"
                  "at 10 link B1.4-B2.8 down\nat 20 link B2.8-B1.4 up\nat 30 bridge B3 off\n");
  ASSERT_EQ(Rstpsim(dir.path(), {"new", "--from", "ring.txt", "-o", "ring.json"}).exit, 0);
  const Result show = Rstpsim(dir.path(), {"show", "ring.json", "--json"});
  ASSERT_EQ(show.exit, 0) << show.err;
  const std::string changes = json::parse(show.out)["changeList"];
  for (const char* row : {" 10.000  Seg BeginX                Bridge.B1 X4", " 10.000  Seg EndX                  Bridge.B2 X8",
                          " 20.000  Seg BeginX", " 20.000  Seg EndX", " 30.000  Bridge.B3"})
    EXPECT_TRUE(Has(changes, row)) << row << "\n" << changes;
  // Between the failure and the return: both ports are off the LAN, bridge
  // 2 reaches the root through 3 and 4, well within a second.
  const Result broken = Rstpsim(dir.path(), {"run", "ring.json", "--to-time", "11", "--json"});
  ASSERT_EQ(broken.exit, 0) << broken.err;
  const json at11 = json::parse(broken.out);
  EXPECT_GE(at11["lastChangeMs"].get<int>(), 10000);
  EXPECT_LT(at11["lastChangeMs"].get<int>(), 10100);
  for (const json& b : at11["bridges"]) {
    if (b["shape"] == "Bridge.B2") {
      EXPECT_EQ(b["rootPathCost"], 30);
    }
    for (const json& p : b["ports"]) {
      if ((b["shape"] == "Bridge.B1" && p["slot"] == 4) || (b["shape"] == "Bridge.B2" && p["slot"] == 8)) {
        EXPECT_EQ(p["role"], "Disabled") << b["shape"];
      }
    }
  }
  const Result end = Rstpsim(dir.path(), {"run", "ring.json", "--json", "--strict"});
  ASSERT_EQ(end.exit, 0) << end.err;
  const json ended = json::parse(end.out);
  for (const json& b : ended["bridges"]) {
    if (b["shape"] == "Bridge.B3") {
      EXPECT_EQ(b["power"], "off");
    }
    for (const json& p : b["ports"]) {
      if (b["shape"] == "Bridge.B1" && p["slot"] == 4) {
        EXPECT_EQ(p["link"], "B1.4-B2.8");
      }
    }
  }
  // Outside recording the same word edits the drawing, and says so.
  tool::WriteFile(dir / "edit.txt", "link B1.4-B2.8 down\n");
  const Result edit = Rstpsim(dir.path(), {"script", "ring.json", "edit.txt"});
  EXPECT_EQ(edit.exit, 0) << edit.err;
  EXPECT_TRUE(Has(edit.err, "edit.txt:1: link: link B1.4-B2.8 taken down on the drawing itself")) << edit.err;
}

}  // namespace

namespace {

std::string Trimmed(const std::string& text) {
  std::string out, line;
  std::istringstream is(text);
  while (std::getline(is, line)) {
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += line + "\n";
  }
  return out;
}

// docs/cli.md's worked session: the script it shows, run on the ring it
// makes, prints what it shows, a link failure healed in milliseconds.
TEST(NetworkVocabulary, TheGuideWorkedSessionFailsALinkAndHealsAsShown) {
  const std::string guide = tool::ReadFile(std::filesystem::path(RSTPSIM_SOURCE_DIR) / "docs" / "cli.md");
  const std::string catLine = "    $ cat break.txt\n", runLine = "    $ rstpsim script ring.json break.txt\n";
  const std::size_t cat = guide.find(catLine);
  const std::size_t run = guide.find(runLine, cat);
  const std::size_t end = guide.find("\n\n", run);
  ASSERT_NE(cat, std::string::npos);
  ASSERT_NE(run, std::string::npos);
  auto unindent = [](const std::string& block) {
    std::string out, line;
    std::istringstream is(block);
    while (std::getline(is, line)) out += (line.size() >= 4 ? line.substr(4) : line) + "\n";
    return out;
  };
  const std::string script = unindent(guide.substr(cat + catLine.size(), run - cat - catLine.size()));
  const std::size_t from = run + runLine.size();
  const std::string shown = unindent(guide.substr(from, end - from + 1));
  Folder dir;
  ASSERT_EQ(Rstpsim(dir.path(), {"new", "ring", "4", "-o", "ring.json"}).exit, 0);
  tool::WriteFile(dir / "break.txt", script);
  const Result r = Rstpsim(dir.path(), {"script", "ring.json", "break.txt"});
  ASSERT_EQ(r.exit, 0) << r.err;
  EXPECT_EQ(Trimmed(r.out), Trimmed(shown));
  EXPECT_TRUE(Has(script, "at 10 link B1.4-B2.8 down"));
}

}  // namespace

namespace {

// A ring of 40 never settled at the default MaxAge and `new` said nothing;
// the warning names the fix, which then settles it.
TEST(NetworkVocabulary, NewWarnsWhenMaxAgeDoesNotCoverTheDiameterAndNamesTheFix) {
  Folder dir;
  const struct {
    std::vector<std::string> args;
    const char* warning;  // empty: none
  } cases[] = {
      {{"new", "ring", "34", "-o", "n.json"}, ""},
      {{"new", "grid", "8x8", "-o", "n.json"}, ""},
      {{"new", "ring", "40", "-o", "n.json"}, "bridge B21 is 20 hops from the root B1, beyond what MaxAge 20 s covers"},
      {{"new", "line", "19", "-o", "n.json"}, "set MaxAge 21"},
      {{"new", "ring", "1000", "-o", "n.json"}, "no MaxAge up to 32 s reaches it"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[1] + " " + c.args[2]);
    const Result r = Rstpsim(dir.path(), c.args);
    EXPECT_EQ(r.exit, 0) << r.err;
    if (std::string(c.warning).empty()) {
      EXPECT_EQ(r.err, "");
    } else {
      EXPECT_TRUE(Has(r.err, c.warning)) << r.err;
    }
  }
  ASSERT_EQ(Rstpsim(dir.path(), {"new", "ring", "40", "-o", "ring.json"}).exit, 0);
  tool::WriteFile(dir / "fix.txt", "set MaxAge 23\nsave fixed.json\n");
  ASSERT_EQ(Rstpsim(dir.path(), {"script", "ring.json", "fix.txt"}).exit, 0);
  const Result run = Rstpsim(dir.path(), {"run", "fixed.json", "--strict"});
  EXPECT_EQ(run.exit, 0) << run.err;
}

// MaxAge limits how far the root's information reaches: the message age
// grows a sixteenth of MaxAge a hop, so no MaxAge reaches past what 23 s
// does. Every ring and grid within that settles with no finding under
// --strict at the MaxAge (and HelloTime) `new` advises, the largest of
// them included; one hop further, nothing does and `new` says the limit.
TEST(NetworkVocabulary, StrictPassesOnTheLargestRingsAndGridsMaxAgeCoversAndNewSaysTheLimit) {
  struct Size {
    std::vector<std::string> network;
    const char* advice;  // the options `new` names, "" when none is needed
  };
  const Size sizes[] = {
      {{"ring", "34"}, ""},
      {{"ring", "40"}, "--max-age 23"},
      {{"grid", "11x11"}, "--max-age 23"},
      {{"ring", "42"}, "--max-age 23 --hello-time 1"},
      {{"grid", "11x12"}, "--max-age 23 --hello-time 1"},
      {{"line", "22"}, "--max-age 23 --hello-time 1"},
  };
  for (const Size& size : sizes) {
    SCOPED_TRACE(size.network[0] + " " + size.network[1]);
    Folder dir;
    std::vector<std::string> args = {"new", size.network[0], size.network[1], "-o", "n.json"};
    const Result warned = Rstpsim(dir.path(), args);
    ASSERT_EQ(warned.exit, 0) << warned.err;
    if (*size.advice) {
      EXPECT_TRUE(Has(warned.err, std::string("(") + size.advice + ",")) << warned.err;
      std::istringstream words(size.advice);
      for (std::string w; words >> w;) args.push_back(w);
    }
    const Result made = Rstpsim(dir.path(), args);
    ASSERT_EQ(made.exit, 0) << made.err;
    EXPECT_EQ(made.err, "") << "the advised timers cover it";
    const Result run = Rstpsim(dir.path(), {"run", "n.json", "--strict", "--results", "."});
    EXPECT_EQ(run.exit, 0) << run.err;
  }

  // One hop short of what the timers cover: the information ages out, and
  // --strict says so.
  Folder dir;
  const Result shortOfIt = Rstpsim(dir.path(), {"new", "ring", "41", "--max-age", "23", "-o", "r41.json"});
  EXPECT_TRUE(Has(shortOfIt.err, "set MaxAge 23 and HelloTime 1")) << shortOfIt.err;
  const Result aged = Rstpsim(dir.path(), {"run", "r41.json", "--strict", "--results", "."});
  EXPECT_EQ(aged.exit, 3);
  EXPECT_TRUE(Has(aged.err, "\n  ageing ")) << aged.err;
  const Result beyond =
      Rstpsim(dir.path(), {"new", "ring", "43", "--max-age", "23", "--hello-time", "1", "-o", "r43.json"});
  EXPECT_TRUE(Has(beyond.err, "information reaches at most about 21 hops from the root (MaxAge 23 s with HelloTime 1 s)"))
      << beyond.err;
  EXPECT_EQ(Rstpsim(dir.path(), {"run", "r43.json", "--strict", "--results", "."}).exit, 3);
  const Result refused = Rstpsim(dir.path(), {"new", "ring", "4", "--max-age", "40", "-o", "r4.json"});
  EXPECT_EQ(refused.exit, 2);
  EXPECT_TRUE(Has(refused.err, "MaxAge '40' is not a number from 6 to 32 (seconds)")) << refused.err;
}

}  // namespace
