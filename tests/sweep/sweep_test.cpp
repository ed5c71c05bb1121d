// `rstpsim sweep` run as a user runs it: the built program on drawings that
// `rstpsim new` makes, its JSON lines read back, its shards merged.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/apps/tool_runner.h"

namespace {

using Json = nlohmann::json;

std::vector<std::string> TextLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class Sweep : public testing::Test {
 protected:
  // A sweep runs many calculations: generous, for a loaded machine and the
  // sanitized build.
  tool::Result Tool(const std::vector<std::string>& args, tool::Options o = {}) {
    o.timeout_s = std::max(o.timeout_s, 600);
    return tool::Rstpsim(folder_.path(), args, o);
  }
  void Make(const std::string& kind, const std::string& size, const std::string& file) {
    const tool::Result r = Tool({"new", kind, size, "-o", file});
    ASSERT_EQ(r.exit, 0) << r.err;
  }
  std::string Read(const std::string& file) { return tool::ReadFile(folder_ / file); }
  std::vector<Json> Lines(const std::string& file) {
    std::vector<Json> lines;
    for (const std::string& l : TextLines(Read(file))) lines.push_back(Json::parse(l));
    return lines;
  }
  // Runs a sweep that must succeed; its standard output.
  std::string Run(std::vector<std::string> args) {
    args.insert(args.begin(), "sweep");
    const tool::Result r = Tool(args);
    EXPECT_EQ(r.exit, 0) << r.err;
    return r.out;
  }
  tool::Folder folder_;
};

// The ring of four settles with one link left out of the tree: failing it
// cuts nothing, failing any other cuts the ring until RSTP heals it, in
// milliseconds.
TEST_F(Sweep, RanksTheLinksOfARingByTheirOutage) {
  Make("ring", "4", "ring.json");
  const std::string summary = Run({"ring.json", "--fail", "links", "--jobs", "2", "-o", "links.jsonl"});
  const tool::Result facts = Tool({"run", "ring.json", "--json"});
  ASSERT_EQ(facts.exit, 0) << facts.err;
  std::string alternate;
  const Json run = Json::parse(facts.out);
  for (const Json& b : run["bridges"])
    for (const Json& p : b["ports"])
      if (p["role"] == "Alternate") alternate = p["link"];
  ASSERT_FALSE(alternate.empty()) << facts.out;

  const std::vector<Json> lines = Lines("links.jsonl");
  ASSERT_EQ(lines.size(), 4u);
  std::set<std::string> names;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const Json& l = lines[i];
    SCOPED_TRACE(l.dump());
    for (const char* key : {"sweep", "case", "of", "name", "failMs", "outageMs", "downMs", "restored", "settled",
                            "lastChangeMs", "endMs", "findings", "bpdus", "topologyChanges", "changes"})
      EXPECT_TRUE(l.contains(key)) << key;
    EXPECT_EQ(l["sweep"], lines[0]["sweep"]);
    EXPECT_EQ(l["case"], i);
    EXPECT_EQ(l["of"], 4);
    EXPECT_EQ(l["failMs"], 46003) << "the failure falls when the run before it found the network stable";
    EXPECT_TRUE(l["settled"]);
    EXPECT_TRUE(l["restored"]);
    EXPECT_TRUE(l["findings"].empty());
    EXPECT_GT(l["lastChangeMs"], 46003);
    names.insert(l["name"]);
    if (l["name"] == alternate) {
      EXPECT_EQ(l["outageMs"], 0);
      EXPECT_EQ(l["topologyChanges"], 0);
    } else {
      EXPECT_GT(l["outageMs"], 0);
      EXPECT_LT(l["outageMs"], 1000) << "RSTP heals a ring in milliseconds, not timer seconds";
      EXPECT_GT(l["bpdus"], 0);
    }
  }
  EXPECT_EQ(names.size(), 4u);
  EXPECT_TRUE(names.count(alternate));

