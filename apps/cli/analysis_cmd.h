// The run analysis in the tool: the findings and metrics that `run` prints
// (and carries in --json), --strict, and `rstpsim explain`, which says why a
// port has its role at a step.
#pragma once

#include <string>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "stp/analysis.h"

namespace rstpsim {

// A run that worked but found a loop or a part of the network cut off
// (or believing in the wrong root) exits with this under --strict.
inline constexpr int kExitFindings = 3;

nlohmann::json AnalysisJson(const analysis::Analysis& a);
nlohmann::json ExplanationJson(const analysis::RoleExplanation& why);

// Whether --strict turns the findings into exit status 3.
bool StrictFails(const analysis::Analysis& a);
// Names the findings on standard error; `what` is the run they came from.
void ReportStrict(const analysis::Analysis& a, const std::string& what);

// The findings and metrics as `run` prints them.
std::string AnalysisText(const analysis::Analysis& a);

class AnalysisCommands {
 public:
  // The options of `explain`, on its subcommand.
  void AddExplain(CLI::App& command);
  // Adds --strict to a command; `strict` is where it keeps it.
  static void AddStrictOption(CLI::App* command, bool& strict);
  // Runs the parsed `explain`; the exit status.
  int Explain();

 private:
  struct ExplainOptions {
    std::string file, page, port;
    std::optional<int> step;
    std::optional<std::string> time;
    bool json = false;
  } explain_;
};

}  // namespace rstpsim
