// Every subcommand of the tool has a man page, and every option of it an
// entry under that page's OPTIONS: the commands are those the built tool
// walks from its own command tables (`rstpsim completion words`), so a new
// subcommand or option without its entry fails here.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/apps/tool_runner.h"

namespace {

namespace fs = std::filesystem;

// Compares the command list printed by the built tool with the Markdown man pages and puts each
// difference into a sentence. ParseWords turns the printed list into commands, ReadManPage splits
// a page into sections and option entries, and Faults checks the two against each other in both
// directions. One test runs this on the real tool and the pages in docs/man. The parameterised
// tests run the same Faults on small pages written to a folder, so that the check is itself
// checked.
struct Command {
  std::string name;  // "rstpsim" for the tool's own options
  std::vector<std::vector<std::string>> options;  // each option's names; a positional's is "FILE"
};

// The word list: a line a command, its name, then each option's names
// joined by commas.
std::vector<Command> ParseWords(const std::string& text) {
  std::vector<Command> commands;
  std::istringstream lines(text);
  // For example, "run FILE --page -o,--output --json" becomes the command "run" with four options:
  // {FILE}, {--page}, {-o, --output} and {--json}.
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    Command c;
    // A blank line has no first word and is skipped.
    if (!(words >> c.name)) continue;
    for (std::string option; words >> option;) {
      std::vector<std::string> names;
      std::istringstream parts(option);
      for (std::string n; std::getline(parts, n, ',');) names.push_back(n);
      c.options.push_back(names);
    }
    commands.push_back(std::move(c));
  }
  return commands;
}

struct ManPage {
  std::map<std::string, std::string> sections;  // "OPTIONS" -> its Markdown
  std::set<std::string> optionEntries;          // the options the OPTIONS list's terms name
};

// Works in two passes: the first files lines under their headings and sets the OPTIONS lines
// aside, the second finds the terms among those, which needs a look ahead to later lines.
ManPage ReadManPage(const std::string& markdown) {
  ManPage page;
  std::string section;
  std::vector<std::string> optionLines;
  std::istringstream lines(markdown);
  for (std::string line; std::getline(lines, line);) {
    // Only top-level headings split the page; a "## " line stays in its section as text. Lines
    // before the first heading go under the empty name, and a heading with nothing below it gets
    // no section at all.
    if (line.rfind("# ", 0) == 0) {
      section = line.substr(2);
      continue;
    }
    page.sections[section] += line + "\n";
    if (section == "OPTIONS") optionLines.push_back(line);
  }
  // A definition list's term is a line followed, past blank lines, by one starting with ':'.
  static const std::regex option(R"((^|[^\w-])(--?[A-Za-z0-9][-A-Za-z0-9]*))");
  for (std::size_t i = 0; i < optionLines.size(); ++i) {
    // Blank lines, definitions and indented continuation lines can't be terms. This keeps an
    // option that is merely mentioned in a definition from counting as an entry.
    if (optionLines[i].empty() || optionLines[i][0] == ':' || optionLines[i][0] == ' ') continue;
    std::size_t next = i + 1;
    while (next < optionLines.size() && optionLines[next].empty()) ++next;
    // The next line with text must open a definition; ordinary prose or the end of the section
    // means that this line was no term.
    if (next == optionLines.size() || optionLines[next].rfind(":", 0) != 0) continue;
    // One term may name several options: "**-o**, **--output** *FILE*" yields -o and --output. The
    // pattern wants a character other than a letter, digit, underscore or hyphen before the dash,
    // so "rstpsim-run" doesn't yield "-run". Group 2 is the name without that character.
    for (std::sregex_iterator m(optionLines[i].begin(), optionLines[i].end(), option), end; m != end; ++m) {
      page.optionEntries.insert((*m)[2]);
    }
  }
  return page;
}

// `word` goes into the pattern as it is, so a caller must escape special characters. The word must
// stand alone: FILE is found in "*FILE*" but not in "FILES". A full stop may follow it but not
// precede it.
bool HasWord(const std::string& text, const std::string& word) {
  return std::regex_search(text, std::regex("(^|[^A-Za-z0-9_.-])" + word + "($|[^A-Za-z0-9_-])"));
}

