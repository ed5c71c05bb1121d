// --protocol as a user meets it: the built program runs a drawing without a
// Protocol setting under the draft, and under 802.1D-2004 when asked, on
// every command that calculates; the ring of four settles in milliseconds
// under 2004 and at 30 s under the draft, whose port facing the alternate
// waits two Forward Delays.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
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

struct Command {
  const char* name;
  std::vector<std::string> args;  // the ring of four is r4.json
  const char* underDraft;         // what the output holds without --protocol (or with d8)
  const char* under2004;          // and with --protocol 2004
};

TEST(ProtocolOption, EveryCalculatingCommandRunsThePageUnderTheRevisionAsked) {
  const Command commands[] = {
      {"run", {"run", "r4.json"}, "the last change at 30.002 s", "the last change at 0.011 s"},
      {"show", {"show", "r4.json"}, "step 43 of 43", "step 14 of 14"},
      {"script", {"script", "r4.json", "recalc.txt"}, "step 43 of 43", "step 14 of 14"},
      {"report", {"report", "r4.json", "-o", "report"}, "43 steps", "14 steps"},
  };
  for (const Command& c : commands) {
    SCOPED_TRACE(c.name);
    Folder dir;
    std::filesystem::copy_file(tool::Example("ring_of_four.json"), dir / "r4.json");
    tool::WriteFile(dir / "recalc.txt", "recalc\nshow state\n");
    for (const auto& [protocol, expected] : {std::pair{"", c.underDraft}, std::pair{"d8", c.underDraft},
                                             std::pair{"2004", c.under2004}, std::pair{"D8", c.underDraft}}) {
      std::vector<std::string> args = c.args;
      if (*protocol) args.insert(args.end(), {"--protocol", protocol});
      const Result r = Rstpsim(dir.path(), args);
      ASSERT_EQ(r.exit, 0) << r.err;
      EXPECT_TRUE(Has(r.out + r.err, expected)) << "--protocol '" << protocol << "': " << r.out << r.err;
    }
    // The drawing file is an input: the override is not written back.
    EXPECT_EQ(tool::ReadFile(dir / "r4.json"), tool::ReadFile(tool::Example("ring_of_four.json")));
  }
}

TEST(ProtocolOption, RunJsonNamesTheProtocolAndASavedDrawingKeepsIt) {
  Folder dir;
  std::filesystem::copy_file(tool::Example("ring_of_four.json"), dir / "r4.json");
  const Result draft = Rstpsim(dir.path(), {"run", "r4.json", "--json"});
  ASSERT_EQ(draft.exit, 0) << draft.err;
  EXPECT_EQ(json::parse(draft.out)["protocol"], "802.1w D8");

  const Result rev = Rstpsim(dir.path(), {"run", "r4.json", "--json", "--protocol", "2004", "--save", "kept.json"});
  ASSERT_EQ(rev.exit, 0) << rev.err;
  EXPECT_EQ(json::parse(rev.out)["protocol"], "802.1D-2004");
  EXPECT_EQ(json::parse(rev.out)["lastChangeMs"], 11);
  const Result again = Rstpsim(dir.path(), {"run", "kept.json", "--json"});
  ASSERT_EQ(again.exit, 0) << again.err;
  EXPECT_EQ(json::parse(again.out)["protocol"], "802.1D-2004");
}

TEST(ProtocolOption, AnotherRevisionIsRefusedAndNamesTheChoices) {
  Folder dir;
  std::filesystem::copy_file(tool::Example("ring_of_four.json"), dir / "r4.json");
  for (const char* command : {"run", "show", "report"}) {
    std::vector<std::string> args = {command, "r4.json", "--protocol", "1998"};
    if (std::string(command) == "report") args.insert(args.end(), {"-o", "report"});
    const Result r = Rstpsim(dir.path(), args);
    EXPECT_EQ(r.exit, 2) << command;
    EXPECT_TRUE(Has(r.err, "--protocol") && Has(r.err, "d8") && Has(r.err, "2004")) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "report")) << command;
  }
}

}  // namespace

