// rstpsim run, show and script, run as a user runs them: the outcome of a
// calculation against a spanning tree computed apart from the simulator,
// recorded link and power failures replayed, refused commands, and the
// messages the add-on shows.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>

#include "tests/apps/expect_tree.h"
#include "tests/apps/tool_runner.h"

namespace {

using nlohmann::json;
using tool::Folder;
using tool::Has;
using tool::Result;
using tool::Rstpsim;

// Options that feed the given text to the program's standard input. Tests that name "-" as the
// script pass this as the third argument of Rstpsim, so the script can stand beside the checks
// without a file in the folder.
tool::Options Input(const std::string& text) {
  tool::Options o;
  o.has_stdin = true;
  o.stdin_text = text;
  return o;
}

// One parameter is a whole argument list, the words that follow "new" on the command line, so
// generators that take different numbers of options share one test body.
class GeneratedNetworks : public ::testing::TestWithParam<std::vector<std::string>> {};

// The parameter's words go between "new" and "-o net.json": {"grid", "3x3"} runs "new grid 3x3 -o
// net.json". The ASSERT ends the test if no drawing was made, since ExpectTree needs net.json in
// the folder.
TEST_P(GeneratedNetworks, ConvergeToTheSpanningTreeComputedApart) {
  Folder dir;
  std::vector<std::string> args = {"new"};
  for (const auto& a : GetParam()) args.push_back(a);
  args.insert(args.end(), {"-o", "net.json"});
  ASSERT_EQ(Rstpsim(dir.path(), args).exit, 0);
  tree::ExpectTree(dir, "net.json");
}

// Both random cases give an explicit seed, so a failing network can be asked for again with the
// same arguments.
INSTANTIATE_TEST_SUITE_P(
    Kinds, GeneratedNetworks,
    ::testing::Values(std::vector<std::string>{"line", "4"}, std::vector<std::string>{"ring", "5"},
                      std::vector<std::string>{"star", "4"}, std::vector<std::string>{"grid", "3x3"},
                      std::vector<std::string>{"tree", "2", "--fanout", "3"},
                      std::vector<std::string>{"random", "9", "--seed", "11", "--hubs", "2"},
                      std::vector<std::string>{"random", "14", "--seed", "2", "--links", "8"}),
    [](const auto& param_info) {
      // GoogleTest allows only letters, digits and underscores in a parameter name, and it must be
      // unique in the suite. The words are joined without a separator and other characters become
      // underscores: {"tree", "2", "--fanout", "3"} gives tree2__fanout3. Two lists that differ
      // only in where their words break would therefore clash.
      std::string name;
      for (const auto& a : param_info.param) {
        // The cast matters because isalnum is undefined for a negative char value.
        for (char c : a) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      }
      return name;
    });

TEST(RunTool, ATopologyWithCostsPrioritiesHubsEdgesAndAnOffBridgeConverges) {
  Folder dir;
  // Bridge D has the lowest number, 5, but is switched off while still plugged into the hub with
  // A, C and E. A and B are joined by two parallel links, one with a port cost and the other with
  // a port priority set, so the choice between them depends on those settings.
  tool::WriteFile(dir / "net.txt",
                  "bridge A number=30\nbridge B number=10\nbridge C number=20 forceVersion=0\n"
                  "bridge D number=5 power=off\nbridge E number=40\n"
                  "link A.1 B.1\nlink A.2 B.2\nlink B.4 C.8\nhub H A.6 C.6 E.6 D.6\nlink C.5 E.1\n"
                  "port A.1 cost=100\nport B.2 priority=10\nport E.8 edge\nport E.6 cost=50\n");
  ASSERT_EQ(Rstpsim(dir.path(), {"new", "--from", "net.txt", "-o", "net.json"}).exit, 0);
  tree::ExpectTree(dir, "net.json");
}

TEST(RunTool, TheBundledExamplesSettleAndWriteTheirResultsFile) {
  Folder dir;
  for (const char* example : {"worked_example.json", "ring_of_four.json", "edge_lans_and_probe.json"}) {
    Result r = Rstpsim(dir.path(), {"run", tool::Example(example)});
    EXPECT_EQ(r.exit, 0) << example << r.err;
    EXPECT_TRUE(Has(r.out, "settled: the last change at")) << r.out;
    EXPECT_TRUE(Has(r.out, "(the root bridge)")) << r.out;
  }
  // The drawings are read from the examples' own place, while the results file must appear in the
  // folder the program was run in.
  EXPECT_TRUE(std::filesystem::exists(dir / "ring_of_four.txt")) << "in the user's folder";
  const std::string results = tool::ReadFile(dir / "ring_of_four.txt");
  EXPECT_TRUE(Has(results, "Bridge Id")) << results;
}

// Checks two outputs of the same run against each other: the two-letter listings in the JSON,
// joined bridge by bridge and port by port, must equal the letters on the last state line of the
// results file. This also fixes the order of bridges and ports in the JSON to the column order of
// that file.
TEST(RunTool, PrintsWhatTheActivityListShowsForTheLastStep) {
  Folder dir;
  ASSERT_EQ(Rstpsim(dir.path(), {"new", "ring", "4", "-o", "ring.json"}).exit, 0);
  Result run = Rstpsim(dir.path(), {"run", "ring.json", "--json"});
  ASSERT_EQ(run.exit, 0) << run.err;
  // The results file's last state line: time, step, then two letters a port.
  const std::string results = tool::ReadFile(dir / "ring.results.txt");
  std::istringstream lines(results);
  std::string last;
  // A state line starts with a time of three decimals and a step number. Lines for recorded
  // changes start with a shape's name and do not match, so the loop below is left holding the
  // states of the last step.
  const std::regex state_line(R"(^ *[0-9]+\.[0-9]{3} +[0-9]+ .*)");
  for (std::string line; std::getline(lines, line);) {
    if (std::regex_match(line, state_line)) last = line;
  }
  std::istringstream words(last);
  std::string time, step, letters, pair;
  // Time and step are taken off first, so that only letter pairs remain for the loop. If no state
  // line was found, letters stays empty and the comparison fails as soon as one port has a
  // listing.
  words >> time >> step;
  while (words >> pair) letters += pair;
  std::string printed;
  const json facts = json::parse(run.out);
  for (const auto& b : facts["bridges"]) {
    for (const auto& p : b["ports"]) printed += p["listing"].get<std::string>();
  }
  EXPECT_EQ(printed, letters) << last;
}

TEST(RunTool, ResultsSaveAndTraceGoWhereTheUserSays) {
  Folder dir;
  // The folder given to --results exists before the run; the test does not ask the program to
  // create it.
  std::filesystem::create_directory(dir / "out");
  const std::string input = tool::ReadFile(tool::Example("ring_of_four.json"));
  tool::WriteFile(dir / "ring.json", input);
  Result r = Rstpsim(dir.path(), {"run", "ring.json", "--results", "out", "--save", "shown.json", "--trace", "bpdus.txt"});
  ASSERT_EQ(r.exit, 0) << r.err;
  // The input is called ring.json here, yet the results file is ring_of_four.txt: its name follows
  // the drawing's content, not the file name the drawing was read under.
  EXPECT_TRUE(std::filesystem::exists(dir / "out" / "ring_of_four.txt"));
  EXPECT_EQ(tool::ReadFile(dir / "ring.json"), input) << "the input is never written";
  // The saved drawing must be one the program itself accepts, so it is passed through the check
  // command.
  EXPECT_EQ(Rstpsim(dir.path(), {"check", "shown.json"}).exit, 0);
  const std::string trace = tool::ReadFile(dir / "bpdus.txt");
  // A loose lower bound, so that the trace may change in length without breaking the test.
  EXPECT_GT(std::count(trace.begin(), trace.end(), '\n'), 20) << trace;
  EXPECT_FALSE(Has(r.out, "8000.")) << "no trace on standard output without --trace";

  // Each option in turn names the input as its output. That is refused as a usage error, exit 2,
  // and the comparison after the loop shows that neither attempt touched the file.
  for (const char* output : {"--save", "--trace"}) {
    Result same = Rstpsim(dir.path(), {"run", "ring.json", output, "ring.json"});
    EXPECT_EQ(same.exit, 2) << output;
    EXPECT_TRUE(Has(same.err, "never writes over a file it reads")) << same.err;
  }
  EXPECT_EQ(tool::ReadFile(dir / "ring.json"), input);
}

TEST(RunTool, ToATimeOrStepShowsThatMoment) {
  Folder dir;
  ASSERT_EQ(Rstpsim(dir.path(), {"new", "ring", "4", "-o", "ring.json"}).exit, 0);
  Result early = Rstpsim(dir.path(), {"run", "ring.json", "--to-time", "1.5", "--json"});
  ASSERT_EQ(early.exit, 0) << early.err;
  // Options take seconds and the JSON gives milliseconds. The bound is loose on purpose of the
  // check: 1.5 s is 1500 ms, and a moment up to 3000 ms is accepted, whereas the 70 s run below
  // must report exactly 70000.
  EXPECT_LE(json::parse(early.out)["timeMs"].get<int>(), 3000);
  Result later = Rstpsim(dir.path(), {"run", "ring.json", "--to-time", "70", "--json"});
  ASSERT_EQ(later.exit, 0) << later.err;
  EXPECT_EQ(json::parse(later.out)["timeMs"], 70000);
  Result step = Rstpsim(dir.path(), {"run", "ring.json", "--to-step", "3", "--json"});
  ASSERT_EQ(step.exit, 0) << step.err;
  EXPECT_EQ(json::parse(step.out)["step"], 3);
  Result bad = Rstpsim(dir.path(), {"run", "ring.json", "--to-time", "soon"});
  // Arguments that cannot be read give exit 2; a drawing that cannot be calculated, as in the next
  // test, gives exit 1.
  EXPECT_EQ(bad.exit, 2);
  EXPECT_TRUE(Has(bad.err, "'soon' is not a time in seconds")) << bad.err;
}

TEST(RunTool, TheAddOnsMessageGoesToStandardErrorWithItsCaptionAndTheShapeAtFault) {
  Folder dir;
  ASSERT_EQ(Rstpsim(dir.path(), {"new", "ring", "3", "-o", "ring.json"}).exit, 0);
  json doc = json::parse(tool::ReadFile(dir / "ring.json"));
  // A reference into doc, so the assignments below change the document that is dumped afterwards.
  json& c = doc["pages"][0]["connections"];
  // The shape and the cell on it are copied together, which puts the end of the second connection
  // on the very port that the first one uses. Copying only one of the two could name a different
  // port.
  c[1]["to"] = c[0]["to"];
  c[1]["toCell"] = c[0]["toCell"];
  tool::WriteFile(dir / "bad.json", doc.dump());
  Result r = Rstpsim(dir.path(), {"run", "bad.json"});
  EXPECT_EQ(r.exit, 1);
  EXPECT_TRUE(Has(r.err, "RSTP Simulator: There is a port with TWO!!!! LAN segments plugged into it\n  bridge "))
      << r.err;
  EXPECT_TRUE(Has(r.err, "port slot")) << r.err;
}

// The worked session of the user guide: a ring, a link broken at 10 s and
// a bridge switched off at 20 s, recorded, saved, and replayed by a later run.
TEST(ScriptTool, RecordsALinkAndAPowerFailureAndReplaysThem) {
  Folder dir;
  ASSERT_EQ(Rstpsim(dir.path(), {"new", "ring", "4", "-o", "ring.json"}).exit, 0);
  // The order matters. The first recalc makes the scenario that calc needs, and calc moves to the
  // wanted time before recording starts, so the changes are stamped 10 s and 20 s. Recording is
  // switched off before the next calc because calc is disabled while it is on. The last recalc
  // runs from the start with both changes in place, and the show commands print that run.
  const std::string script =
      "recalc\n"
      "calc time 10\n"
      "record on\n"
      "unplug B1.4          # the link from bridge 1 to bridge 2\n"
      "record off\n"
      "calc time 20\n"
      "record on\n"
      "power 3\n"
      "record off\n"
      "save broken.json\n"
      "recalc\n"
      "show changes\n"
      "show roles\n";
  Result r = Rstpsim(dir.path(), {"script", "ring.json", "-", "--trace", "bpdus.txt"}, Input(script));
  ASSERT_EQ(r.exit, 0) << r.out << r.err;
  EXPECT_TRUE(Has(tool::ReadFile(dir / "bpdus.txt"), "8000.")) << "the BPDU trace of every calculation";
  EXPECT_TRUE(Has(r.out, " 10.000  Seg")) << r.out;
  EXPECT_TRUE(Has(r.out, " 20.000  Bridge.B3")) << r.out;
  // Bridge 2 lost its root port and bridge 3 is off: bridge 2 hears the
  // root only through bridge 4, which is cut off too, so it is root itself.
  EXPECT_TRUE(Has(r.out, "bridge 2 (Bridge.B2): root 2, root path cost 0 (the root bridge)")) << r.out;
  EXPECT_TRUE(Has(r.out, "bridge 3 (Bridge.B3): off")) << r.out;

  // The saved drawing holds both changes; a run of it replays them.
  Result replay = Rstpsim(dir.path(), {"show", "broken.json"});
  ASSERT_EQ(replay.exit, 0) << replay.err;
  const std::string activity = replay.out.substr(replay.out.find("Activity list"));
  EXPECT_TRUE(Has(replay.out, " 10.000  Seg")) << replay.out;
  EXPECT_TRUE(Has(replay.out, "pow_ON")) << replay.out;
  EXPECT_TRUE(Has(replay.out, "bridge 3 (Bridge.B3): off")) << replay.out;
  // In the results file's activity list each change stands under the step
  // of its time, and the steps after it show its effect.
  const std::string results = tool::ReadFile(dir / "ring.results.txt");
  // The pattern takes a state line at 10.000 to its end and requires the change on the very next
  // line. The place named there, port slot 4 of B1, is where the segment's end was before it was
  // unplugged.
  const std::regex at10(R"( 10\.000 +[0-9]+ [^\n]*\n +Seg BeginX +Bridge\.B1 X4 )");
  // A change line gives the old value before the new one, so switching the bridge off reads pow_ON
  // and then pow_OFF.
  const std::regex at20(R"( 20\.000 +[0-9]+ [^\n]*\n +Bridge\.B3  3 +pow_ON +pow_OFF)");
  EXPECT_TRUE(std::regex_search(results, at10)) << results;
  EXPECT_TRUE(std::regex_search(results, at20)) << results;
  // The last digit of the time must not be 0, which rules out 20.000 itself. In a ring each bridge
  // has two ports, so the pattern skips four letter pairs, for bridges 1 and 2, and expects ",,"
  // for both ports of bridge 3.
  const std::regex off_after(R"( 20\.0[0-9][1-9] +[0-9]+ +\S+ \S+ +\S+ \S+ +,, ,, )");
  EXPECT_TRUE(std::regex_search(results, off_after)) << "bridge 3's ports show it off";
}

// The link A.4 to B.8 has its A end moved to hub H, which already joins B.6 and C.2. Bridge B then
// has two ports on one LAN and reaches root A only through C. Port 6 wins as the lower port
// number, and port 8 becomes Alternate rather than Backup because C, not B, is the designated
// bridge there.
TEST(ScriptTool, MovesASegmentEndOntoAHubsPoint) {
  Folder dir;
  tool::WriteFile(dir / "net.txt", "bridge A\nbridge B\nbridge C\nlink A.4 B.8\nhub H B.6 C.2\nlink A.6 C.8\n");
  ASSERT_EQ(Rstpsim(dir.path(), {"new", "--from", "net.txt", "-o", "net.json"}).exit, 0);
  Result r = Rstpsim(dir.path(), {"script", "net.json", "-"},
                     Input("recalc\ncalc time 5\nrecord on\nmove A.4 to H.5\nrecord off\nrecalc\nshow changes\nshow roles\n"));
  ASSERT_EQ(r.exit, 0) << r.err;
  // Off the port, then onto the hub: two changes at the same time.
  EXPECT_TRUE(Has(r.out, "  5.000  Seg BeginX                Bridge.A X4 ")) << r.out;
  EXPECT_TRUE(Has(r.out, "Hub.H X5\n")) << r.out;
  EXPECT_TRUE(Has(r.out, "port 8 (slot 8): Alternate  discarding  LAN 2")) << "bridge B's link now goes through the hub";
  EXPECT_TRUE(Has(r.out, "bridge 1 (Bridge.A): root 1")) << r.out;
}

TEST(ScriptTool, RefusesWhatThePagesStateDoesNotAllowAsTheToolbarDoes) {
  // The dash that opens each message stands for the script read from standard input, and the
  // number after it is the line of the refused command, not of the one that led to the state.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"next\n", "-:1: next: the button \"Play - Forward one step\" is disabled while the page is in state 'no scenario'"},
      {"recalc\nrecord on\ncalc next\n",
       "-:3: calc: the button \"Calculate - Forward one step\" is disabled while the page is in state 'recording'"},
      {"recalc\nplay start\nrecord on\n", "-:3: record: the recorder stayed off"},
      {"play step 2\n", "-:1: play: the command CmdPlay_ShowStep is disabled while the page is in state 'no scenario'"},
  };
  for (const auto& [script, message] : cases) {
    Folder dir;
    ASSERT_EQ(Rstpsim(dir.path(), {"new", "ring", "3", "-o", "ring.json"}).exit, 0);
    const std::string before = tool::ReadFile(dir / "ring.json");
    Result r = Rstpsim(dir.path(), {"script", "ring.json", "-"}, Input(script));
    EXPECT_EQ(r.exit, 1) << script;
    // substr(1) drops the leading dash, as the program spells the name out: "-:1: next: ..." is
    // looked for as "standard input:1: next: ...".
    EXPECT_TRUE(Has(r.err, "standard input" + message.substr(1))) << r.err;
    EXPECT_EQ(tool::ReadFile(dir / "ring.json"), before);
  }
}

