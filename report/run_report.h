// The run report: one self-contained HTML page (it needs no network) with
// the run's figures and findings, the network drawn once as SVG with each
// step's changes to it as data that the page's script applies, controls
// and keys to step through them, a timeline of every listed port's role
// and state with the findings and recorded changes marked, the change list
// and the activity list.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "addon/page_view.h"
#include "host/memory_host.h"
#include "sim/calculate.h"
#include "stp/analysis.h"

namespace report {

// What a calculation came to.
struct RunFigures {
  CalcResult result;
  std::int64_t bpdusSent = 0;
};

// What a report is made from: a page whose scenario has been calculated,
// and the way to show one of its steps on the page.
struct ReportInput {
  PageView view;
  const host::MemPage& page;
  std::function<void(std::int32_t step)> showStep;
  RunFigures figures;
  // When set, the run is known only from its steps: its result is what
  // FiguresOfSteps finds with this backstop, found in the report's own walk
  // of the steps, and figures.result is not read.
  std::optional<std::int32_t> stepsBackstopSecs = std::nullopt;
};

// The report of a calculated run. Shows every step on the drawing in turn,
// so the drawing is left showing the last one.
std::string BuildReport(const ReportInput& input, const std::string& title);

// The figures of a run known only from its steps: settled unless it went on
// past the backstop, at the time of the last change of a port's role or
// state or a bridge's power.
RunFigures FiguresOfSteps(const SimScenario& scenario, std::int32_t backstopSecs, std::int64_t bpdusSent);

// The analysis of a page's calculated run; `settled` when it stopped on
// stability rather than the backstop.
analysis::Analysis AnalyseRun(const PageView& page, bool settled);

// Writes the report as DIR/index.html (making DIR when missing): into a new
// file renamed over the old one. False with `error` saying which file and why.
bool WriteReport(const std::string& html, const std::filesystem::path& dir, std::string& error);

}  // namespace report