namespace {

// compare runs the page both ways: the ring of four's designated port facing
// the alternate forwards at 7 ms under 2004 and waits under the draft, and a
// link pulled at 40 s heals in milliseconds under both.
TEST(Compare, ShowsBothRevisionsSideBySideWithTheFirstDifferenceAndWhy) {
  Folder dir;
  std::filesystem::copy_file(tool::Example("ring_of_four.json"), dir / "r4.json");
  const Result text = Rstpsim(dir.path(), {"compare", "r4.json"});
  ASSERT_EQ(text.exit, 0) << text.err;
  for (const char* part : {"802.1w D8 | 802.1D-2004", "time to settle: 30.002 s | 0.011 s", "findings: none | none",
                           "first difference: step ", "Under 802.1w D8:\nWhy is port ", "Under 802.1D-2004:\nWhy is port "})
    EXPECT_TRUE(Has(text.out, part)) << part << "\n" << text.out;
  EXPECT_EQ(tool::ReadFile(dir / "r4.json"), tool::ReadFile(tool::Example("ring_of_four.json")));
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    EXPECT_FALSE(Has(entry.path().filename().string(), "results")) << "compare keeps no results file";

  tool::WriteFile(dir / "ring.txt",
                  "bridge B1\nbridge B2\nbridge B3\nbridge B4\n"
                  "link B1.4 B2.8\nlink B2.6 B3.2\nlink B3.8 B4.4\nlink B4.2 B1.6\nat 40 link B1.4-B2.8 down\n");
  ASSERT_EQ(Rstpsim(dir.path(), {"new", "--from", "ring.txt", "-o", "ring.json"}).exit, 0);
  const Result j = Rstpsim(dir.path(), {"compare", "ring.json", "--json"});
  ASSERT_EQ(j.exit, 0) << j.err;
  const json out = json::parse(j.out);
  EXPECT_EQ(out["d8"]["protocol"], "802.1w D8");
  EXPECT_EQ(out["2004"]["protocol"], "802.1D-2004");
  EXPECT_EQ(out["changesMs"], json::array({40000, 40000}));
  for (const char* side : {"d8", "2004"}) {
    ASSERT_EQ(out[side]["outagesMs"].size(), 2u) << side;
    EXPECT_GT(out[side]["outagesMs"][0].get<int>(), 0) << side << ": both ends go down at once";
    EXPECT_LT(out[side]["outagesMs"][0].get<int>(), 1000) << side;
    EXPECT_TRUE(out[side]["differs"]["why"].contains("rule")) << side;
  }
  EXPECT_TRUE(out["firstDifference"].contains("step"));
}

// compare explains the draft's side from a run calculated only as far as
// the step that differs: what it says must be what explain says of that
// step of the whole run, on a page with recorded changes after it too.
TEST(Compare, TheDraftsWhyIsWhatExplainSaysOfThatStepOfTheWholeRun) {
  Folder dir;
  std::filesystem::copy_file(tool::Example("ring_of_four.json"), dir / "r4.json");
  tool::WriteFile(dir / "ring.txt",
                  "bridge B1\nbridge B2\nbridge B3\nbridge B4\n"
                  "link B1.4 B2.8\nlink B2.6 B3.2\nlink B3.8 B4.4\nlink B4.2 B1.6\nat 40 link B1.4-B2.8 down\n");
  ASSERT_EQ(Rstpsim(dir.path(), {"new", "--from", "ring.txt", "-o", "ring.json"}).exit, 0);
  for (const char* drawing : {"r4.json", "ring.json"}) {
    SCOPED_TRACE(drawing);
    const Result c = Rstpsim(dir.path(), {"compare", drawing, "--json"});
    ASSERT_EQ(c.exit, 0) << c.err;
    const json out = json::parse(c.out);
    const json& at = out["firstDifference"];
    ASSERT_TRUE(at.contains("step")) << c.out;
    ASSERT_LT(at["step"].get<int>(), out["d8"]["steps"].get<int>()) << "a step before the last";
    char port[32];
    std::snprintf(port, sizeof port, "%x.%d", at["bridge"].get<int>(), at["port"].get<int>());
    const Result e = Rstpsim(dir.path(), {"explain", drawing, port, "--step", std::to_string(at["step"].get<int>()), "--json"});
    ASSERT_EQ(e.exit, 0) << e.err;
    EXPECT_EQ(out["d8"]["differs"]["why"], json::parse(e.out));
  }
}

// The links of a page, in order.
std::vector<std::string> Links(const std::string& html) {
  std::vector<std::string> out;
  const std::regex href("href=\"([^\"]*)\"");
  for (auto m = std::sregex_iterator(html.begin(), html.end(), href); m != std::sregex_iterator(); ++m) out.push_back((*m)[1]);
  return out;
}

// --html writes the comparison as a page in the report's style, with each
// revision's run as the report shows it one click away; the page's name,
// which the drawing gives, is shown as text, never as markup.
TEST(Compare, HtmlWritesTheTwoSideBySideWithEachRevisionsRunAClickAway) {
  Folder dir;
  json drawing = json::parse(tool::ReadFile(tool::Example("ring_of_four.json")));
  const std::string pageName = "Ring <b>&</b> \"four\"";
  drawing["pages"][0]["name"] = pageName;
  tool::WriteFile(dir / "r4.json", drawing.dump(2));
  const std::string before = tool::ReadFile(dir / "r4.json");

  const Result r = Rstpsim(dir.path(), {"compare", "r4.json", "--page", pageName, "--html", "out"});
  ASSERT_EQ(r.exit, 0) << r.err;
  EXPECT_TRUE(Has(r.out, "out/index.html: the two side by side")) << r.out;
  const std::string page = tool::ReadFile(dir / "out" / "index.html");
  for (const char* part : {"802.1w D8", "802.1D-2004", "time to settle", "30.002 s", "0.011 s", "first difference: step ",
                           "Why is port ", "Ring &lt;b&gt;&amp;&lt;/b&gt; &quot;four&quot;", "font-family: \"DejaVu Sans\""})
    EXPECT_TRUE(Has(page, part)) << part;
  EXPECT_FALSE(Has(page, "<b>&</b>")) << "the page's name is escaped";

  const std::vector<std::string> links = Links(page);
  for (const char* run : {"d8/index.html", "2004/index.html"})
    EXPECT_NE(std::find(links.begin(), links.end(), run), links.end()) << run;
  for (const std::string& link : links) {
    SCOPED_TRACE(link);
    ASSERT_TRUE(std::filesystem::is_regular_file(dir / "out" / link));
    const std::string report = tool::ReadFile(dir / "out" / link);
    EXPECT_TRUE(Has(report, Has(link, "2004") ? "802.1D-2004" : "802.1w D8"));
    EXPECT_TRUE(Has(report, Has(link, "2004") ? "<b id=\"steps\">14</b>" : "<b id=\"steps\">43</b>")) << "the run as rstpsim report writes it";
    EXPECT_FALSE(Has(report, "<b>&</b>"));
  }
  EXPECT_EQ(tool::ReadFile(dir / "r4.json"), before);
}

// A file where --html needs a folder fails the command before either run,
// naming the file, and leaves every file as it was.
TEST(Compare, HtmlIntoAFolderThatAFileBlocksIsAnErrorWithNothingWritten) {
  for (const char* blocked : {"out", "out/2004", "out/d8"}) {
    SCOPED_TRACE(blocked);
    Folder dir;
    std::filesystem::copy_file(tool::Example("ring_of_four.json"), dir / "r4.json");
    std::filesystem::create_directories((dir / blocked).parent_path());
    tool::WriteFile(dir / blocked, "kept\n");
    const Result r = Rstpsim(dir.path(), {"compare", "r4.json", "--html", "out"});
    EXPECT_EQ(r.exit, 1);
    EXPECT_TRUE(Has(r.err, std::string(blocked) + " is a file, not a folder")) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(tool::ReadFile(dir / blocked), "kept\n");
    std::vector<std::filesystem::path> left;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path()))
      left.push_back(std::filesystem::relative(entry.path(), dir.path()));
    std::sort(left.begin(), left.end());
    std::vector<std::filesystem::path> before = {"r4.json", blocked};
    if (std::string(blocked) != "out") before.push_back("out");
    std::sort(before.begin(), before.end());
    EXPECT_EQ(left, before) << "no folder or file is made";
  }
}

TEST(Compare, AMissingDrawingIsAnErrorThatNamesIt) {
  Folder dir;
  const Result r = Rstpsim(dir.path(), {"compare", "nothere.json"});
  EXPECT_EQ(r.exit, 1);
  EXPECT_TRUE(Has(r.err, "nothere.json")) << r.err;
}

}  // namespace