TEST(ScriptTool, ABadLineNamesItsNumberAndWhatIsWrong) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"recalc\n\n# comment\njump 3\n", "s.txt:4: jump: unknown command 'jump'"},
      {"recalc\nunplug Z9.1\n", "s.txt:2: unplug: no bridge 'Z9' on the page"},
      {"recalc\nmove B1.4 to B2.9\n", "s.txt:2: move: 'B2.9': a bridge's port is a slot 1 to 8"},
      {"recalc\nunplug B1.1\n", "s.txt:2: unplug: no segment is plugged into B1.1"},
      {"recalc\ncalc time soon\n", "s.txt:2: calc: 'soon' is not a time in seconds"},
      {"save ring.json\n", "s.txt:1: save: save ring.json is the input"},
  };
  for (const auto& [script, message] : cases) {
    Folder dir;
    ASSERT_EQ(Rstpsim(dir.path(), {"new", "ring", "3", "-o", "ring.json"}).exit, 0);
    tool::WriteFile(dir / "s.txt", script);
    const std::string before = tool::ReadFile(dir / "ring.json");
    Result r = Rstpsim(dir.path(), {"script", "ring.json", "s.txt"});
    EXPECT_EQ(r.exit, 1) << script;
    EXPECT_TRUE(Has(r.err, message)) << r.err;
    EXPECT_EQ(tool::ReadFile(dir / "ring.json"), before);
  }
  // With a drawing that cannot be opened, the message names the drawing and not the script,
  // although the script itself is valid.
  Folder dir;
  Result missing = Rstpsim(dir.path(), {"script", "none.json", "-"}, Input("recalc\n"));
  EXPECT_EQ(missing.exit, 1);
  EXPECT_TRUE(Has(missing.err, "none.json: cannot open")) << missing.err;
}

