// rstpsim: make network drawings, check them, run the RSTP simulation on
// them and script what a user does on the page, from the command line.
// Exit status: 0 done, 1 the drawing or a command failed, 2 usage, 3 findings
// under run or script --strict.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "apps/cli/analysis_cmd.h"
#include "apps/cli/check.h"
#include "apps/cli/cli_io.h"
#include "apps/cli/commands.h"
#include "apps/cli/completion.h"
#include "apps/cli/edit_cmd.h"
#include "apps/topology/layout.h"
#include "apps/cli/picture_cmd.h"
#include "apps/topology/topology.h"
#include "host/memory_host.h"
#include "sim/calculate.h"

namespace rstpsim {
namespace {

struct NewOptions {
  std::string kind;
  std::string size;
  std::string from;
  std::string output;
  std::string name;
  int fanout = 2;
  std::uint32_t seed = 1;
  int links = -1;
  int hubs = -1;
};

int Size(const NewOptions& o, const char* what) {
  if (o.size.empty()) throw CliFailure{kExitUsage, "new " + o.kind + " needs " + what};
  try {
    std::size_t used = 0;
    const int n = std::stoi(o.size, &used);
    if (used == o.size.size()) return n;
  } catch (const std::exception&) {
  }
  throw CliFailure{kExitUsage, "new " + o.kind + ": '" + o.size + "' is not " + what};
}

Topology MakeTopology(const NewOptions& o, Files& files) {
  if (!o.from.empty()) {
    if (!o.kind.empty()) throw CliFailure{kExitUsage, "new takes either KIND or --from, not both"};
    files.Input(o.from);
    const std::string text = ReadInput(o.from, 1u << 20);
    try {
      return ParseTopology(text, o.from == "-" ? "standard input" : o.from);
    } catch (const TopologyError& e) {
      throw CliFailure{kExitFailed, e.message};
    }
  }
  try {
    if (o.kind == "line") return MakeLine(Size(o, "a bridge count"));
    if (o.kind == "ring") return MakeRing(Size(o, "a bridge count"));
    if (o.kind == "star") return MakeStar(Size(o, "a leaf count"));
    if (o.kind == "tree") return MakeTree(Size(o, "a depth"), o.fanout);
    if (o.kind == "grid") {
      auto rc = ParseGridSize(o.size);
      if (!rc) throw CliFailure{kExitUsage, "new grid needs ROWSxCOLUMNS, such as 3x4"};
      return MakeGrid(rc->first, rc->second);
    }
    if (o.kind == "random") {
      const int n = Size(o, "a bridge count");
      return MakeRandom(n, o.seed, o.links >= 0 ? o.links : n / 2, o.hubs >= 0 ? o.hubs : std::max(1, n / 5));
    }
  } catch (const TopologyError& e) {
    throw CliFailure{kExitUsage, "new " + o.kind + ": " + e.message};
  }
  if (o.kind.empty()) throw CliFailure{kExitUsage, "new needs a KIND (line, ring, star, grid, tree, random) or --from"};
  throw CliFailure{kExitUsage, "new: unknown kind '" + o.kind + "' (line, ring, star, grid, tree, random)"};
}

void NewCommand(const NewOptions& o) {
  Files files;
  const Topology t = MakeTopology(o, files);
  files.Output(o.output, "the output");
  const std::string name = o.name.empty() ? std::filesystem::path(o.output).stem().string() : o.name;
  host::Ref<host::MemDocument> doc = DrawTopology(t, name);
  SaveDrawing(*doc, o.output);
  Print(o.output + ": " + std::to_string(t.bridges.size()) + " bridges, " + std::to_string(t.links.size()) +
        " links, " + std::to_string(t.hubs.size()) + " hubs\n");
}

int CheckCommand(const std::vector<std::string>& paths, const std::string& page_name) {
  int failures = 0;
  for (const auto& path : paths) {
    host::Ref<host::MemApplication> app = host::MemApplication::Create();
    host::Ref<host::MemDocument> doc;
    try {
      doc = OpenDrawing(*app, path);
      PickPage(*doc, path, page_name);
    } catch (const CliFailure& f) {
      std::fprintf(stderr, "rstpsim: %s\n", f.message.c_str());
      ++failures;
      continue;
    }
    Print(path + ": document '" + doc->name() + "', " + std::to_string(doc->pages().size()) + " pages\n");
    for (const auto& page : doc->pages()) {
      if (!page_name.empty() && page->name() != page_name) continue;
      std::string report;
      failures += CheckPage(*app, *page, path, report) ? 0 : 1;
      Print(report);
    }
  }
  return failures == 0 ? kExitDone : kExitFailed;
}

const char* kTopologyHelp = R"(The topology text, one statement a line ('#' starts a comment):
  bridge NAME [number=HEX] [forceVersion=2|0] [power=on|off]
  link NAME.PORT NAME.PORT
  hub NAME NAME.PORT NAME.PORT ...
  port NAME.PORT [cost=N] [priority=HEX] [edge]
PORT is the slot 1 to 8; a bridge without number= takes the next free
number in the order declared; the lowest number becomes the root.)";

int Main(int argc, char** argv) {
  CLI::App app{"rstpsim: the Rapid Spanning Tree Protocol (802.1w) on networks you draw.\n"
               "Exit status: 0 done, 1 the drawing or a command failed, 2 usage, 3 findings (run or script --strict)."};
  app.require_subcommand(1, 1);
  app.fallthrough(false);
  AddVersionFlag(app);

  std::int64_t step_memory_mb = kDefaultStepMemoryLimitBytes >> 20;
  app.add_option("--step-memory", step_memory_mb,
                 "the most memory, in MB, a calculation's recorded steps may hold; a run that reaches it stops "
                 "and keeps its steps")
      ->capture_default_str()
      ->check(CLI::Range(std::int64_t{1}, std::int64_t{1} << 24));

  NewOptions n;
  CLI::App* new_cmd = app.add_subcommand("new", "Make a drawing of a network, laid out and ready to run");
  new_cmd->add_option("KIND", n.kind, "line N | ring N | star N | grid RxC | tree DEPTH | random N");
  new_cmd->add_option("SIZE", n.size, "the bridge count (line, ring, random), the leaf count (star), RxC (grid) or the depth (tree)");
  new_cmd->add_option("--from", n.from, "read the network from a topology text (- for standard input)");
  new_cmd->add_option("-o,--output", n.output, "the drawing file to write")->required();
  new_cmd->add_option("--name", n.name, "the document's name (default: the output file's name)");
  new_cmd->add_option("--fanout", n.fanout, "tree: children of each bridge (1 to 7)")->capture_default_str();
  new_cmd->add_option("--seed", n.seed, "random: the seed; the same seed gives the same network")->capture_default_str();
  new_cmd->add_option("--links", n.links, "random: links beyond the ones that connect every bridge (default N/2)");
  new_cmd->add_option("--hubs", n.hubs, "random: hubs joining two to four bridges (default N/5, at least 1)");
  new_cmd->footer(kTopologyHelp);

  std::vector<std::string> check_files;
  std::string check_page;
  CLI::App* check_cmd = app.add_subcommand("check", "Say what drawings hold and whether each page would run");
  check_cmd->add_option("FILE", check_files, "drawing files")->required();
  check_cmd->add_option("--page", check_page, "check only the page of that name");

  RunOptions r;
  CLI::App* run_cmd = app.add_subcommand("run", "Recalculate a page to stability and print its last step");
  run_cmd->add_option("FILE", r.file, "the drawing file")->required();
  run_cmd->add_option("--page", r.page, "the page (default: the first)");
  run_cmd->add_option("--to-time", r.toTime, "calculate up to this time, in seconds (such as 12.5), instead of to stability");
  run_cmd->add_option("--to-step", r.toStep, "calculate up to this step instead of to stability");
  run_cmd->add_option("--results", r.results, "write the results file into this folder instead of the page's own");
  run_cmd->add_option("--save", r.save, "save the drawing as it shows the last step");
  run_cmd->add_option("--trace", r.trace, "write the BPDU trace of the calculation to this file");
  run_cmd->add_flag("--json", r.json, "print the same facts as JSON");
  run_cmd->add_flag("--progress", r.forceProgress, "draw the progress bar even when standard error is no terminal");

  ShowOptions s;
  CLI::App* show_cmd = app.add_subcommand("show", "Recalculate a page and show one step: time, roles, activity, probe");
  show_cmd->add_option("FILE", s.file, "the drawing file")->required();
  show_cmd->add_option("--page", s.page, "the page (default: the first)");
  auto* step_opt = show_cmd->add_option("--step", s.step, "the step to show (default: the last)");
  show_cmd->add_option("--time", s.time, "show the step nearest this time, in seconds")->excludes(step_opt);
  show_cmd->add_option("--probe", s.probe, "put the port probe on BRIDGE.PORT (a bridge's name or number, a slot)");
  show_cmd->add_flag("--json", s.json, "print the same facts as JSON");

  ScriptOptions sc;
  CLI::App* script_cmd = app.add_subcommand("script", "Act on a page as a user would, one command a line");
  script_cmd->add_option("FILE", sc.file, "the drawing file")->required();
  script_cmd->add_option("SCRIPT", sc.script, "the script file, or - for standard input")->required();
  script_cmd->add_option("--page", sc.page, "the page (default: the first)");
  script_cmd->add_option("--results", sc.results, "write results files into this folder instead of the page's own");
  script_cmd->add_option("--trace", sc.trace, "write the BPDU trace of every calculation to this file");
  script_cmd->footer(ScriptHelp());

  PictureCommands pictures(app);
  EditCommand edit(app);
  pictures.AddPcapOption(run_cmd, r.file);
  AnalysisCommands analysisCommands(app);
  AnalysisCommands::AddStrictOption(run_cmd, r.strict);
  AnalysisCommands::AddStrictOption(script_cmd, sc.strict);
  pictures.AddPcapOption(script_cmd, sc.file);
  CompletionCommand completion(app);

  const auto known = {"new", "check", "run", "show", "script", "picture", "report", "explain", "edit", "completion"};
  if (argc > 1 && argv[1][0] != '-' &&
      std::none_of(known.begin(), known.end(), [&](const char* c) { return std::string(c) == argv[1]; })) {
    std::fprintf(stderr, "rstpsim: unknown command '%s' (new, check, run, show, script, picture, report, explain, edit)\n", argv[1]);
    return kExitUsage;
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() == 0) return app.exit(e);
    std::fprintf(stderr, "rstpsim: %s\nRun 'rstpsim --help' or 'rstpsim COMMAND --help' for usage.\n", e.what());
    return kExitUsage;
  }

  SetStepMemoryLimit(step_memory_mb << 20);

  int status = kExitDone;
  try {
    if (*new_cmd) NewCommand(n);
    if (*check_cmd) status = CheckCommand(check_files, check_page);
    if (*run_cmd) status = pictures.WithCapture([&] { return RunCommand(r); });
    if (*show_cmd) status = ShowCommand(s);
    if (*script_cmd) status = pictures.WithCapture([&] { return ScriptCommand(sc); });
    pictures.Run(status);
    analysisCommands.Run(status);
    edit.Run(status);
    completion.Run();
    FinishOutput();
  } catch (const CliFailure& f) {
    std::fflush(stdout);
    std::fprintf(stderr, "rstpsim: %s\n", f.message.c_str());
    return f.exitCode;
  }
  return status;
}

}  // namespace
}  // namespace rstpsim

int main(int argc, char** argv) { return rstpsim::Main(argc, argv); }
