// How the tool's help reads: "Usage: rstpsim ...", each option with a word
// for its value (FILE, SECONDS, N) rather than the parser's type names and
// ranges, its default in words, and an example line under every command;
// and `rstpsim help [COMMAND]`, which prints the same.
#pragma once

#include <CLI/CLI.hpp>

#include <memory>
#include <string>

namespace rstpsim {

// The formatter of the tool and, given before they are added, its commands.
std::shared_ptr<CLI::Formatter> ToolFormatter();

// Names the value of every option of `command` and its subcommands that
// takes one and has no word of its own yet (the parser's TEXT, INT, ...).
void NameOptionValues(CLI::App& command);

// Puts the example line under the command's help, before its own footer.
void AddExample(CLI::App& command, const std::string& example);

// `rstpsim help [COMMAND]`: the tool's help, or one command's.
class HelpCommand {
 public:
  explicit HelpCommand(const CLI::App& app) : app_(app) {}
  void Add(CLI::App& command);
  int Run();

 private:
  const CLI::App& app_;
  std::string command_;
};

}  // namespace rstpsim
