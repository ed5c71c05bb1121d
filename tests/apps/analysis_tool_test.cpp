// The run analysis as the tool's user meets it: `run` prints the findings
// and metrics, --json carries them, --strict exits 3 on a loop, and
// `explain` says why a port has its role.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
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

// Bridge 222 has two ports on one hub; its root, bridge 111, is switched
// off once the network has settled, recorded in the drawing's change list.
void StaleLoopDrawing(const Folder& dir) {
  tool::WriteFile(dir / "net.txt", "bridge A number=111\nbridge B number=222\nlink A.1 B.1\nhub H B.2 B.3\n");
  ASSERT_EQ(Rstpsim(dir.path(), {"new", "--from", "net.txt", "-o", "net.json"}).exit, 0);
  tool::WriteFile(dir / "fail.txt", "recalc time 40\nrecord on\npower A\nrecord off\nsave failing.json\n");
  const Result script = Rstpsim(dir.path(), {"script", "net.json", "fail.txt"});
  ASSERT_EQ(script.exit, 0) << script.err;
}

TEST(AnalysisTool, RunSaysALoopClearlyAndStrictMakesItExitThree) {
  Folder dir;
  ASSERT_NO_FATAL_FAILURE(StaleLoopDrawing(dir));
  const Result run = Rstpsim(dir.path(), {"run", "failing.json"});
  EXPECT_EQ(run.exit, 0) << "the run worked" << run.err;
  EXPECT_TRUE(Has(run.out, "Findings (2):")) << run.out;
  EXPECT_TRUE(Has(run.out, "LAN 2 had two forwarding ports of bridge 0x222 (ports 2 and 3): a loop.")) << run.out;
  EXPECT_TRUE(Has(run.out, "BPDUs sent from 0 to ")) << run.out;
  EXPECT_TRUE(Has(run.out, " s: RST ")) << run.out;

  EXPECT_EQ(Rstpsim(dir.path(), {"run", "failing.json", "--strict"}).exit, 3);
  // A healthy run passes --strict.
  const Result healthy = Rstpsim(dir.path(), {"run", "net.json", "--strict"});
  EXPECT_EQ(healthy.exit, 0) << healthy.out << healthy.err;
  EXPECT_TRUE(Has(healthy.out, "Findings: none")) << healthy.out;
}

// script --strict judges the script's last calculation.
TEST(AnalysisTool, ScriptStrictExitsThreeOnALoopInTheLastCalculation) {
  Folder dir;
  ASSERT_NO_FATAL_FAILURE(StaleLoopDrawing(dir));
  const struct {
    const char* drawing;
    const char* script;
    int exit;
  } cases[] = {
      {"failing.json", "recalc\n", 3},        // the recorded failure makes the loop
      {"net.json", "recalc\n", 0},            // a healthy run
      {"failing.json", "save copy.json\n", 0},  // nothing calculated
  };
  for (const auto& c : cases) {
    tool::WriteFile(dir / "s.txt", c.script);
    const Result r = Rstpsim(dir.path(), {"script", c.drawing, "s.txt", "--strict"});
    EXPECT_EQ(r.exit, c.exit) << c.drawing << ": " << c.script << r.out << r.err;
    if (c.exit == 3) {
      EXPECT_TRUE(Has(r.err, "(ports 2 and 3): a loop")) << r.err;
    }
  }
  tool::WriteFile(dir / "s.txt", "recalc\n");
  EXPECT_EQ(Rstpsim(dir.path(), {"script", "failing.json", "s.txt"}).exit, 0) << "without --strict the script worked";
}

