/*
 * Adds the picture and report subcommands to the command line and runs the one that was given.
 * Parsing fills the option members; Run then picks the command, which opens the drawing and
 * calculates its run through CalculatedPage before it writes its output. Report goes through
 * WithCapture, which with --pcap registers a listener before the calculation starts, so that the
 * BPDUs sent during it are recorded. Errors leave as CliFailure.
 */
#include "apps/rstpsim/picture_cmd.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <vector>

#include "apps/rstpsim/cli_io.h"
#include "capture/bpdu_capture.h"
#include "drawing/render.h"
#include "picture/picture.h"
#include "report/run_report.h"
#include "sim/activity_log.h"
#include "sim/scenario.h"
#include "sim/world.h"
#include "stp/bpdu_listener.h"

namespace rstpsim {

namespace {

// A time typed in seconds with up to three decimals, as milliseconds.
std::int32_t ParseSeconds(const std::string& text) {
  double seconds = 0;
  char rest = 0;
  // The trailing %c catches anything but blanks after the number: "12.5" converts one field and
  // passes, "12.5x" converts two and is refused. The bound of 2e6 seconds keeps the result, at
  // most 2,000,000,000 ms, within 32 bits.
  if (std::sscanf(text.c_str(), " %lf %c", &seconds, &rest) != 1 || !std::isfinite(seconds) || seconds < 0 ||
      seconds > 2e6)
    throw CliFailure{kExitUsage, "--time: '" + text + "' is not a time in seconds, such as 12.5"};
  return static_cast<std::int32_t>(std::lround(seconds * 1000));
}

// The capture file being written: beside its name until it is whole.
class CaptureFile {
 public:
  explicit CaptureFile(std::string path) : path_(std::move(path)), partial_(path_ + ".writing") {
    out_.open(partial_, std::ios::binary | std::ios::trunc);
    if (!out_) throw CliFailure{kExitFailed, path_ + ": cannot write"};
    capture_ = std::make_unique<capture::BpduCapture>(out_);
  }
  // Without a Commit, whether the command threw or returned another status, the partial file is
  // removed, and a file already under the final name stays as it was.
  ~CaptureFile() {
    if (committed_) return;
    out_.close();
    std::error_code ignored;
    std::filesystem::remove(partial_, ignored);
  }
  CaptureFile(const CaptureFile&) = delete;
  CaptureFile& operator=(const CaptureFile&) = delete;

  capture::BpduCapture& listener() { return *capture_; }
  void Commit() {
    out_.close();
    std::error_code ec;
    // Checked after the close, because the close writes out the last buffered bytes and may itself
    // fail. Only then does the rename put the file under its name.
    if (out_.fail() || !capture_->Good()) throw CliFailure{kExitFailed, path_ + ": cannot write"};
    std::filesystem::rename(partial_, path_, ec);
    if (ec) throw CliFailure{kExitFailed, path_ + ": cannot write: " + ec.message()};
    committed_ = true;
  }

 private:
  std::string path_, partial_;
  std::ofstream out_;
  std::unique_ptr<capture::BpduCapture> capture_;
  bool committed_ = false;
};

// The run of a page of the drawing, calculated, for the picture commands.
struct CalculatedPage {
  // Members are destroyed in reverse order, so the run goes before the stream and the application
  // that Start was given. Keep run declared after them.
  host::Ref<host::MemApplication> app = host::MemApplication::Create();
  std::ostream quiet{nullptr};  // the BPDU trace is not asked for here
  report::DrawingRun run;
  report::RunFigures figures;

