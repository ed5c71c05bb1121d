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
  // The options of `picture` and of `report`, on their subcommands.
  void AddPicture(CLI::App& command);
  void AddReport(CLI::App& command);

  // Adds --pcap FILE to a command that calculates; `input` is where that
  // command keeps its drawing file, which the capture must not replace.
  void AddPcapOption(CLI::App* command, const std::string& input);
  // Run the parsed command; the exit status.
  int RunPicture();
  int RunReport();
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
    std::string tile;  // WxH inches of the drawing a tile, empty: one picture
  } picture_;
  struct ReportOptions {
    std::string file, page, output, protocol;
  } report_;
  std::string pcap_;
  std::vector<const std::string*> pcapInputs_;

  int PictureCommand();
  int ReportCommand();
};

}  // namespace rstpsim