// A segment or probe drawn as a box has no end cells; the commands that drag
// an end used to hand the host that missing cell and crash.
TEST(ScriptTool, AnEndCommandOnAShapeWithoutItsEndCellNamesTheShapeAndChangesNothing) {
  struct Case {
    const char* shape;
    const char* script;
    const char* message;
  };
  const Case cases[] = {
      {"Seg.900", "recalc\nunplug Seg.900 begin\n", "s.txt:2: unplug: the shape Seg.900 has no BeginX cell"},
      {"Seg.900", "recalc\nmove Seg.900 end to B1.3\n", "s.txt:2: move: the shape Seg.900 has no EndX cell"},
      {"MorvanePortProbe", "recalc\nprobe B1.4\n", "s.txt:2: probe: the shape MorvanePortProbe has no BeginX cell"},
  };
  for (const Case& c : cases) {
    Folder dir;
    ASSERT_EQ(Rstpsim(dir.path(), {"new", "ring", "3", "-o", "ring.json"}).exit, 0);
    json drawing = json::parse(tool::ReadFile(dir / "ring.json"));
    // The added shape has only PinX and PinY, so it is found by name but has neither of the end
    // cells that the commands need.
    drawing["pages"][0]["shapes"].push_back(
        {{"id", 900}, {"name", c.shape}, {"type", "shape"}, {"cells", {{"PinX", "1 in"}, {"PinY", "1 in"}}}});
    tool::WriteFile(dir / "ring.json", drawing.dump());
    tool::WriteFile(dir / "s.txt", c.script);
    // Read after the shape was added, so the final comparison is with the altered drawing that the
    // script was given.
    const std::string before = tool::ReadFile(dir / "ring.json");
    Result r = Rstpsim(dir.path(), {"script", "ring.json", "s.txt"});
    EXPECT_EQ(r.exit, 1) << c.script << r.err;
    EXPECT_TRUE(Has(r.err, c.message)) << r.err;
    EXPECT_EQ(tool::ReadFile(dir / "ring.json"), before);
  }
}