  CalculatedPage(const std::string& file, const std::string& pageName, BpduListener* listener) {
    host::Ref<host::MemDocument> doc = OpenDrawing(*app, file);
    host::Ref<host::MemPage> page = PickPage(*doc, file, pageName);
    std::string error;
    if (!run.Start(app, doc, page, quiet, error)) throw CliFailure{kExitFailed, file + ": " + error};
    figures = run.Calculate(listener);
  }
};

// OUT with the step number before its extension: ring.svg, step 7 of 40:
// ring-07.svg.
std::string NumberedPath(const std::string& output, int step, int count) {
  const std::filesystem::path path(output);
  // The step is padded to the digits of the count, so the names sort in step order: with 120
  // steps, step 7 becomes "-007". An int has at most 10 digits, which with the dash fits the 16
  // bytes.
  const int width = static_cast<int>(std::to_string(count).size());
  char number[16];
  std::snprintf(number, sizeof number, "-%0*d", width, step);
  return (path.parent_path() / (path.stem().string() + number + path.extension().string())).string();
}

}  // namespace

// The options are bound to this object's members and filled when the command line is parsed, so
// the object must stay in place until then.
PictureCommands::PictureCommands(CLI::App& app) {
  pictureCmd_ = app.add_subcommand("picture", "Recalculate a page and draw a step as SVG, PNG or PDF");
  pictureCmd_->add_option("FILE", picture_.file, "the drawing file")->required();
  pictureCmd_->add_option("--page", picture_.page, "the page (default: the first)");
  auto* step = pictureCmd_->add_option("--step", picture_.step, "the step to draw (default: the last)");
  auto* time = pictureCmd_->add_option("--time", picture_.time, "draw the step nearest this time, in seconds");
  auto* all = pictureCmd_->add_flag("--all", picture_.all, "draw every step, numbering the files: OUT-01.svg, ...");
  // These three exclusions cover each pair of --step, --time and --all, so PictureCommand finds
  // one of them at most.
  step->excludes(time)->excludes(all);
  time->excludes(all);
  pictureCmd_->add_option("-o,--output", picture_.output, "the picture file; .svg, .png or .pdf says which")
      ->required();
  pictureCmd_->add_option("--dpi", picture_.dpi, "PNG: dots per inch")->capture_default_str()->check(CLI::Range(20.0, 600.0));
  pictureCmd_->add_flag("--no-legend", picture_.noLegend, "leave out the legend of the line ends");

  reportCmd_ = app.add_subcommand("report", "Recalculate a page and write a report of every step as one HTML page");
  reportCmd_->add_option("FILE", report_.file, "the drawing file")->required();
  reportCmd_->add_option("--page", report_.page, "the page (default: the first)");
  reportCmd_->add_option("-o,--output", report_.output, "the folder to write index.html into")->required();
  AddPcapOption(reportCmd_, report_.file);
}

void PictureCommands::AddPcapOption(CLI::App* command, const std::string& input) {
  command->add_option("--pcap", pcap_, "write every BPDU sent as a frame of this pcapng capture file");
  // Keeps the address, not the text: the input is still empty here and is read in WithCapture,
  // after parsing. The string must therefore outlive this object's use.
  pcapInputs_.push_back(&input);
}

// Returns false and leaves status alone when neither subcommand was given, so that the caller can
// try its other commands.
bool PictureCommands::Run(int& status) {
  if (*pictureCmd_) {
    status = PictureCommand();
    return true;
  }
  if (*reportCmd_) {
    status = WithCapture([this] { return ReportCommand(); });
    return true;
  }
  return false;
}

int PictureCommands::WithCapture(const std::function<int()>& command) {
  if (pcap_.empty()) return command();
  Files files;
  // The option may have been added to several commands; the inputs of those not given are empty
  // and are skipped.
  for (const std::string* input : pcapInputs_)
    if (!input->empty()) files.Input(*input);
  files.Output(pcap_, "the capture file");
  std::optional<CaptureFile> file(std::in_place, pcap_);
  // Declared after the file, so it stops listening before the capture is destroyed, also when the
  // command throws.
  ScopedBpduListener listening(file->listener());
  const int status = command();
  if (status == kExitDone) file->Commit();
  return status;
}

int PictureCommands::PictureCommand() {
  const PictureOptions& o = picture_;
  picture::Format format;
  // Checked before the drawing is opened, so that a wrong extension does not cost a whole
  // calculation.
  if (!picture::FormatForPath(o.output, format))
    throw CliFailure{kExitUsage, o.output + ": a picture's name ends in .svg, .png or .pdf"};
  Files files;
  files.Input(o.file);
  CalculatedPage calculated(o.file, o.page, nullptr);
  report::DrawingRun& run = calculated.run;
  const int count = run.StepCount();
  std::vector<int> steps;
  if (o.all) {
    for (int s = 1; s <= count; ++s) steps.push_back(s);
  } else if (o.step) {
    if (*o.step < 1 || *o.step > count)
      throw CliFailure{kExitFailed, o.file + ": no step " + std::to_string(*o.step) + " (the run has " +
                                        std::to_string(count) + " steps)"};
    steps.push_back(*o.step);
  } else if (o.time) {
    const std::int32_t near = run.scenario().lines.StepNearTime(ParseSeconds(*o.time));
    // A time may lead to a step past the last one, which is cut to the last: 41 becomes 40 in a
    // run of 40 steps.
    steps.push_back(near > count ? count : near);
  } else {
    steps.push_back(count);
  }
  picture::Options options;
  options.pngDotsPerInch = o.dpi;
  options.legend = !o.noLegend;
  for (int step : steps) {
    const std::string out = o.all ? NumberedPath(o.output, step, count) : o.output;
    files.Output(out, "the picture");
    // The step must be shown before the picture is written and the line printed, as both read the
    // run's current state. A failure ends the command, and pictures of earlier steps stay on disk.
    run.ShowStep(step);
    std::string error;
    if (!picture::WritePicture(run.page(), out, error, options)) throw CliFailure{kExitFailed, error};
    Print(out + ": step " + std::to_string(step) + " of " + std::to_string(count) + " at " +
          drawing::TimeText(run.scenario().currentWorld->Time()) + " s\n");
  }
  return kExitDone;
}

int PictureCommands::ReportCommand() {
  const ReportOptions& o = report_;
  Files files;
  files.Input(o.file);
  // Registered before the calculation, under the same name that the closing message prints.
  files.Output((std::filesystem::path(o.output) / "index.html").string(), "the report");
  // The capture, when asked for, listens already (WithCapture).
  CalculatedPage calculated(o.file, o.page, nullptr);
  const std::string title = std::filesystem::path(o.file).stem().string() + ", page " + calculated.run.page().name();
  const std::string html = report::BuildReport(calculated.run, calculated.figures, title);
  std::string error;
  if (!report::WriteReport(html, o.output, error)) throw CliFailure{kExitFailed, error};
  Print((std::filesystem::path(o.output) / "index.html").string() + ": " + std::to_string(calculated.run.StepCount()) +
        " steps, " + std::to_string(calculated.figures.bpdusSent) + " BPDUs sent\n");
  return kExitDone;
}

}  // namespace rstpsim
