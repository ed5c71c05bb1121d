// --protocol as a user meets it: the built program runs a drawing without a
// Protocol setting under the draft, and under 802.1D-2004 when asked, on
// every command that calculates; the ring of four settles in milliseconds
// under 2004 and at 30 s under the draft, whose port facing the alternate
// waits two Forward Delays.
#include <gtest/gtest.h>

#include <filesystem>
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