// The report lists the findings at the top and marks each on the timeline
// rows of the ports it is about.
TEST(AnalysisTool, ReportMarksTheFindingsOnItsTimeline) {
  Folder dir;
  ASSERT_NO_FATAL_FAILURE(StaleLoopDrawing(dir));
  ASSERT_EQ(Rstpsim(dir.path(), {"report", "failing.json", "-o", "out"}).exit, 0);
  const std::string html = tool::ReadFile(dir / "out" / "index.html");
  EXPECT_TRUE(Has(html, "Findings (2), marked in red on the timeline:")) << html.substr(0, 4000);
  EXPECT_TRUE(Has(html, "<span class=\"kind\">loop</span> from ")) << "the loop is listed";
  // The loop's band lies on the rows of 222.02 and 222.03 only (the third
  // and fourth rows), with its sentence as the tooltip.
  const std::regex band(R"re(<rect class="finding" data-finding="(\d+)" data-kind="loop" x="[^"]*" y="(\d+)"[^>]*><title>([^<]*)<)re");
  std::vector<std::string> rows;
  for (std::sregex_iterator it(html.begin(), html.end(), band), end; it != end; ++it) {
    rows.push_back((*it)[2]);
    EXPECT_TRUE(Has((*it)[3], "LAN 2 had two forwarding ports of bridge 0x222 (ports 2 and 3): a loop")) << (*it)[3];
  }
  EXPECT_EQ(rows, (std::vector<std::string>{"36", "54"}));
  // A healthy run has no marks.
  ASSERT_EQ(Rstpsim(dir.path(), {"report", "net.json", "-o", "healthy"}).exit, 0);
  const std::string healthy = tool::ReadFile(dir / "healthy" / "index.html");
  EXPECT_TRUE(Has(healthy, "Findings: none.")) << healthy.substr(0, 4000);
  EXPECT_FALSE(Has(healthy, "class=\"finding\""));
}

TEST(AnalysisTool, RunJsonCarriesTheFindingsAndMetrics) {
  Folder dir;
  ASSERT_NO_FATAL_FAILURE(StaleLoopDrawing(dir));
  const Result run = Rstpsim(dir.path(), {"run", "failing.json", "--json"});
  ASSERT_EQ(run.exit, 0) << run.err;
  const json j = json::parse(run.out);
  const json& findings = j["analysis"]["findings"];
  ASSERT_EQ(findings.size(), 2u) << run.out;
  const json& loop = findings[1];
  EXPECT_EQ(loop["kind"], "loop");
  EXPECT_EQ(loop["lans"], json::array({2}));
  EXPECT_EQ(loop["ports"].size(), 2u);
  EXPECT_GT(loop["toMs"].get<int>(), loop["fromMs"].get<int>());
  const json& metrics = j["analysis"]["metrics"];
  EXPECT_TRUE(metrics["settled"].get<bool>());
  EXPECT_EQ(metrics["stableAtMs"], metrics["endMs"]);
  EXPECT_GT(metrics["bpdusSent"]["rst"].get<int>(), 0);
}

// A line of 24 bridges: the root's information reaches the far bridges
// one a second after the fifth, and beyond the twentieth it cannot go for
// Max Age, so the twentieth keeps claiming the root for the bridges behind
// it. Each finding says who, from when and to when, as the steps show it.
TEST(AnalysisTool, ALongLineSaysWhoBelievedTheWrongRootAndForHowLong) {
  Folder dir;
  ASSERT_EQ(Rstpsim(dir.path(), {"new", "line", "24", "-o", "line.json"}).exit, 0);
  const Result run = Rstpsim(dir.path(), {"run", "line.json", "--json"});
  // The twentieth bridge never stops ageing out: the run does not settle.
  ASSERT_EQ(run.exit, 1) << run.err;
  const json j = json::parse(run.out);
  EXPECT_EQ(j["outcome"], "did not settle");
  const struct {
    const char* kind;
    int fromMs, toMs;
    bool lastsToEnd;
    std::vector<int> bridges;
    const char* text;
  } expected[] = {
      // Bridges 0x12 to 0x20 took others for the root until 15 s while the
      // root's information travelled: start-up convergence, no finding.
      {"partition", 0, 99001, true, {0x21, 0x22, 0x23, 0x24},
       "from 0.000 s until the end of the run at 99.001 s bridges 0x21 to 0x24 believed in the wrong root: they took "
       "0x20 for the root"},
      {"ageing", 16003, 98003, false, {0x19}, "from 16.003 s to 98.003 s the information of bridge 0x19 aged out 42 times"},
      {"ageing", 16003, 97003, false, {0x20}, "from 16.003 s to 97.003 s the information of bridge 0x20 aged out 42 times"},
  };
  const json& findings = j["analysis"]["findings"];
  ASSERT_EQ(findings.size(), std::size(expected)) << findings.dump(1);
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    const json& f = findings[i];
    SCOPED_TRACE(f["text"].get<std::string>());
    EXPECT_EQ(f["kind"], expected[i].kind);
    EXPECT_EQ(f["fromMs"], expected[i].fromMs);
    EXPECT_EQ(f["toMs"], expected[i].toMs);
    EXPECT_EQ(f["lastsToEnd"], expected[i].lastsToEnd);
    EXPECT_EQ(f["bridges"].get<std::vector<int>>(), expected[i].bridges);
    EXPECT_TRUE(Has(f["text"], expected[i].text));
  }
}

