// The tool's commands as words, walked from its CLI11 app: what bash
// completion offers and what every man page must document, so that neither
// falls behind a new subcommand or option. Also the --version flag.
#pragma once

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

namespace rstpsim {

// What the word after an option, or a positional word, completes to. An
// option's label (its type name; a positional's name) says: a set of choices
// ({network,page}) gets them, a label naming a folder folders, one naming a
// file files, any other label (N, SECONDS) nothing, and CLI11's plain TEXT
// file names, as bash offers by default.
enum class ValueKind { kFlag, kFile, kFolder, kWord, kChoice };

struct OptionWords {
  std::vector<std::string> names;  // "-o", "--output"; a positional's name, such as "FILE"
  bool positional = false;
  ValueKind value = ValueKind::kFlag;
  std::vector<std::string> choices;  // for kChoice
};

struct CommandWords {
  std::string name;  // "rstpsim" for the tool's own options
  std::vector<OptionWords> options;
};

// The tool first, then each subcommand a user sees, as --help lists them.
// Help flags are left out: CLI11 gives every command one.
std::vector<CommandWords> CommandTable(const CLI::App& app);

// A bash completion script for `rstpsim`: subcommands, options, file names.
std::string BashCompletion(const std::vector<CommandWords>& table);
// One line a command: its name, then each option's names joined by commas.
std::string WordList(const std::vector<CommandWords>& table);

// `rstpsim completion bash` prints the script that the build installs;
// `rstpsim completion words` the word list. Hidden from --help.
class CompletionCommand {
 public:
  // `app` is the tool whose commands it walks.
  explicit CompletionCommand(const CLI::App& app) : app_(app) {}
  // Its argument, on its subcommand.
  void Add(CLI::App& command);
  // Prints the parsed choice; the exit status.
  int Run();

 private:
  const CLI::App& app_;
  std::string what_;
};

// "rstpsim VERSION (git describe)" and the draft the machines follow.
std::string VersionText();
void AddVersionFlag(CLI::App& app);

}  // namespace rstpsim
