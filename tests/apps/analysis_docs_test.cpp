// The examples of docs/analysis.md, run as the page shows them: every
// command of its console blocks in a folder laid out as the source tree,
// each giving the lines shown after it, so the page cannot drift from the
// tool.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/apps/tool_runner.h"

namespace {

namespace fs = std::filesystem;

struct Command {
  std::vector<std::string> args;
  // The lines shown after it: runs of whole lines of its output, in order;
  // "..." stands for any lines.
  std::vector<std::vector<std::string>> shown;
};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<Command> ConsoleCommands(const std::string& page) {
  std::vector<Command> commands;
  bool inBlock = false;
  for (const std::string& line : Lines(page)) {
    if (line.rfind("```", 0) == 0) {
      inBlock = line == "```console";
      continue;
    }
    if (!inBlock) continue;
    if (line.rfind("$ rstpsim ", 0) == 0) {
      Command c;
      std::istringstream words(line.substr(10));
      for (std::string w; words >> w;) c.args.push_back(w);
      c.shown.emplace_back();
      commands.push_back(std::move(c));
    } else if (!commands.empty()) {
      auto& shown = commands.back().shown;
      if (line == "...")
        shown.emplace_back();
      else
        shown.back().push_back(line);
    }
  }
  return commands;
}

// Whether each run of lines appears whole in the output, one after another.
bool Shows(const std::vector<std::string>& out, const std::vector<std::vector<std::string>>& shown) {
  std::size_t at = 0;
  for (const auto& run : shown) {
    if (run.empty()) continue;
    bool found = false;
    for (; !found && at + run.size() <= out.size(); ++at)
      found = std::equal(run.begin(), run.end(), out.begin() + static_cast<std::ptrdiff_t>(at));
    if (!found) return false;
    at += run.size() - 1;
  }
  return true;
}

TEST(AnalysisDocs, EveryExampleGivesTheFindingsThePageShows) {
  const fs::path source = RSTPSIM_SOURCE_DIR;
  const std::string page = tool::ReadFile(source / "docs" / "analysis.md");
  const std::vector<Command> commands = ConsoleCommands(page);
  ASSERT_GE(commands.size(), 10u) << "the page's examples are console blocks";

  tool::Folder dir;
  fs::create_directories(dir / "docs" / "analysis");
  for (const auto& entry : fs::directory_iterator(source / "docs" / "analysis"))
    if (entry.path().extension() == ".txt") fs::copy_file(entry.path(), dir / "docs" / "analysis" / entry.path().filename());
  fs::copy(source / "examples", dir / "examples", fs::copy_options::recursive);
  const fs::path docs = dir / "docs";

  std::set<std::string> kindsShown, pictures;
  for (const Command& c : commands) {
    std::string line;
    for (const std::string& a : c.args) line += " " + a;
    SCOPED_TRACE("rstpsim" + line);
    const tool::Result r = tool::Rstpsim(docs, c.args);
    // A run that never settles says so and fails; the page shows it.
    const bool unsettled = c.args[0] == "run" && r.out.find("did not settle") != std::string::npos;
    EXPECT_EQ(r.exit, unsettled ? 1 : 0) << r.err;
    EXPECT_TRUE(Shows(Lines(r.out), c.shown)) << r.out;
    for (const auto& run : c.shown)
      for (const std::string& shownLine : run) {
        std::smatch m;
        if (std::regex_search(shownLine, m, std::regex("^  (loop|partition|cut off|stuck port|ageing|lingering) ")))
          kindsShown.insert(m[1]);
      }
    if (c.args[0] == "picture") {
      const std::string out = c.args.back();
      EXPECT_TRUE(fs::exists(docs / out));
      pictures.insert(out);
    }
  }
  EXPECT_EQ(kindsShown, (std::set<std::string>{"loop", "partition", "cut off", "stuck port", "ageing", "lingering"}));
  // Every picture on the page is one its commands draw, and is there.
  const std::regex image(R"(!\[[^\]]*\]\(([^)]+)\))");
  std::set<std::string> onPage;
  for (std::sregex_iterator it(page.begin(), page.end(), image), end; it != end; ++it) onPage.insert((*it)[1]);
  EXPECT_EQ(onPage, pictures);
  for (const std::string& p : onPage) EXPECT_TRUE(fs::exists(source / "docs" / p)) << p;
}

}  // namespace