  // Worst first: the first row is a case of the longest outage, the last
  // the left-out link's.
  int worst = 0;
  for (const Json& l : lines) worst = std::max(worst, l["outageMs"].get<int>());
  const std::vector<std::string> out = TextLines(summary);
  const auto header = std::find_if(out.begin(), out.end(), [](const std::string& s) { return s.find("outage") != std::string::npos; });
  ASSERT_LE(header + 5, out.end()) << summary;
  std::istringstream first(header[1]);
  int index = -1;
  first >> index;
  ASSERT_GE(index, 0) << summary;
  EXPECT_EQ(lines[static_cast<std::size_t>(index)]["outageMs"], worst) << summary;
  EXPECT_NE(header[4].find(alternate), std::string::npos) << summary;
  EXPECT_NE(summary.find("  0             1  "), std::string::npos) << "one case cut nothing:\n" << summary;
  EXPECT_NE(summary.find("  never         0  "), std::string::npos) << summary;
}

// The page ranks the cases as the summary does, and its link leads to the
// report of the worst case's own run: its title names the case, and its
// run goes on past the failure.
TEST_F(Sweep, HtmlPageLinksTheWorstCasesRun) {
  Make("ring", "4", "ring.json");
  Run({"ring.json", "--fail", "links", "-o", "links.jsonl", "--html", "page"});
  const std::vector<Json> lines = Lines("links.jsonl");
  const Json* worst = &lines[0];
  for (const Json& l : lines)
    if (l["outageMs"] > (*worst)["outageMs"]) worst = &l;
  const std::string page = Read("page/index.html");
  const std::string name = (*worst)["name"];
  EXPECT_NE(page.find("<a id=\"worst\" href=\"worst/index.html\">" + name + "</a>"), std::string::npos) << page;
  const std::size_t first = page.find("<tr><td>1</td>");
  ASSERT_NE(first, std::string::npos) << page;
  EXPECT_NE(page.substr(first, page.find("</tr>", first) - first).find(name), std::string::npos) << page;
  const std::string report = Read("page/worst/index.html");
  EXPECT_NE(report.find("case " + std::to_string((*worst)["case"].get<int>()) + ": " + name), std::string::npos);
  EXPECT_NE(report.find("46.0"), std::string::npos) << "the report's run reaches the failure";
}

// Workers and shards change where a case runs, never its line. The ring's
// six cases split evenly in two and three and unevenly in five.
TEST_F(Sweep, GivesTheSameBytesWhateverTheJobsAndShards) {
  Make("ring", "6", "ring.json");
  Run({"ring.json", "--fail", "links", "--jobs", "1", "-o", "one.jsonl"});
  const std::string whole = Read("one.jsonl");
  ASSERT_EQ(TextLines(whole).size(), 6u);
  Run({"ring.json", "--fail", "links", "--jobs", "5", "-o", "five.jsonl"});
  EXPECT_EQ(Read("five.jsonl"), whole);
  for (int n : {2, 3, 5}) {
    SCOPED_TRACE(n);
    std::vector<std::string> merge = {"merge"};
    std::string joined;
    for (int k = n; k >= 1; --k) {  // the merge takes them in any order
      const std::string shard = "shard-" + std::to_string(k) + ".jsonl";
      Run({"ring.json", "--fail", "links", "--shard", std::to_string(k) + "/" + std::to_string(n), "-o", shard});
      merge.push_back(shard);
      joined = Read(shard) + joined;
    }
    EXPECT_EQ(joined, whole) << "the shards are slices of the one case list";
    merge.insert(merge.end(), {"-o", "merged.jsonl"});
    Run(merge);
    EXPECT_EQ(Read("merged.jsonl"), whole);
  }
}

