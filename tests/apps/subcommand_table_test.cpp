// The tool's subcommand table against the program built from it: what
// --help lists, and each row's example run as a user would type it.
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "apps/cli/subcommands.h"
#include "tests/apps/tool_runner.h"

namespace {

std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

TEST(SubcommandTable, HelpListsTheListedRowsWithTheirLines) {
  tool::Folder folder;
  const tool::Result top = tool::Rstpsim(folder.path(), {"--help"});
  ASSERT_EQ(top.exit, 0) << top.err;
  std::set<std::string> names;
  for (const rstpsim::Subcommand& row : rstpsim::Subcommands()) {
    SCOPED_TRACE(row.name);
    EXPECT_TRUE(names.insert(row.name).second) << "two rows name the same word";
    EXPECT_EQ(top.out.find(row.help) != std::string::npos, row.listed);
    const tool::Result own = tool::Rstpsim(folder.path(), {row.name, "--help"});
    EXPECT_EQ(own.exit, 0) << own.err;
    EXPECT_NE(own.out.find(row.help), std::string::npos) << own.out;
  }
  // The usage message of a word no row has names the listed rows, in order.
  const tool::Result unknown = tool::Rstpsim(folder.path(), {"frobnicate"});
  EXPECT_EQ(unknown.exit, 2);
  std::string listed;
  for (const rstpsim::Subcommand& row : rstpsim::Subcommands())
    if (row.listed) listed += (listed.empty() ? "" : ", ") + std::string(row.name);
  EXPECT_NE(unknown.err.find("(" + listed + ")"), std::string::npos) << unknown.err;
}

// An example that no longer runs would teach the user a command line the
// tool refuses.
TEST(SubcommandTable, EveryRowsExampleRuns) {
  for (const rstpsim::Subcommand& row : rstpsim::Subcommands()) {
    SCOPED_TRACE(row.example);
    tool::Folder folder;
    std::filesystem::copy(std::filesystem::path(RSTPSIM_SOURCE_DIR) / "examples", folder / "examples");
    tool::WriteFile(folder / "commands.txt", "recalc\nshow state\n");
    std::vector<std::string> words = Words(row.example);
    ASSERT_GE(words.size(), 2u);
    EXPECT_EQ(words[0], "rstpsim");
    EXPECT_EQ(words[1], row.name);
    words.erase(words.begin());
    tool::Options options;
    // The editor serves until Ctrl-C.
    if (std::string(row.name) == "edit") options.interrupt_on_stdout = "Press Ctrl-C to stop.";
    const tool::Result r = tool::Rstpsim(folder.path(), words, options);
    EXPECT_EQ(r.exit, 0) << r.err;
  }
}

}  // namespace
