// Pictures of a page's steps, the run report, and the capture file of the
// BPDUs a calculation sends: `rstpsim picture`, `rstpsim report` and
// `--pcap FILE` on the commands that calculate.
#pragma once

#include <CLI/CLI.hpp>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace rstpsim {

class PictureCommands {
 public:
  // Adds the picture and report commands to the tool.
  explicit PictureCommands(CLI::App& app);

  // Adds --pcap FILE to a command that calculates; `input` is where that
  // command keeps its drawing file, which the capture must not replace.
  void AddPcapOption(CLI::App* command, const std::string& input);
  // Runs picture or report when the command line named one; true then.
  bool Run(int& status);
  // Runs a calculating command; with --pcap, every BPDU it sends goes into
  // the capture file, which is there afterwards only if the command did
  // its work.
  int WithCapture(const std::function<int()>& command);

 private:
  struct PictureOptions {
    std::string file, page, output;
    std::optional<int> step;
    std::optional<std::string> time;
    bool all = false, noLegend = false;
    double dpi = 160;
    std::string view = "network";
  } picture_;
  struct ReportOptions {
    std::string file, page, output;
  } report_;
  std::string pcap_;
  std::vector<const std::string*> pcapInputs_;
  CLI::App* pictureCmd_ = nullptr;
  CLI::App* reportCmd_ = nullptr;

  int PictureCommand();
  int ReportCommand();
};

}  // namespace rstpsim
