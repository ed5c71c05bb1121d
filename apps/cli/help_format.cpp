/*
 * Shapes the tool's help: what stands for an option's value, how defaults are shown, and the help
 * command itself. NameOptionValues replaces bland type names throughout a command tree, and
 * Formatter turns the type names into help text, so the renaming belongs after the options are
 * added and before help is printed.
 */
#include "apps/cli/help_format.h"

#include <algorithm>
#include <cctype>

#include "apps/cli/cli_io.h"

namespace rstpsim {

namespace {

// The words the parser names a value by, which tell a user nothing.
bool ParserWord(const std::string& label) {
  const std::string head = label.substr(0, label.find(':'));
  return head.empty() || head == "TEXT" || head == "INT" || head == "UINT" || head == "FLOAT" || head == "NUMBER" ||
         head == "BOOLEAN" || head == "ENUM" || head == "INT:INT";
}

// The value's word by the option's name; those a shell completes (FILE,
// DIR) say so.
struct ValueWord {
  const char* option;
  const char* word;
};
// Keyed by an option's first long name without dashes. The word becomes the type name, which
// KindOf in completion.cpp reads too: FILE and DIR bring up files and folders, while NAME or N
// offers nothing.
constexpr ValueWord kValueWords[] = {
    {"page", "NAME"},      {"name", "NAME"},       {"to-time", "SECONDS"}, {"time", "SECONDS"},
    {"to-step", "N"},      {"step", "N"},          {"results", "DIR"},     {"save", "FILE"},
    {"trace", "FILE"},     {"pcap", "FILE"},       {"from", "FILE"},       {"probe", "BRIDGE.PORT"},
    {"step-memory", "MB"}, {"seed", "N"},          {"fanout", "N"},        {"links", "N"},
    {"hubs", "N"},         {"dpi", "N"},           {"port", "N"},          {"max-age", "SECONDS"},
    {"hello-time", "SECONDS"}, {"output", "FILE"},
};

std::string Upper(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return s;
}

// "{network,tree,page}" as "network|tree|page".
std::string Choices(const std::string& label) {
  const auto open = label.find('{'), close = label.find('}', open);
  if (open == std::string::npos || close == std::string::npos) return {};
  std::string choices = label.substr(open + 1, close - open - 1);
  std::replace(choices.begin(), choices.end(), ',', '|');
  return choices;
}

class Formatter : public CLI::Formatter {
 public:
  std::string make_option_opts(const CLI::Option* opt) const override {
    if (opt->get_positional() || opt->get_expected_max() == 0) return {};
    const std::string label = opt->get_type_name();
    // Choices come first because a label such as "TEXT:{a,b}" has the head TEXT and would pass for
    // a parser word.
    if (const std::string choices = Choices(label); !choices.empty()) return " " + choices;
    if (!ParserWord(label)) return " " + label.substr(0, label.find(':'));
    const auto& names = opt->get_lnames();
    // Last resort: the first long name in capitals, or VALUE when the option has only short names.
    return " " + (names.empty() ? std::string("VALUE") : Upper(names.front()));
  }

  std::string make_option_desc(const CLI::Option* opt) const override {
    std::string desc = opt->get_description();
    if (!opt->get_default_str().empty()) desc += " (default " + opt->get_default_str() + ")";
    // A positional is not marked as required.
    if (opt->get_required() && !opt->get_positional()) desc += " (required)";
    return desc;
  }
};

}  // namespace

std::shared_ptr<CLI::Formatter> ToolFormatter() { return std::make_shared<Formatter>(); }

void NameOptionValues(CLI::App& command) {
  for (CLI::Option* opt : command.get_options()) {
    if (opt->get_positional() || opt->get_expected_max() == 0 || !ParserWord(opt->get_type_name())) continue;
    if (!Choices(opt->get_type_name()).empty()) continue;
    for (const ValueWord& w : kValueWords)
      if (!opt->get_lnames().empty() && opt->get_lnames().front() == w.option) opt->type_name(w.word);
  }
  // The filter that accepts everything is needed: without one, CLI11 returns only the subcommands
  // already parsed.
  for (CLI::App* sub : command.get_subcommands([](const CLI::App*) { return true; })) NameOptionValues(*sub);
}

// The example goes above the footer already set, so of two calls the later example stands first.
void AddExample(CLI::App& command, const std::string& example) {
  const std::string own = command.get_footer();
  command.footer("Example:\n  " + example + (own.empty() ? "" : "\n\n" + own));
}

void HelpCommand::Add(CLI::App& command) {
  command.add_option("COMMAND", command_, "the command to tell of (default: the tool itself)");
}

int HelpCommand::Run() {
  const std::string tool = app_.get_name();
  if (command_.empty()) {
    Print(app_.get_formatter()->make_help(&app_, tool, CLI::AppFormatMode::Normal));
    return kExitDone;
  }
  // Hidden commands are found too. A nameless option group cannot match, as command_ is not empty
  // here.
  for (const CLI::App* sub : app_.get_subcommands([](const CLI::App*) { return true; })) {
    if (sub->get_name() == command_) {
      Print(sub->get_formatter()->make_help(sub, tool + " " + command_, CLI::AppFormatMode::Normal));
      return kExitDone;
    }
  }
  throw CliFailure{kExitUsage, "help: no command '" + command_ + "' (rstpsim help lists them)"};
}

}  // namespace rstpsim