// Start-up convergence used to be told as a partition, so that --strict
// failed healthy grids and rings with nothing on standard error. A fault
// still exits 3, each kind named there.
TEST(AnalysisTool, StrictFailsOnlyOnFaultsAndNamesThem) {
  const std::filesystem::path examples = std::filesystem::path(RSTPSIM_SOURCE_DIR) / "docs" / "analysis";
  const struct {
    const char* name;
    std::vector<std::vector<std::string>> make;  // commands that make the drawing to run
    const char* run;
    int exit;
    std::vector<const char*> kinds;  // named on standard error
  } cases[] = {
      {"grid 8x8", {{"new", "grid", "8x8", "-o", "n.json"}}, "n.json", 0, {}},
      {"ring 24", {{"new", "ring", "24", "-o", "n.json"}}, "n.json", 0, {}},
      {"ring 30", {{"new", "ring", "30", "-o", "n.json"}}, "n.json", 0, {}},
      {"loop", {{"new", "--from", "loop-net.txt", "-o", "loop.json"}, {"script", "loop.json", "loop-fail.txt"}},
       "loop-off.json", 3, {"loop"}},
      {"partition", {{"new", "--from", "mesh-net.txt", "-o", "mesh.json"}, {"script", "mesh.json", "mesh-fail.txt"}},
       "mesh-off.json", 3, {"partition"}},
      {"cut off", {{"new", "--from", "ring-net.txt", "-o", "ring.json"}, {"script", "ring.json", "ring-fail.txt"}},
       "ring-cut.json", 3, {"cut off", "stuck port"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Folder dir;
    for (const char* f : {"loop-net.txt", "loop-fail.txt", "mesh-net.txt", "mesh-fail.txt", "ring-net.txt", "ring-fail.txt"})
      tool::WriteFile(dir / f, tool::ReadFile(examples / f));
    for (const auto& m : c.make) ASSERT_EQ(Rstpsim(dir.path(), m).exit, 0) << m[0];
    const Result run = Rstpsim(dir.path(), {"run", c.run, "--strict"});
    EXPECT_EQ(run.exit, c.exit) << run.err;
    if (c.kinds.empty()) {
      EXPECT_EQ(run.err, "");
    }
    for (const char* kind : c.kinds) EXPECT_TRUE(Has(run.err, std::string("\n  ") + kind)) << run.err;
  }
  // Information that keeps ageing out: the run does not settle, which
  // alone exits 1; the fault is named and exits 3.
  Folder dir;
  ASSERT_EQ(Rstpsim(dir.path(), {"new", "line", "20", "-o", "line.json"}).exit, 0);
  EXPECT_EQ(Rstpsim(dir.path(), {"run", "line.json"}).exit, 1);
  const Result line = Rstpsim(dir.path(), {"run", "line.json", "--strict"});
  EXPECT_EQ(line.exit, 3);
  EXPECT_TRUE(Has(line.err, "\n  ageing ")) << line.err;
}

TEST(AnalysisTool, ExplainSaysWhyAPortHasItsRole) {
  Folder dir;
  const Result why = Rstpsim(dir.path(), {"explain", tool::Example("worked_example.json"), "222.2"});
  ASSERT_EQ(why.exit, 0) << why.err;
  EXPECT_TRUE(Has(why.out, "Why is port 2 of bridge 0x222 AlternatePort at step ")) << why.out;
  EXPECT_TRUE(Has(why.out, "loses to root port 1's in the designated port identifier (80.01 before 80.02)")) << why.out;

  // At the start every port is its bridge's own designated port.
  const Result early =
      Rstpsim(dir.path(), {"explain", tool::Example("worked_example.json"), "222.2", "--time", "0.002", "--json"});
  ASSERT_EQ(early.exit, 0) << early.err;
  const json j = json::parse(early.out);
  EXPECT_EQ(j["selectedRole"], "DesignatedPort");
  EXPECT_EQ(j["infoIs"], "Mine");
  EXPECT_EQ(j["portPriority"]["rootId"], "8000.222");
  EXPECT_EQ(j["step"].get<int>() >= 1, true);
}

TEST(AnalysisTool, ALingeringPortIsAFindingAndExplainSaysWhyUnderTheDraftOnly) {
  // The network and failure of the lingering example of the analysis docs.
  Folder dir;
  const std::filesystem::path docs = std::filesystem::path(RSTPSIM_SOURCE_DIR) / "docs" / "analysis";
  tool::WriteFile(dir / "net.txt", tool::ReadFile(docs / "linger-net.txt"));
  tool::WriteFile(dir / "fail.txt", tool::ReadFile(docs / "linger-fail.txt"));
  ASSERT_EQ(Rstpsim(dir.path(), {"new", "--from", "net.txt", "-o", "linger.json"}).exit, 0);
  ASSERT_EQ(Rstpsim(dir.path(), {"script", "linger.json", "fail.txt"}).exit, 0);
  const auto lingering = [&](const std::vector<std::string>& more) {
    std::vector<std::string> args{"run", "linger-off.json", "--json"};
    args.insert(args.end(), more.begin(), more.end());
    const Result run = Rstpsim(dir.path(), args);
    EXPECT_EQ(run.exit, 0) << run.err;
    const json all = json::parse(run.out);
    json found = json::array();
    for (const json& f : all["analysis"]["findings"])
      if (f["kind"] == "lingering") found.push_back(f);
    return found;
  };
  const json draft = lingering({});
  ASSERT_EQ(draft.size(), 1u) << draft.dump(2);
  EXPECT_EQ(draft[0]["ports"], json::parse(R"([{"bridge": 6, "port": 2}])"));
  EXPECT_EQ(draft[0]["fromMs"], 48006);
  EXPECT_EQ(draft[0]["toMs"], 49002);
  EXPECT_EQ(lingering({"--protocol", "2004"}), json::array()) << "802.1D-2004 kicks every port on REROOT";

  const Result why = Rstpsim(dir.path(), {"explain", "linger-off.json", "B6.2", "--time", "48.5", "--json"});
  ASSERT_EQ(why.exit, 0) << why.err;
  EXPECT_TRUE(Has(json::parse(why.out).value("lingering", ""), "REROOT of root port 1 set reRoot")) << why.out;
  // Once it has taken DESIGNATED_LISTEN there is nothing to say.
  const Result after = Rstpsim(dir.path(), {"explain", "linger-off.json", "B6.2", "--time", "49.5", "--json"});
  ASSERT_EQ(after.exit, 0) << after.err;
  EXPECT_FALSE(json::parse(after.out).contains("lingering")) << after.out;
}

TEST(AnalysisTool, ExplainRefusesWhatIsNotThere) {
  Folder dir;
  const std::string example = tool::Example("worked_example.json");
  const Result notAPort = Rstpsim(dir.path(), {"explain", example, "bridge"});
  EXPECT_EQ(notAPort.exit, 2);
  EXPECT_TRUE(Has(notAPort.err, "'bridge' is not BRIDGE.PORT")) << notAPort.err;
  const Result noBridge = Rstpsim(dir.path(), {"explain", example, "333.1"});
  EXPECT_EQ(noBridge.exit, 1);
  EXPECT_TRUE(Has(noBridge.err, "no 333.1")) << noBridge.err;
  const Result noStep = Rstpsim(dir.path(), {"explain", example, "222.1", "--step", "9999"});
  EXPECT_EQ(noStep.exit, 1);
  EXPECT_TRUE(Has(noStep.err, "no step 9999")) << noStep.err;
  EXPECT_EQ(Rstpsim(dir.path(), {"explain", example, "222.1", "--time", "soon"}).exit, 2);
}

}  // namespace