// --protocol runs every case under that revision, as the page's own
// Protocol setting would, and makes a sweep of its own.
TEST_F(Sweep, ProtocolOptionRunsEveryCaseUnderThatRevision) {
  const std::string ring = "bridge A\nbridge B\nbridge C\nlink A.1 B.1\nlink B.2 C.2\nlink C.3 A.3\n";
  tool::WriteFile(folder_ / "d8.txt", ring);
  tool::WriteFile(folder_ / "v4.txt", ring + "set Protocol 2004\n");
  for (const char* name : {"d8", "v4"}) {
    const tool::Result r = Tool({"new", "--from", std::string(name) + ".txt", "-o", std::string(name) + ".json"});
    ASSERT_EQ(r.exit, 0) << r.err;
  }
  Run({"d8.json", "--fail", "links", "-o", "d8.jsonl"});
  Run({"d8.json", "--fail", "links", "--protocol", "2004", "-o", "option.jsonl"});
  Run({"v4.json", "--fail", "links", "-o", "v4.jsonl"});
  std::vector<Json> draft = Lines("d8.jsonl"), option = Lines("option.jsonl"), page = Lines("v4.jsonl");
  ASSERT_EQ(draft.size(), 3u);
  ASSERT_EQ(option.size(), 3u);
  ASSERT_EQ(page.size(), 3u);
  EXPECT_NE(option[0]["sweep"], draft[0]["sweep"]) << "another revision is another sweep";
  // Under 802.1D-2004 the alternate answers the proposal at once, so the
  // triangle settles, and its failures fall, long before the draft's two
  // Forward Delays.
  EXPECT_LT(option[0]["failMs"].get<int>() + 10000, draft[0]["failMs"].get<int>());
  for (std::size_t i = 0; i < 3; ++i) {
    option[i].erase("sweep");
    page[i].erase("sweep");
    EXPECT_EQ(option[i], page[i]) << "the option runs as the page's setting";
  }
  const tool::Result batch =
      Tool({"sweep", "d8.json", "--fail", "links", "--protocol", "2004", "--slurm", "2", "--slurm-dir", "jobs"});
  ASSERT_EQ(batch.exit, 0) << batch.err;
  EXPECT_NE(Read("jobs/sweep.sbatch").find("'--protocol' '2004'"), std::string::npos) << Read("jobs/sweep.sbatch");
}

struct FamilyCase {
  const char* what;
  std::vector<std::string> args;
  std::size_t cases;
  std::size_t changesPerCase;  // 0: a seed's case
};

void PrintTo(const FamilyCase& c, std::ostream* os) { *os << c.what; }

class SweepFamilies : public Sweep, public testing::WithParamInterface<FamilyCase> {};