// Regression: a port left on no LAN by a failure kept its state column's
// padding at the end of its line.
TEST(ScriptTool, NoLineOfTheRolesEndsInABlank) {
  Folder dir;
  ASSERT_EQ(Rstpsim(dir.path(), {"new", "ring", "4", "-o", "ring.json"}).exit, 0);
  // The "at" lines enter the changes with their times before any calculation, without stepping
  // there and recording; the recalc that follows then runs through both.
  Result r = Rstpsim(dir.path(), {"script", "ring.json", "-"},
                     Input("at 10 link B1.4-B2.8 down\nat 12 bridge B3 off\nrecalc\nshow roles\n"));
  ASSERT_EQ(r.exit, 0) << r.err;
  // The newline directly after "disabled" is the point of this check: a padded state column would
  // put blanks between them.
  EXPECT_TRUE(Has(r.out, "\n  port 4 (slot 4): Disabled   disabled\n")) << r.out;
  EXPECT_TRUE(Has(r.out, "\nbridge 3 (Bridge.B3): off\n")) << r.out;
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);) EXPECT_FALSE(line.ends_with(' ')) << "'" << line << "'";
}

TEST(ShowTool, ShowsAStepTheProbeAndTheActivityWindow) {
  Folder dir;
  Result r = Rstpsim(dir.path(), {"show", tool::Example("worked_example.json"), "--step", "2", "--probe", "111.1"});
  ASSERT_EQ(r.exit, 0) << r.err;
  EXPECT_TRUE(Has(r.out, "step 2 of ")) << r.out;
  EXPECT_TRUE(Has(r.out, "Port probe\n")) << r.out;
  EXPECT_TRUE(Has(r.out, "Activity list\n")) << r.out;
  Result at = Rstpsim(dir.path(), {"show", tool::Example("worked_example.json"), "--time", "0", "--json"});
  ASSERT_EQ(at.exit, 0) << at.err;
  // Steps are counted from 1, so the state at time 0 is step 1.
  EXPECT_EQ(json::parse(at.out)["step"], 1);
}

