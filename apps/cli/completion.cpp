/*
 * Walks a CLI11 app into a table of commands and options, and prints that table as a bash
 * completion script or a plain word list. CommandTable puts the tool first and then its visible
 * subcommands; AddOptions fills each entry, and KindOf decides what a value completes to.
 * BashCompletion depends on that order, taking the front entry for the tool and the rest for
 * subcommands. CompletionCommand builds the table when it runs, so commands added to the app up to
 * then are included.
 */
#include "apps/cli/completion.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "apps/cli/cli_io.h"

namespace rstpsim {

extern const char kProjectVersion[];
extern const char kGitDescribe[];

namespace {

std::string Upper(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return s;
}

bool Has(const std::string& label, const char* word) { return label.find(word) != std::string::npos; }

// The words of a label's set, such as "TEXT:{network,page}".
std::vector<std::string> ChoicesOf(const std::string& label) {
  std::vector<std::string> choices;
  const auto open = label.find('{'), close = label.find('}', open);
  if (open == std::string::npos || close == std::string::npos) return choices;
  std::string word;
  // The added comma flushes the last word: "network,page" is read as "network,page," and gives two
  // words. Empty words are dropped.
  for (char ch : label.substr(open + 1, close - open - 1) + ",") {
    // Only plain words go into the script's quotes.
    if (!std::isalnum(static_cast<unsigned char>(ch)) && std::string_view("-_.,").find(ch) == std::string_view::npos) {
      // One odd character drops the whole set, so KindOf sees no choice and goes on to judge the
      // label's words.
      return {};
    }
    if (ch != ',') {
      word += ch;
    } else if (!word.empty()) {
      choices.push_back(word);
      word.clear();
    }
  }
  return choices;
}

// The order of the tests matters: a set of choices wins over any word in the label, and a folder
// word over a file word. The words are sought anywhere in the upper-cased label, so "TEXT:FILE" is
// a file though its head is TEXT, while SECONDS matches none and ends as kWord.
ValueKind KindOf(const CLI::Option& option) {
  if (!option.get_positional() && option.get_expected_max() == 0) return ValueKind::kFlag;
  if (!ChoicesOf(option.get_type_name()).empty()) return ValueKind::kChoice;
  const std::string label = Upper(option.get_positional() ? option.get_name(true) : option.get_type_name());
  if (Has(label, "DIR") || Has(label, "FOLDER")) return ValueKind::kFolder;
  if (Has(label, "FILE") || Has(label, "PATH") || Has(label, "SCRIPT")) return ValueKind::kFile;
  // CLI11's own label of a string says nothing of it; any other label names
  // a value that is no file (N, SECONDS, KIND, BRIDGE.PORT, INT).
  const std::string head = label.substr(0, label.find(':'));
  // Only an option falls back to file names; a positional whose name holds no file or folder word
  // is a plain word.
  if (!option.get_positional() && (head == "TEXT" || head.empty())) return ValueKind::kFile;
  return ValueKind::kWord;
}

// Appends to `into` and calls itself for option groups, so a group's options land in the same list
// after the command's own. Options with an empty group, which CLI11 hides from help, and the help
// flags are left out.
void AddOptions(const CLI::App& command, std::vector<OptionWords>& into) {
  const auto options = command.get_options([&](const CLI::Option* o) {
    return !o->get_group().empty() && o != command.get_help_ptr() && o != command.get_help_all_ptr();
  });
  for (const CLI::Option* o : options) {
    OptionWords words;
    // An option that has both a positional name and dashed names counts as an option, listed under
    // its dashed names.
    words.positional = o->get_positional() && o->get_snames().empty() && o->get_lnames().empty();
    if (words.positional) words.names.push_back(o->get_name(true));
    for (const auto& s : o->get_snames()) words.names.push_back("-" + s);
    for (const auto& l : o->get_lnames()) words.names.push_back("--" + l);
    words.value = KindOf(*o);
    if (words.value == ValueKind::kChoice) words.choices = ChoicesOf(o->get_type_name());
    into.push_back(std::move(words));
  }
  // Option groups are nameless subcommands whose options belong to the command.
  for (const CLI::App* group : command.get_subcommands([](const CLI::App* s) { return s->get_name().empty(); })) {
    AddOptions(*group, into);
  }
}

std::string Join(const std::vector<std::string>& words, const char* between) {
  std::string out;
  for (const auto& w : words) out += (out.empty() ? "" : between) + w;
  return out;
}

// The names of the options whose value completes to `kind`.
std::vector<std::string> NamesOf(const CommandWords& command, ValueKind kind) {
  std::vector<std::string> names;
  for (const auto& o : command.options) {
    if (!o.positional && o.value == kind) names.insert(names.end(), o.names.begin(), o.names.end());
  }
  return names;
}

// Writes one branch of the script's `case $prev in`. With no names it writes nothing, since a
// branch without a pattern is a syntax error in bash.
void CaseOfPrevious(std::string& out, const std::vector<std::string>& names, const char* action) {
  if (!names.empty()) out += "                " + Join(names, "|") + ") " + action + " ;;\n";
}

}  // namespace

std::vector<CommandWords> CommandTable(const CLI::App& app) {
  std::vector<CommandWords> table;
  table.push_back({"rstpsim", {}});
  // The reference into table.back() holds during the call because AddOptions grows the options,
  // not the table.
  AddOptions(app, table.back().options);
  for (const CLI::App* sub : app.get_subcommands([](const CLI::App* s) {
         return !s->get_name().empty() && !s->get_group().empty();
       })) {
    table.push_back({sub->get_name(), {}});
    AddOptions(*sub, table.back().options);
  }
  return table;
}

std::string WordList(const std::vector<CommandWords>& table) {
  std::string out;
  for (const auto& command : table) {
    out += command.name;
    for (const auto& o : command.options) out += " " + Join(o.names, ",");
    out += "\n";
  }
  return out;
}

// The table must hold at least the tool's entry, as CommandTable makes it; front() and begin() + 1
// rely on it.
std::string BashCompletion(const std::vector<CommandWords>& table) {
  const CommandWords& tool = table.front();
  std::vector<std::string> subcommands;
  for (auto c = table.begin() + 1; c != table.end(); ++c) subcommands.push_back(c->name);
  // The tool's options that take a value, gathered kind by kind. Flags are left out because the
  // word after a flag may be the subcommand.
  std::vector<std::string> toolValued = NamesOf(tool, ValueKind::kFile);
  for (ValueKind kind : {ValueKind::kFolder, ValueKind::kWord, ValueKind::kChoice}) {
    const auto more = NamesOf(tool, kind);
    toolValued.insert(toolValued.end(), more.begin(), more.end());
  }

  std::string out =
      "# bash completion for rstpsim, written by `rstpsim completion bash` from the tool's own commands.\n"
      "# Files (-f) or folders (-d): bash-completion's own, which knows ~ and quotes, when loaded.\n"
      "_rstpsim_files() {\n"
      "    if declare -F _filedir >/dev/null; then\n"
      "        if [[ $1 == -d ]]; then _filedir -d; else _filedir; fi\n"
      "        return\n"
      "    fi\n"
      "    compopt -o filenames 2>/dev/null\n"
      "    local IFS=$'\\n'\n"
      "    COMPREPLY=($(compgen \"$1\" -- \"$cur\"))\n"
      "}\n"
      "\n"
      "_rstpsim() {\n"
      "    local cur prev words cword command= word i\n"
      "    COMPREPLY=()\n"
      "    # bash-completion's reading of the line keeps a quoted or escaped name one word.\n"
      "    if declare -F _init_completion >/dev/null; then\n"
      "        _init_completion || return\n"
      "    else\n"
      "        words=(\"${COMP_WORDS[@]}\") cword=$COMP_CWORD\n"
      "        cur=${words[cword]} prev=${words[cword-1]}\n"
      "    fi\n"
      "    # The subcommand is the first word that is neither an option nor an option's value.\n"
      "    for ((i = 1; i < cword; i++)); do\n"
      "        word=${words[i]}\n"
      "        case $word in\n";
  // Must come before the `-*` branch, since bash takes the first pattern that matches. Here i
  // steps over the option's value, which would otherwise be taken for the subcommand.
  if (!toolValued.empty()) out += "            " + Join(toolValued, "|") + ") ((i++)) ;;\n";
  out +=
      "            -*) ;;\n"
      "            *) command=$word; break ;;\n"
      "        esac\n"
      "    done\n"
      "    local options positionals=\n"
      "    case $command in\n";
  for (const auto& command : table) {
    // The tool's entry is known by its address. Its pattern is '' because $command is still empty
    // when no subcommand has been typed.
    const bool isTool = &command == &tool;
    out += std::string("        ") + (isTool ? "''" : command.name) + ")\n";
    // Flags get no branch here, so after one the script goes on to its general part below.
    out += "            case $prev in\n";
    CaseOfPrevious(out, NamesOf(command, ValueKind::kFile), "_rstpsim_files -f; return");
    CaseOfPrevious(out, NamesOf(command, ValueKind::kFolder), "_rstpsim_files -d; return");
    CaseOfPrevious(out, NamesOf(command, ValueKind::kWord), "return");
    for (const auto& o : command.options) {
      // Each choice option needs a branch of its own, as its words differ. They can stand in
      // single quotes because ChoicesOf lets no quote through.
      if (!o.positional && o.value == ValueKind::kChoice) {
        CaseOfPrevious(out, o.names,
                       ("COMPREPLY=($(compgen -W '" + Join(o.choices, " ") + "' -- \"$cur\")); return").c_str());
      }
    }
    out += "            esac\n";
    // Put in by hand because AddOptions leaves the help flags out.
    std::vector<std::string> options{"--help"};
    for (const auto& o : command.options) {
      if (!o.positional) options.insert(options.end(), o.names.begin(), o.names.end());
    }
    out += "            options='" + Join(options, " ") + "'\n";
    // One file positional is enough to turn file names on; the break keeps the line from being
    // written twice.
    for (const auto& o : command.options) {
      if (o.positional && o.value == ValueKind::kFile) {
        out += "            positionals=files\n";
        break;
      }
    }
    out += "            ;;\n";
  }
  out +=
      "        *) _rstpsim_files -f; return ;;\n"
      "    esac\n"
      "    if [[ $cur == -* ]]; then\n"
      "        COMPREPLY=($(compgen -W \"$options\" -- \"$cur\"))\n"
      "    elif [[ -z $command ]]; then\n"
      "        COMPREPLY=($(compgen -W '" + Join(subcommands, " ") + "' -- \"$cur\"))\n"
      "    elif [[ $positionals == files ]]; then\n"
      "        _rstpsim_files -f\n"
      "    fi\n"
      "}\n"
      "complete -F _rstpsim rstpsim\n";
  return out;
}

// IsMember restricts the value to these two words, so Run can take whatever is not "bash" as
// "words".
void CompletionCommand::Add(CLI::App& command) {
  command.add_option("WHAT", what_, "bash | words")->required()->check(CLI::IsMember({"bash", "words"}));
}

int CompletionCommand::Run() {
  const auto table = CommandTable(app_);
  Print(what_ == "bash" ? BashCompletion(table) : WordList(table));
  return 0;
}

// The parentheses appear only when kGitDescribe is not empty.
std::string VersionText() {
  std::string text = std::string("rstpsim ") + kProjectVersion;
  if (kGitDescribe[0] != '\0') text += std::string(" (") + kGitDescribe + ")";
  return text + "\nthe Rapid Spanning Tree Protocol of IEEE Draft P802.1w/D8";
}

void AddVersionFlag(CLI::App& app) {
  app.set_version_flag("--version", VersionText(), "print the version and the 802.1w draft it implements");
}

}  // namespace rstpsim