// The tool's own page has no command part; "run" gives "rstpsim-run.1.md".
std::string PageFile(const std::string& command) {
  return command == "rstpsim" ? "rstpsim.1.md" : "rstpsim-" + command + ".1.md";
}

// What the man pages in `dir` lack or name wrongly, one sentence each.
std::vector<std::string> Faults(const std::vector<Command>& commands, const fs::path& dir) {
  std::vector<std::string> faults;
  std::set<std::string> expected;
  // Filled when the loop reaches the tool's own page and read only after that loop, so the order
  // of the commands doesn't matter. If the page or its section is absent it stays empty, and each
  // subcommand is then reported.
  std::string seeAlso;
  for (const Command& c : commands) {
    const std::string file = PageFile(c.name);
    expected.insert(file);
    if (!fs::exists(dir / file)) {
      faults.push_back(file + " is missing: the man page of " +
                       (c.name == "rstpsim" ? "the tool" : "rstpsim " + c.name));
      // A missing page is one fault; without this its options would each be reported too.
      continue;
    }
    const ManPage page = ReadManPage(tool::ReadFile(dir / file));
    if (c.name == "rstpsim") seeAlso = page.sections.count("SEE ALSO") ? page.sections.at("SEE ALSO") : "";
    // Help options may have an entry even when the word list leaves them out, but they aren't
    // demanded.
    std::set<std::string> known{"-h", "--help"};
    for (const auto& names : c.options) {
      for (const std::string& n : names) {
        // A leading dash tells an option from a positional. Each spelling of an option is checked
        // by itself, so an entry for --output doesn't cover a missing -o.
        if (n[0] == '-') {
          known.insert(n);
          if (!page.optionEntries.count(n)) faults.push_back(file + ": " + n + " has no entry under OPTIONS");
        } else {
          const auto synopsis = page.sections.find("SYNOPSIS");
          if (synopsis == page.sections.end() || !HasWord(synopsis->second, n)) {
            faults.push_back(file + ": " + n + " is not in the SYNOPSIS");
          }
        }
      }
    }
    // The other direction: entries on the page that the tool doesn't know.
    for (const std::string& entry : page.optionEntries) {
      if (!known.count(entry)) {
        faults.push_back(file + ": " + entry + " is no option of " +
                         (c.name == "rstpsim" ? "rstpsim" : "rstpsim " + c.name));
      }
    }
  }
  for (const Command& c : commands) {
    // The stars and brackets are escaped for HasWord, so for "run" this looks for the literal text
    // **rstpsim-run**(1). The tool's own page holds the list and needn't name itself.
    if (c.name != "rstpsim" && !HasWord(seeAlso, "\\*\\*rstpsim-" + c.name + "\\*\\*\\(1\\)")) {
      faults.push_back("rstpsim.1.md: SEE ALSO does not name rstpsim-" + c.name + "(1)");
    }
  }
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string file = entry.path().filename().string();
    // ".1.md" is 5 characters long, so a file must have a name before it to count; other files in
    // the folder are ignored.
    if (file.size() > 5 && file.ends_with(".1.md") && !expected.count(file)) {
      faults.push_back(file + ": the tool has no such subcommand");
    }
  }
  return faults;
}

// Joins the faults into one text, so that a failed comparison prints them a line each; no faults
// give an empty string.
std::string Joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return out;
}

TEST(ManPages, DocumentEverySubcommandAndOptionOfTheBuiltTool) {
  tool::Folder folder;
  const tool::Result words = tool::Rstpsim(folder.path(), {"completion", "words"});
  ASSERT_EQ(words.exit, 0) << words.err;
  const auto commands = ParseWords(words.out);
  // Stops with the raw output when the list has five commands or fewer, before a flood of page
  // faults hides the cause.
  ASSERT_GT(commands.size(), 5u) << words.out;
  EXPECT_EQ(Joined(Faults(commands, fs::path(RSTPSIM_SOURCE_DIR) / "docs/man")), "")
      << "Each subcommand has docs/man/rstpsim-COMMAND.1.md; under its OPTIONS each option is a term\n"
         "such as '**-o**, **--output** *FILE*' with a line ':   what it does' below. The tool's commands\n"
         "and options, as it walks them:\n" << words.out;
}