TEST(RunTool, ARunStoppedByTheBackstopSaysItDidNotSettle) {
  Folder dir;
  ASSERT_EQ(Rstpsim(dir.path(), {"new", "ring", "4", "-o", "ring.json"}).exit, 0);
  // A change recorded at 120 s keeps the run going until the 99 s backstop.
  Result made = Rstpsim(dir.path(), {"script", "ring.json", "-"},
                        Input("recalc\ncalc time 120\nrecord on\npower 3\nrecord off\nsave late.json\n"));
  ASSERT_EQ(made.exit, 0) << made.err;
  Result r = Rstpsim(dir.path(), {"run", "late.json"});
  EXPECT_EQ(r.exit, 1);
  EXPECT_TRUE(Has(r.out, "did not settle: stopped by the backstop at 99.001 s")) << r.out;
  Result j = Rstpsim(dir.path(), {"run", "late.json", "--json"});
  // A run that does not settle exits with 1 but still prints its JSON, so the facts can be parsed
  // and checked after the failure.
  EXPECT_EQ(j.exit, 1);
  const json facts = json::parse(j.out);
  EXPECT_EQ(facts["outcome"], "did not settle");
  EXPECT_EQ(facts["settled"], false);
}

TEST(RunTool, ARunStoppedByTheStepMemoryLimitSaysSoAndKeepsItsSteps) {
  Folder dir;
  ASSERT_EQ(Rstpsim(dir.path(), {"new", "ring", "128", "-o", "big.json"}).exit, 0);
  // --step-memory stands before the command name, unlike the options of run itself. The ring of
  // 128 is large enough to pass 3 MB of recorded steps before it settles.
  Result r = Rstpsim(dir.path(), {"--step-memory", "3", "run", "big.json", "--json", "--save", "kept.json"});
  EXPECT_EQ(r.exit, 1) << r.err;
  EXPECT_TRUE(Has(r.err, "its recorded steps reached the memory limit of 3 MB. The steps recorded so far are kept."))
      << r.err;
  const json facts = json::parse(r.out);
  EXPECT_EQ(facts["outcome"], "memory full");
  EXPECT_EQ(facts["settled"], false);
  EXPECT_GT(facts["steps"].get<int>(), 1) << "the steps recorded are kept";
  EXPECT_TRUE(std::filesystem::exists(dir / "kept.json")) << "the drawing of the last kept step is saved";
  // The default limit is far above what a small ring needs.
  ASSERT_EQ(Rstpsim(dir.path(), {"new", "ring", "16", "-o", "ring.json"}).exit, 0);
  Result whole = Rstpsim(dir.path(), {"run", "ring.json"});
  EXPECT_EQ(whole.exit, 0) << whole.err;
  EXPECT_TRUE(Has(whole.out, "settled: the last change at")) << whole.out;
}

