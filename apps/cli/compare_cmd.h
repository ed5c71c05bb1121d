// `rstpsim compare FILE`: the page run under 802.1w D8 and under 802.1D-2004,
// with its recorded changes, side by side: the time to settle, how long the
// network took to settle again after each recorded change, the findings, and
// the first step at which the two differ with why the differing port has its
// role under each; with --html, as a page with each revision's run report a
// click away.
#pragma once

#include <CLI/CLI.hpp>

#include <string>

namespace rstpsim {

class CompareCommand {
 public:
  void Add(CLI::App& command);
  int Run();

 private:
  std::string file_;
  std::string page_;
  std::string html_;
  bool json_ = false;
};

}  // namespace rstpsim
