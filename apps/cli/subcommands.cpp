/*
 * Builds the command line from one table of subcommands and runs the one the user named. The
 * constructor turns the rows into CLI11 subcommands whose options write straight into a shared
 * ToolOptions, Main parses, sets the process-wide limits and then calls the run function of the
 * row that was parsed. Rows and CLI11 commands are paired by position, so both must keep the same
 * order. Failures arrive as CliFailure and become a message on standard error and an exit status.
 */
#include "apps/cli/subcommands.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

#include "apps/cli/analysis_cmd.h"
#include "apps/cli/check.h"
#include "apps/cli/cli_io.h"
#include "apps/cli/commands.h"
#include "apps/cli/compare_cmd.h"
#include "apps/cli/completion.h"
#include "apps/cli/edit_cmd.h"
#include "apps/cli/facts.h"
#include "apps/cli/help_format.h"
#include "apps/cli/new_cmd.h"
#include "apps/cli/picture_cmd.h"
#include "apps/cli/protocol_option.h"
#include "apps/cli/sweep_cmd.h"
#include "host/memory_host.h"
#include "sim/calculate.h"

namespace rstpsim {

// CLI11 keeps references to these fields from the moment an option is added and writes to them
// while parsing, so the object must stay at one address as long as the app is used. It is defined
// here, out of the header's sight, and Tool owns it through a pointer.
struct ToolOptions {
  explicit ToolOptions(const CLI::App& app) : completion(app), help(app) {}