// Each family's case list on the ring of four (bridge B1 is its root).
TEST_P(SweepFamilies, MakeTheirCases) {
  const FamilyCase& f = GetParam();
  Make("ring", "4", "ring.json");
  std::vector<std::string> args = {"ring.json"};
  args.insert(args.end(), f.args.begin(), f.args.end());
  args.insert(args.end(), {"-o", "out.jsonl"});
  Run(args);
  const std::vector<Json> lines = Lines("out.jsonl");
  ASSERT_EQ(lines.size(), f.cases);
  for (const Json& l : lines) {
    SCOPED_TRACE(l.dump());
    EXPECT_TRUE(l["settled"]);
    EXPECT_TRUE(l["restored"]);
    if (f.changesPerCase == 0) {
      EXPECT_EQ(l["failMs"], 0);
      EXPECT_GT(l["outageMs"], 0) << "a network starting up is cut until its ports forward";
      EXPECT_EQ(l["seed"], l["case"].get<int>() + 1);
      continue;
    }
    ASSERT_EQ(l["changes"].size(), f.changesPerCase);
    if (std::string(f.what) == "flaps") {
      EXPECT_EQ(l["changes"][1]["atMs"], l["changes"][0]["atMs"].get<int>() + 2500);
      EXPECT_NE(l["changes"][1]["change"].get<std::string>().find(" up"), std::string::npos);
    }
  }
  if (std::string(f.what) == "root") {
    EXPECT_EQ(lines[0]["name"], "bridge B1");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Families, SweepFamilies,
    testing::Values(FamilyCase{"bridges", {"--fail", "bridges"}, 4, 1}, FamilyCase{"root", {"--fail", "root"}, 1, 1},
                    FamilyCase{"flaps", {"--fail", "flaps", "--up-after", "2.5"}, 4, 2},
                    FamilyCase{"pairs", {"--fail", "link-pairs"}, 6, 2},
                    FamilyCase{"sample", {"--fail", "link-pairs", "--sample", "4", "--seed", "9"}, 4, 2},
                    FamilyCase{"seeds", {"--fail", "seeds", "--seeds", "1:3"}, 3, 0}),
    [](const testing::TestParamInfo<FamilyCase>& i) { return std::string(i.param.what); });

// A seeded sample is the same for the same seed, and a part of all pairs.
TEST_F(Sweep, SamplesPairsBySeed) {
  Make("grid", "3x3", "grid.json");
  auto names = [&](const std::string& file) {
    std::vector<std::string> n;
    for (const Json& l : Lines(file)) n.push_back(l["name"]);
    return n;
  };
  Run({"grid.json", "--fail", "link-pairs", "--sample", "5", "--seed", "3", "-o", "a.jsonl"});
  Run({"grid.json", "--fail", "link-pairs", "--sample", "5", "--seed", "3", "--jobs", "3", "-o", "b.jsonl"});
  Run({"grid.json", "--fail", "link-pairs", "--sample", "5", "--seed", "4", "-o", "c.jsonl"});
  EXPECT_EQ(Read("a.jsonl"), Read("b.jsonl"));
  ASSERT_EQ(names("a.jsonl").size(), 5u);
  EXPECT_NE(names("a.jsonl"), names("c.jsonl"));
  std::set<std::string> seen;
  for (const std::string& n : names("a.jsonl")) {
    EXPECT_TRUE(seen.insert(n).second) << n << " twice";
    EXPECT_NE(n.find(' '), std::string::npos) << "a pair of links: " << n;
  }
}

struct Refusal {
  const char* what;
  std::vector<std::string> args;  // after "sweep ring.json"
  int exit;
  const char* message;
};

void PrintTo(const Refusal& r, std::ostream* os) { *os << r.what; }

class SweepRefusals : public Sweep, public testing::WithParamInterface<Refusal> {};

// A bad argument gets a message that names it, and the output file is
// left as it was.
TEST_P(SweepRefusals, SayWhatIsWrongAndWriteNothing) {
  const Refusal& r = GetParam();
  Make("ring", "4", "ring.json");
  tool::WriteFile(folder_ / "out.jsonl", "kept\n");
  std::vector<std::string> args = {"sweep", "ring.json"};
  args.insert(args.end(), r.args.begin(), r.args.end());
  args.insert(args.end(), {"-o", "out.jsonl"});
  const tool::Result result = Tool(args);
  EXPECT_EQ(result.exit, r.exit) << result.err;
  EXPECT_NE(result.err.find(r.message), std::string::npos) << result.err;
  EXPECT_EQ(Read("out.jsonl"), "kept\n");
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, SweepRefusals,
    testing::Values(
        Refusal{"family", {"--fail", "wires"}, 2, "--fail: unknown family 'wires' (links, bridges, root, flaps, link-pairs, seeds)"},
        Refusal{"shard0", {"--fail", "links", "--shard", "0/3"}, 2, "--shard: 0 is outside 1..3"},
        Refusal{"shard4", {"--fail", "links", "--shard", "4/3"}, 2, "--shard: 4 is outside 1..3"},
        Refusal{"shardText", {"--fail", "links", "--shard", "2"}, 2, "--shard: '2' is not K/N"},
        Refusal{"upAfter", {"--fail", "links", "--up-after", "5"}, 2, "--up-after goes with --fail flaps"},
        Refusal{"noSeeds", {"--fail", "seeds"}, 2, "--fail seeds needs --seeds A:B"},
        Refusal{"seedRange", {"--fail", "seeds", "--seeds", "5:2"}, 2, "--seeds: '5:2' is not A:B"},
        Refusal{"at", {"--fail", "links", "--at", "ten"}, 2, "--at: 'ten' is not a time in seconds"},
        Refusal{"page", {"--fail", "links", "--page", "Nope"}, 1, "no page 'Nope'"},
        Refusal{"slurmDir", {"--fail", "links", "--slurm", "2"}, 2, "--slurm needs --slurm-dir DIR"},
        Refusal{"slurmDirBlank", {"--fail", "links", "--slurm", "2", "--slurm-dir", "a b"}, 2, "Slurm's #SBATCH lines cannot carry"}),
    [](const testing::TestParamInfo<Refusal>& i) { return std::string(i.param.what); });

// A merge takes only the whole of one sweep: the shards of another, a case
// twice, a shard missing or cut short, or a file of something else are each
// refused, and nothing is written. The rows share the shards of one ring.
TEST_F(Sweep, MergeRefusalsNameTheFaultAndWriteNothing) {
  Make("ring", "4", "ring.json");
  Run({"ring.json", "--fail", "links", "--shard", "1/2", "-o", "a1.jsonl"});
  Run({"ring.json", "--fail", "links", "--shard", "2/2", "-o", "a2.jsonl"});
  Run({"ring.json", "--fail", "bridges", "--shard", "2/2", "-o", "b2.jsonl"});
  const std::string a2 = Read("a2.jsonl");
  tool::WriteFile(folder_ / "cut.jsonl", a2.substr(0, a2.size() - 10));
  tool::WriteFile(folder_ / "notes.jsonl", "{\"case\": 1}\n");
  const struct {
    const char* what;
    std::vector<std::string> shards;
    const char* message;
  } rows[] = {
      {"other sweep", {"a1.jsonl", "b2.jsonl"}, "b2.jsonl:1: a line of another sweep"},
      {"twice", {"a1.jsonl", "a1.jsonl", "a2.jsonl"}, "is in the shards twice"},
      {"missing", {"a2.jsonl"}, "2 of 4 cases are in no shard (0, 1)"},
      {"cut short", {"a1.jsonl", "cut.jsonl"}, "cut.jsonl:2: "},
      {"not a sweep", {"a1.jsonl", "notes.jsonl"}, "notes.jsonl:1: not a line of a sweep's output"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    tool::WriteFile(folder_ / "out.jsonl", "kept\n");
    std::vector<std::string> args = {"sweep", "merge"};
    args.insert(args.end(), row.shards.begin(), row.shards.end());
    args.insert(args.end(), {"-o", "out.jsonl"});
    const tool::Result r = Tool(args);
    EXPECT_EQ(r.exit, 1) << r.err;
    EXPECT_NE(r.err.find(row.message), std::string::npos) << r.err;
    EXPECT_EQ(Read("out.jsonl"), "kept\n");
  }
}

// Ctrl-C ends the sweep with the cases finished so far, each a whole line
// as the whole sweep writes it. The grid's forty cases leave Ctrl-C time to
// come; the kept lines are checked against the first slice of the case list
// that holds them, whose lines are the whole sweep's.
TEST_F(Sweep, CtrlCKeepsTheFinishedCases) {
  Make("grid", "5x5", "grid.json");
  const std::size_t cases = 40;
  tool::Options o;
  o.interrupt_on_stderr = "sweep: 2 of 40 cases done";
  const tool::Result r = Tool({"sweep", "grid.json", "--fail", "links", "--jobs", "1", "--progress", "-o", "part.jsonl"}, o);
  EXPECT_EQ(r.exit, 1) << r.err;
  EXPECT_NE(r.err.find("cancelled by Ctrl-C"), std::string::npos) << r.err;
  const std::string part = Read("part.jsonl");
  ASSERT_FALSE(part.empty());
  EXPECT_EQ(part.back(), '\n');
  const std::vector<std::string> kept = TextLines(part);
  EXPECT_GE(kept.size(), 2u);
  ASSERT_LT(kept.size(), cases);
  Run({"grid.json", "--fail", "links", "--shard", "1/" + std::to_string(cases / kept.size()), "-o", "first.jsonl"});
  const std::vector<std::string> whole = TextLines(Read("first.jsonl"));
  ASSERT_GE(whole.size(), kept.size());
  EXPECT_EQ(Json::parse(whole.front())["of"], cases);
  for (std::size_t i = 0; i < kept.size(); ++i) EXPECT_EQ(kept[i], whole[i]);
}

}  // namespace
