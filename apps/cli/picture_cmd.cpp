/*
 * Recalculates a page of a drawing through the add-on and writes the outcome as pictures of chosen
 * steps or as an HTML report. The Add methods bind the options to members that the Run methods
 * read after parsing. Both commands then build a HostedRun, whose constructor does the whole
 * calculation; after that ShowStep moves the page to a step before anything is drawn from it.
 * WithCapture can wrap a calculating command so that its BPDUs are also written to a capture file,
 * which is committed once the command has returned.
 */
#include "apps/cli/picture_cmd.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <vector>

#include "apps/cli/cli_io.h"
#include "apps/cli/commands.h"
#include "apps/cli/facts.h"
#include "apps/cli/protocol_option.h"
#include "apps/cli/session.h"
#include "apps/topology/topology.h"
#include "capture/bpdu_capture.h"
#include "files/atomic_file.h"
#include "drawing/render.h"
#include "picture/picture.h"
#include "report/run_report.h"
#include "addon/page_view.h"
#include "sim/scenario.h"
#include "sim/world.h"
#include "stp/analysis.h"
#include "stp/bpdu_listener.h"
#include "vocabulary/names.h"

namespace rstpsim {

namespace {

// The capture file being written: under a temporary name until it is whole.
class CaptureFile {
 public:
  explicit CaptureFile(std::string path) : path_(std::move(path)) {
    std::string error;
    if (!file_.Open(path_, error)) throw CliFailure{kExitFailed, error};
    // The capture writes to the file's stream, so it can be made only after Open has succeeded.
    // Declared after file_, it is also destroyed before the stream it refers to.
    capture_ = std::make_unique<capture::BpduCapture>(file_.stream());
  }

  capture::BpduCapture& listener() { return *capture_; }
  void Commit() {
    std::string error;
    // Write errors are looked for before the file gets its final name, so a capture cut short, by
    // a full disk for example, is discarded.
    if (!capture_->Good()) {
      file_.Discard();
      throw CliFailure{kExitFailed, path_ + ": cannot write"};
    }
    if (!file_.Commit(error)) throw CliFailure{kExitFailed, error};
  }

 private:
  std::string path_;
  files::AtomicFile file_;
  std::unique_ptr<capture::BpduCapture> capture_;
};

// A page recalculated as its user would: the drawing opened on the host, the
// add-on loaded, the toolbar's recalculate button pressed; a step is shown
// by typing it into the Step of N object. Like every recalculation, it
// writes the page's results file. Without `analyse` the calculation gathers
// no analysis of its run (a step found by its time needs one).
class HostedRun {
 public:
  HostedRun(const std::string& file, const std::string& pageName, Files& files, const std::string& protocol = {},
            bool analyse = true)
      : session_(file, pageName, files) {
    ApplyProtocolOption(session_, protocol);
    // The name of the results file is asked for and registered before the calculation, since
    // pressing the button already writes that file.
    const std::filesystem::path results = PlannedResultsFile(session_);
    if (!results.empty()) files.Output(results.string(), "the results file");
    session_.Start(false, analyse);
    {
      // The counter listens during this press only, so bpdusSent() is the figure for the
      // recalculation and nothing a later ShowStep does is added to it.
      ScopedBpduListener counting(counter_);
      Check(session_.Press(vocabulary::CmdReCa_ToEnd));
    }
    // A press that was not refused may still leave nothing to show. Checking here is what lets
    // view() and scenario() dereference their results without a test of their own.
    const std::optional<PageView> v = session_.View();
    if (!v || !v->shown())
      throw CliFailure{kExitFailed, file + ": the recalculation left the page without a scenario"};
  }

  void ShowStep(std::int32_t step) {
    // The command shows the step that stands in the page's object, so the number has to be typed
    // first.
    session_.TypeStep(step);
    Check(session_.RunCommand(vocabulary::CmdPlay_ShowStep));
  }
  // The step shown for a time (refused past the run).
  std::int32_t StepAtTime(std::int32_t ms) { return StepNearTimeOfRun(session_, "--time", ms); }
  PageView view() const { return *session_.View(); }
  const SimScenario& scenario() const { return *view().scenario(); }
  std::int32_t StepCount() const { return scenario().StepCount(); }
  host::MemPage& page() { return session_.page(); }
  std::int64_t bpdusSent() const { return counter_.Total().Total(); }

 private:
  void Check(const std::string& refusal) {
    // The add-on's messages are reported before anything is thrown, so they are not lost when the
    // command was refused as well. A message alone is also a failure, even without a refusal.
    const int told = session_.ReportMessages();
    if (!refusal.empty()) throw CliFailure{kExitFailed, refusal};
    if (told > 0) throw CliFailure{kExitFailed, "the add-on reported a failure (above)"};
  }