TEST(RunTool, CtrlCCancelsTheCalculationAndKeepsWhatWasRecorded) {
  Folder dir;
  ASSERT_EQ(Rstpsim(dir.path(), {"new", "random", "150", "--seed", "1", "-o", "big.json"}).exit, 0);
  tool::Options o;
  // The interrupt waits for this text on standard error, and the bar that --progress asks for
  // supplies it. Rewording the bar would leave this test without its signal.
  o.interrupt_on_stderr = " steps";  // the progress bar is drawn: the calculation runs
  // The large network and the far target time are there to keep the calculation busy when the
  // interrupt arrives.
  Result r = Rstpsim(dir.path(), {"run", "big.json", "--to-time", "5000", "--json", "--progress"}, o);
  EXPECT_EQ(r.exit, 1) << r.err;
  const json facts = json::parse(r.out);
  EXPECT_EQ(facts["outcome"], "cancelled");
  EXPECT_GT(facts["steps"].get<int>(), 1) << "the steps recorded are kept";
  // The target of 5000 s is 5000000 ms, so a smaller time shows that the run stopped before
  // reaching it.
  EXPECT_LT(facts["timeMs"].get<int>(), 5000000);
}

TEST(RunTool, DrawsItsProgressBarOnStandardError) {
  Folder dir;
  Result r = Rstpsim(dir.path(), {"run", tool::Example("ring_of_four.json"), "--progress"});
  ASSERT_EQ(r.exit, 0) << r.err;
  EXPECT_TRUE(Has(r.err, "] ")) << r.err;
  // The cancelling test above waits for this same text, so a failure here would explain a failure
  // there.
  EXPECT_TRUE(Has(r.err, " steps")) << r.err;
}

}  // namespace