// The check itself: small pages against a small word list, each case one
// fault that it must name, and nothing else.
struct FaultCase {
  const char* what;
  std::map<std::string, std::string> pages;  // file name -> Markdown
  std::vector<std::string> faults;
};

const char* const kWords = "rstpsim --version\nrun FILE --page -o,--output --json\n";
const char* const kTool =
    "# SYNOPSIS\n**rstpsim** *COMMAND*\n# OPTIONS\n**--version**\n:   the version\n\n"
    "**-h**, **--help**\n:   help\n# SEE ALSO\n**rstpsim-run**(1)\n";
// Holds two traps for the parser: --json is mentioned inside the definition of --page, and a blank
// line parts the -o term from its definition.
const char* const kRun =
    "# SYNOPSIS\n**rstpsim run** *FILE*\n# OPTIONS\n"
    "**--page** *NAME*\n:   the page, named as **--json** names it\n\n**-o**, **--output** *FILE*\n\n:   out\n\n**--json**\n:   JSON\n";

// Removes the first occurrence only, from a copy. Taking " *FILE*" out of kRun thus clears the
// SYNOPSIS and leaves the -o term as it was. A part that isn't found leaves the text unchanged.
std::string Without(std::string text, const std::string& part) {
  const auto at = text.find(part);
  return at == std::string::npos ? text : text.erase(at, part.size());
}

// GoogleTest finds this by the argument's type and prints the case's title instead of its raw
// bytes.
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.what; }

class ManPageFaults : public testing::TestWithParam<FaultCase> {};

TEST_P(ManPageFaults, AreNamed) {
  tool::Folder folder;
  for (const auto& [file, text] : GetParam().pages) tool::WriteFile(folder / file, text);
  // The whole lists are compared, so an extra fault or a different order fails as surely as a
  // missing one.
  EXPECT_EQ(Joined(Faults(ParseWords(kWords), folder.path())), Joined(GetParam().faults));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ManPageFaults,
    testing::Values(
        FaultCase{"complete", {{"rstpsim.1.md", kTool}, {"rstpsim-run.1.md", kRun}}, {}},
        // A mention in the prose is no entry.
        FaultCase{"option without entry",
                  {{"rstpsim.1.md", kTool}, {"rstpsim-run.1.md", Without(kRun, "**--json**\n:   JSON\n")}},
                  {"rstpsim-run.1.md: --json has no entry under OPTIONS"}},
        FaultCase{"short name left out",
                  {{"rstpsim.1.md", kTool}, {"rstpsim-run.1.md", Without(kRun, "**-o**, ")}},
                  {"rstpsim-run.1.md: -o has no entry under OPTIONS"}},
        FaultCase{"subcommand without page", {{"rstpsim.1.md", kTool}},
                  {"rstpsim-run.1.md is missing: the man page of rstpsim run"}},
        FaultCase{"positional not in synopsis",
                  {{"rstpsim.1.md", kTool}, {"rstpsim-run.1.md", Without(kRun, " *FILE*")}},
                  {"rstpsim-run.1.md: FILE is not in the SYNOPSIS"}},
        FaultCase{"entry of an option the tool lacks",
                  {{"rstpsim.1.md", kTool}, {"rstpsim-run.1.md", std::string(kRun) + "\n**--gone**\n:   old\n"}},
                  {"rstpsim-run.1.md: --gone is no option of rstpsim run"}},
        FaultCase{"page of a subcommand the tool lacks",
                  {{"rstpsim.1.md", kTool}, {"rstpsim-run.1.md", kRun}, {"rstpsim-old.1.md", kRun}},
                  {"rstpsim-old.1.md: the tool has no such subcommand"}},
        FaultCase{"tool page not pointing to a subcommand's",
                  {{"rstpsim.1.md", Without(kTool, "**rstpsim-run**(1)")}, {"rstpsim-run.1.md", kRun}},
                  {"rstpsim.1.md: SEE ALSO does not name rstpsim-run(1)"}}),
    [](const testing::TestParamInfo<FaultCase>& row) {
      // GoogleTest accepts only letters, digits and underscores here, so "option without entry"
      // becomes "option_without_entry". The names must stay distinct after the change.
      std::string name = row.param.what;
      for (char& ch : name) {
        // The cast matters because isalnum is undefined for negative values, which a plain char
        // may hold.
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      }
      return name;
    });

}  // namespace