  Session session_;
  analysis::SentBpdus counter_;
};

std::string SuffixedPath(const std::string& output, const std::string& suffix);

// OUT with the step number before its extension: ring.svg, step 7 of 40:
// ring-07.svg.
std::string NumberedPath(const std::string& output, int step, int count) {
  // Padding to the width of the last step's number keeps the files in step order when sorted by
  // name: ring-07.svg comes before ring-10.svg. The buffer holds a dash, the ten digits an int can
  // have and the terminator.
  const int width = static_cast<int>(std::to_string(count).size());
  char number[16];
  std::snprintf(number, sizeof number, "-%0*d", width, step);
  return SuffixedPath(output, number);
}

// OUT with `suffix` before its extension.
std::string SuffixedPath(const std::string& output, const std::string& suffix) {
  // Only the last extension is split off: out/ring.svg with -r1c2 becomes out/ring-r1c2.svg, and
  // a.b.svg with -07 becomes a.b-07.svg.
  const std::filesystem::path path(output);
  return (path.parent_path() / (path.stem().string() + suffix + path.extension().string())).string();
}

// The tile size of --tile: "16x10", each side 4 to 200 inches.
std::pair<double, double> TileSize(const std::string& text) {
  const auto size = ParseGridSize(text);
  // Both bounds are inclusive: 4x200 is accepted, while 3x10 is refused in the same way as text
  // that is no size at all.
  if (!size || size->first < 4 || size->first > 200 || size->second < 4 || size->second > 200)
    throw CliFailure{kExitUsage, "--tile '" + text + "' is not WxH inches, each 4 to 200, such as 16x10"};
  return {size->first, size->second};
}

}  // namespace

void PictureCommands::AddPicture(CLI::App& command) {
  command.add_option("FILE", picture_.file, "the drawing file")->required();
  command.add_option("--page", picture_.page, "the page (default: the first)");
  auto* step = command.add_option("--step", picture_.step, "the step to draw (default: the last)");
  auto* time = command.add_option("--time", picture_.time, "draw the step nearest this time, in seconds, as the page's Show time does");
  auto* all = command.add_flag("--all", picture_.all, "draw every step, numbering the files: OUT-01.svg, ...");
  // With the next line this rules out each pair of --step, --time and --all, so PictureCommand
  // never has to choose between them.
  step->excludes(time)->excludes(all);
  time->excludes(all);
  command.add_option("-o,--output", picture_.output, "the picture file; .svg, .png or .pdf says which, .dot or .mmd writes the network for Graphviz or Mermaid")
      ->required();
  command.add_option("--dpi", picture_.dpi, "PNG: dots per inch")->capture_default_str()->check(CLI::Range(20.0, 600.0));
  command.add_flag("--no-legend", picture_.noLegend, "leave out the legend");
  command.add_option("--view", picture_.view,
                     "network: the network alone; tree: its active topology laid out from the root; page: the whole "
                     "page")
      ->capture_default_str()
      ->check(CLI::IsMember({"network", "tree", "page"}));
  command.add_option("--tile", picture_.tile,
                     "split the network view into tiles of at most W by H inches of the drawing, each its own file "
                     "named by its row and column (OUT-r1c2.png); for example --tile 16x10")
      ->type_name("WxH");

}

void PictureCommands::AddReport(CLI::App& command) {
  command.add_option("FILE", report_.file, "the drawing file")->required();
  command.add_option("--page", report_.page, "the page (default: the first)");
  command.add_option("-o,--output", report_.output, "the folder to write index.html into")->required()->type_name("DIR");
  AddProtocolOption(command, report_.protocol);
  AddPcapOption(&command, report_.file);
}

void PictureCommands::AddPcapOption(CLI::App* command, const std::string& input) {
  command->add_option("--pcap", pcap_, "write every BPDU sent as a frame of this pcapng capture file");
  // The address is kept because the file name is filled in only when the command line is parsed.
  // The string must therefore stay where it is until WithCapture runs; for report it is a member
  // of this object, which must not be moved in between.
  pcapInputs_.push_back(&input);
}

int PictureCommands::RunPicture() { return PictureCommand(); }

int PictureCommands::RunReport() {
  return WithCapture([this] { return ReportCommand(); });
}

int PictureCommands::WithCapture(const std::function<int()>& command) {
  if (pcap_.empty()) return command();
  Files files;
  // Every command with --pcap has registered its input here, but only the one that was parsed has
  // a file name; the others are still empty.
  for (const std::string* input : pcapInputs_)
    if (!input->empty()) files.Input(*input);
  files.Output(pcap_, "the capture file");
  // The file is opened before the command runs, so a capture that cannot be created is reported
  // before any time goes into the calculation.
  std::optional<CaptureFile> file(std::in_place, pcap_);
  ScopedBpduListener listening(file->listener());
  // Whatever the run's outcome (not settled, stopped by the memory limit,
  // cancelled), what it sent is kept; only a command that failed outright
  // leaves no capture.
  const int status = command();
  // An exception from the command skips this line, so the capture is never committed.
  file->Commit();
  return status;
}

int PictureCommands::PictureCommand() {
  const PictureOptions& o = picture_;
  picture::Format format;
  // The name, the time and the tile options are checked before the HostedRun below, so a usage
  // error costs no calculation and writes no results file.
  if (!picture::FormatForPath(o.output, format))
    throw CliFailure{kExitUsage, o.output + ": a picture's name ends in .svg, .png, .pdf, .dot or .mmd"};
  std::optional<std::int32_t> atTime;
  if (o.time) atTime = TimeOption("--time", *o.time);
  std::optional<std::pair<double, double>> tileSize;
  if (!o.tile.empty()) {
    // Tiles are cut from a drawing measured in inches, so the tree and page views and the two text
    // formats are refused.
    if (o.view != "network" || format == picture::Format::kDot || format == picture::Format::kMermaid)
      throw CliFailure{kExitUsage, "--tile splits the network view into pictures (.svg, .png or .pdf)"};
    tileSize = TileSize(o.tile);
  }
  Files files;
  // Only --time reads the analysis: it says where the run ends.
  HostedRun run(o.file, o.page, files, {}, atTime.has_value());
  const std::int32_t count = run.StepCount();
  std::vector<std::int32_t> steps;
  if (o.all) {
    // Steps count from 1, and the last one equals the step count.
    for (std::int32_t s = 1; s <= count; ++s) steps.push_back(s);
  } else if (o.step) {
    CheckStepOfRun(o.file, *o.step, count);
    steps.push_back(*o.step);
  } else if (atTime) {
    steps.push_back(run.StepAtTime(*atTime));
  } else {
    steps.push_back(count);
  }
  picture::Options options;
  options.pngDotsPerInch = o.dpi;
  options.legend = !o.noLegend;
  options.view = o.view == "page"   ? picture::View::kPage
                 : o.view == "tree" ? picture::View::kTree
                                    : picture::View::kNetwork;
  // One recalculation serves all the steps; each turn only shows another step of the same run.
  for (std::int32_t step : steps) {
    const std::string out = o.all ? NumberedPath(o.output, step, count) : o.output;
    // Comes before the message is put together, because the time in it is read from the world of
    // the step now shown.
    run.ShowStep(step);
    const std::string said = ": step " + std::to_string(step) + " of " + std::to_string(count) + " at " +
                             drawing::TimeText(run.scenario().currentWorld->Time()) + " s";
    std::string error;
    if (!tileSize) {
      files.Output(out, "the picture");
      if (!picture::WritePicture(run.page(), out, error, options)) throw CliFailure{kExitFailed, error};
      Print(out + said + "\n");
      continue;
    }
    // The tiles are worked out anew for each step, from the page as it stands after ShowStep.
    const std::vector<picture::Tile> tiles = picture::NetworkTiles(run.page(), tileSize->first, tileSize->second);
    if (tiles.empty()) throw CliFailure{kExitFailed, "page '" + run.page().name() + "' has no network to draw"};
    for (const picture::Tile& tile : tiles) {
      // The suffixes add up under --all: tile row 1, column 2 of step 7 of 40 goes to
      // ring-07-r1c2.svg.
      const std::string name = SuffixedPath(out, "-r" + std::to_string(tile.row) + "c" + std::to_string(tile.column));
      files.Output(name, "the picture");
      options.tile = tile;
      if (!picture::WritePicture(run.page(), name, error, options)) throw CliFailure{kExitFailed, error};
      Print(name + said + ", row " + std::to_string(tile.row) + " of " + std::to_string(tile.rows) + ", column " +
            std::to_string(tile.column) + " of " + std::to_string(tile.columns) + "\n");
    }
  }
  return kExitDone;
}

int PictureCommands::ReportCommand() {
  const ReportOptions& o = report_;
  Files files;
  const std::string index = (std::filesystem::path(o.output) / "index.html").string();
  files.Output(index, "the report");
  HostedRun run(o.file, o.page, files, o.protocol);
  // The report moves the page from step to step through this callback. It holds `run` by
  // reference, so the input must not be used after this function returns.
  const report::ReportInput input{run.view(), run.page(), [&run](std::int32_t step) { run.ShowStep(step); },
                                  report::RunFigures{{}, run.bpdusSent()}, run.view().settings().m_backstopSecs};
  const std::string title = std::filesystem::path(o.file).stem().string() + ", page " + run.page().name();
  // The whole text is built before the folder is written to, so a failure while building leaves an
  // earlier report as it was.
  const std::string html = report::BuildReport(input, title);
  std::string error;
  if (!report::WriteReport(html, o.output, error)) throw CliFailure{kExitFailed, error};
  Print(index + ": " + Counted(run.StepCount(), "step") + ", " + Counted(run.bpdusSent(), "BPDU") + " sent\n");
  return kExitDone;
}

}  // namespace rstpsim