  // Held in MB because that is what the user types. The shift by 20 turns bytes into MB, and Main
  // shifts the other way.
  std::int64_t stepMemoryMb = kDefaultStepMemoryLimitBytes >> 20;
  bool allowResultsPath = false;
  NewCommand create;
  std::vector<std::string> checkFiles;
  std::string checkPage;
  RunOptions run;
  ShowOptions show;
  ScriptOptions script;
  PictureCommands pictures;
  AnalysisCommands analysis;
  EditCommand edit;
  SweepCommand sweep;
  CompareCommand compare;
  CompletionCommand completion;
  HelpCommand help;
};

namespace {

// Goes on after a failure, so one bad drawing does not hide the state of the others. Each file
// gets an application of its own, and the result is kExitFailed as soon as one file or page fails.
int CheckFiles(const std::vector<std::string>& paths, const std::string& page_name) {
  int failures = 0;
  for (const auto& path : paths) {
    host::Ref<host::MemApplication> app = host::MemApplication::Create();
    host::Ref<host::MemDocument> doc;
    try {
      doc = OpenDrawing(*app, path);
      // The page returned is not used here. A CliFailure from the call counts the file as failed
      // before anything is printed about it.
      PickPage(*doc, path, page_name);
    } catch (const CliFailure& f) {
      std::fprintf(stderr, "rstpsim: %s\n", f.message.c_str());
      ++failures;
      continue;
    }
    Print(path + ": document '" + doc->name() + "', " + Counted(doc->pages().size(), "page") + "\n");
    for (const auto& page : doc->pages()) {
      // An empty name takes in every page of the drawing.
      if (!page_name.empty() && page->name() != page_name) continue;
      std::string report;
      // The report is printed whether the page passes or not; a failing page adds 1 to the count.
      failures += CheckPage(*app, *page, path, report) ? 0 : 1;
      Print(report);
    }
  }
  return failures == 0 ? kExitDone : kExitFailed;
}

void AddCheck(CLI::App& c, ToolOptions& o) {
  c.add_option("FILE", o.checkFiles, "drawing files")->required();
  c.add_option("--page", o.checkPage, "check only the page of that name");
}

// Binds the options of run to o.run. The capture option is given r.file as well, so it must be the
// same string that FILE fills.
void AddRun(CLI::App& c, ToolOptions& o) {
  RunOptions& r = o.run;
  c.add_option("FILE", r.file, "the drawing file")->required();
  c.add_option("--page", r.page, "the page (default: the first)");
  c.add_option("--to-time", r.toTime, "show the step nearest this time, in seconds (such as 12.5), calculating on to it past the run's end");
  c.add_option("--to-step", r.toStep, "calculate up to this step instead of to stability");
  c.add_option("--results", r.results, "write the results file into this folder instead of the page's own");
  c.add_option("--save", r.save, "save the drawing as it shows the last step");
  c.add_option("--trace", r.trace, "write the BPDU trace of the calculation to this file");
  c.add_flag("--json", r.json, "print the same facts as JSON");
  c.add_flag("--progress", r.forceProgress, "draw the progress bar even when standard error is no terminal");
  o.pictures.AddPcapOption(&c, r.file);
  AnalysisCommands::AddStrictOption(&c, r.strict);
  AddProtocolOption(c, r.protocol);
}

void AddShow(CLI::App& c, ToolOptions& o) {
  ShowOptions& s = o.show;
  c.add_option("FILE", s.file, "the drawing file")->required();
  c.add_option("--page", s.page, "the page (default: the first)");
  // The option is kept so that --time can exclude it: giving both is a parse error, and neither
  // has to win over the other.
  auto* step = c.add_option("--step", s.step, "the step to show (default: the last)");
  c.add_option("--time", s.time, "show the step nearest this time, in seconds, as the page's Show time does")->excludes(step);
  c.add_option("--probe", s.probe, "put the port probe on BRIDGE.PORT (a bridge's name or number, a slot)");
  c.add_flag("--json", s.json, "print the same facts as JSON");
  AddProtocolOption(c, s.protocol);
}

void AddScript(CLI::App& c, ToolOptions& o) {
  ScriptOptions& s = o.script;
  c.add_option("FILE", s.file, "the drawing file")->required();
  c.add_option("SCRIPT", s.script, "the script file, or - for standard input")->required();
  c.add_option("--page", s.page, "the page (default: the first)");
  c.add_option("--results", s.results, "write results files into this folder instead of the page's own");
  c.add_option("--trace", s.trace, "write the BPDU trace of every calculation to this file");
  // The script's own commands are listed below the options in this command's help.
  c.footer(ScriptHelp());
  AnalysisCommands::AddStrictOption(&c, s.strict);
  o.pictures.AddPcapOption(&c, s.file);
  AddProtocolOption(c, s.protocol);
}

// A row gives the name, the help line, an example, the function that adds options and the one that
// runs the command. The lambdas capture nothing, which lets them become plain function pointers in
// a constexpr table. The run and script rows execute inside WithCapture, which goes with the
// capture option their add functions set up. Only the last row sets listed to false. A new command
// needs a row here and a field in ToolOptions for its options.
constexpr Subcommand kSubcommands[] = {
    {"new", "Make a drawing of a network, laid out and ready to run", "rstpsim new ring 4 -o ring.json",
     [](CLI::App& c, ToolOptions& o) { o.create.Add(c); }, [](ToolOptions& o) { return o.create.Run(); }},
    {"check", "Say what drawings hold and whether each page would run", "rstpsim check examples/ring_of_four.json",
     AddCheck, [](ToolOptions& o) { return CheckFiles(o.checkFiles, o.checkPage); }},
    {"run", "Recalculate a page to stability and print its last step",
     "rstpsim run examples/ring_of_four.json --results .", AddRun,
     [](ToolOptions& o) { return o.pictures.WithCapture([&] { return RunCommand(o.run); }); }},
    {"show", "Recalculate a page and show one step: time, roles, activity, probe",
     "rstpsim show examples/ring_of_four.json --step 3", AddShow, [](ToolOptions& o) { return ShowCommand(o.show); }},
    {"script", "Act on a page as a user would, one command a line",
     "rstpsim script examples/ring_of_four.json commands.txt --results .", AddScript,
     [](ToolOptions& o) { return o.pictures.WithCapture([&] { return ScriptCommand(o.script); }); }},
    {"picture", "Recalculate a page and draw a step as SVG, PNG or PDF",
     "rstpsim picture examples/ring_of_four.json -o ring.svg",
     [](CLI::App& c, ToolOptions& o) { o.pictures.AddPicture(c); },
     [](ToolOptions& o) { return o.pictures.RunPicture(); }},
    {"report", "Recalculate a page and write a report of every step as one HTML page",
     "rstpsim report examples/ring_of_four.json -o report",
     [](CLI::App& c, ToolOptions& o) { o.pictures.AddReport(c); }, [](ToolOptions& o) { return o.pictures.RunReport(); }},
    {"explain", "Recalculate a page and say why a port has its role at a step",
     "rstpsim explain examples/ring_of_four.json 222.8",
     [](CLI::App& c, ToolOptions& o) { o.analysis.AddExplain(c); }, [](ToolOptions& o) { return o.analysis.Explain(); }},
    {"edit", "Edit a drawing in a web page served on this machine, and run it there",
     "rstpsim edit examples/ring_of_four.json --no-browser", [](CLI::App& c, ToolOptions& o) { o.edit.Add(c); },
     [](ToolOptions& o) { return o.edit.Run(); }},
    {"sweep", "Run every failure of a family on a settled page and rank the cases by outage",
     "rstpsim sweep examples/ring_of_four.json --fail links -o links.jsonl",
     [](CLI::App& c, ToolOptions& o) { o.sweep.Add(c); },
     [](ToolOptions& o) { return o.sweep.Run(o.stepMemoryMb << 20); }},
    {"compare", "Run a page under 802.1w D8 and under 802.1D-2004 and show where they differ",
     "rstpsim compare examples/ring_of_four.json", [](CLI::App& c, ToolOptions& o) { o.compare.Add(c); },
     [](ToolOptions& o) { return o.compare.Run(); }},
    {"help", "Say what the tool or one of its commands does, and its options", "rstpsim help run",
     [](CLI::App& c, ToolOptions& o) { o.help.Add(c); }, [](ToolOptions& o) { return o.help.Run(); }},
    {"completion", "Print the bash completion script, or the words it offers", "rstpsim completion bash",
     [](CLI::App& c, ToolOptions& o) { o.completion.Add(c); }, [](ToolOptions& o) { return o.completion.Run(); },
     false},
};

// Joins the listed rows as "new, check, run" and so on; completion is left out, though Main still
// accepts it.
std::string ListedNames() {
  std::string names;
  for (const Subcommand& row : kSubcommands)
    if (row.listed) names += (names.empty() ? "" : ", ") + std::string(row.name);
  return names;
}

}  // namespace

// The table lives as long as the program, so the span never dangles.
std::span<const Subcommand> Subcommands() { return kSubcommands; }

// app_ is declared before options_, so it already exists when ToolOptions takes it. Everything a
// subcommand inherits from the app must be set before the loop below creates the subcommands.
Tool::Tool()
    : app_("rstpsim: the Rapid Spanning Tree Protocol (802.1w) on networks you draw.\n"
           "Exit status: 0 done, 1 the drawing or a command failed, 2 usage, 3 findings (run or script --strict)."),
      options_(std::make_unique<ToolOptions>(app_)) {
  // The tool's own name, not the path it was run by.
  app_.name("rstpsim");
  // CLI11 copies the formatter to a subcommand when it is created, so this has to come before the
  // loop.
  app_.formatter(ToolFormatter());
  app_.require_subcommand(1, 1);
  // An option that a subcommand does not know is not looked up among the global ones, so
  // --step-memory and --allow-results-path must stand before the command's name, as in "rstpsim
  // --step-memory 512 run FILE".
  app_.fallthrough(false);
  AddVersionFlag(app_);
  // The upper bound, 1 << 24 = 16777216 MB, is 2 to the power 44 in bytes, so the shift in Main
  // cannot overflow 64 bits.
  app_.add_option("--step-memory", options_->stepMemoryMb,
                  "the most memory, in MB, a calculation's recorded steps may hold (1 to 16777216); a run that "
                  "reaches it stops and keeps its steps")
      ->capture_default_str()
      ->check(CLI::Range(std::int64_t{1}, std::int64_t{1} << 24));
  app_.add_flag("--allow-results-path", options_->allowResultsPath,
                "follow a page's ResultsPath even where it leaves the drawing's folder (an absolute path, or one "
                "that climbs out); without it such a results file is written beside the drawing");
  for (const Subcommand& row : kSubcommands) {
    CLI::App* command = app_.add_subcommand(row.name, row.help);
    // CLI11 leaves a subcommand with an empty group out of the help but still parses it.
    if (!row.listed) command->group("");
    row.add(*command, *options_);
    AddExample(*command, row.example);
    // Added in table order, because Main finds the row of a parsed command by its index here.
    commands_.push_back(command);
  }
  // Comes after the loop, when the options of every subcommand are in place.
  NameOptionValues(app_);
}

// Defined here because destroying the unique_ptr needs the whole of ToolOptions, which the header
// only declares.
Tool::~Tool() = default;

int Tool::Main(int argc, char** argv) {
  // Catches a mistyped command before CLI11 sees it, to answer with the list of names. A first
  // word starting with '-' is a global option and goes to the parser.
  if (argc > 1 && argv[1][0] != '-' &&
      std::none_of(std::begin(kSubcommands), std::end(kSubcommands),
                   [&](const Subcommand& row) { return std::string(row.name) == argv[1]; })) {
    std::fprintf(stderr, "rstpsim: unknown command '%s' (%s)\n", argv[1], ListedNames().c_str());
    return kExitUsage;
  }
  try {
    app_.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // CLI11 reports a request for help or the version as a ParseError with exit code 0; app_.exit
    // prints the text. Other parse errors are usage errors.
    if (e.get_exit_code() == 0) return app_.exit(e);
    std::fprintf(stderr, "rstpsim: %s\nRun 'rstpsim help' or 'rstpsim help COMMAND' for usage.\n", e.what());
    return kExitUsage;
  }

  // Both settings hold for the whole process and must be in place before a command calculates.
  // With 512 MB the limit is 536870912 bytes.
  SetStepMemoryLimit(options_->stepMemoryMb << 20);
  AllowResultsPath(options_->allowResultsPath);

  int status = kExitDone;
  try {
    // A CLI11 app converts to true when it was given on the command line. One subcommand is
    // required and no more are allowed, so a single row runs.
    for (std::size_t i = 0; i < commands_.size(); ++i)
      if (*commands_[i]) status = kSubcommands[i].run(*options_);
    // Inside the try, so a CliFailure raised while finishing the output also decides the exit
    // status.
    FinishOutput();
  } catch (const CliFailure& f) {
    // Pushes out what the command has printed, so that it comes ahead of the error when both
    // streams go to one place.
    std::fflush(stdout);
    std::fprintf(stderr, "rstpsim: %s\n", f.message.c_str());
    return f.exitCode;
  }
  return status;
}

}  // namespace rstpsim
