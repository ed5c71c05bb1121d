// The run report: one self-contained HTML page (it needs no network) with
// the run's figures, the picture of every recorded step and a control to
// step through them, the change list, the activity list and a timeline of
// every listed port's role and state, with the recorded changes marked.
#pragma once

#include <filesystem>
#include <string>

#include "report/drawing_run.h"

namespace report {

struct ReportOptions {
  double pictureDotsPerInch = 110;
};

// The report of a calculated run. Shows every step on the drawing in turn,
// so the drawing is left showing the last one.
std::string BuildReport(DrawingRun& run, const RunFigures& figures, const std::string& title,
                        const ReportOptions& options = {});

// Writes the report as DIR/index.html (making DIR when missing): into a new
// file renamed over the old one. False with `error` saying which file and why.
bool WriteReport(const std::string& html, const std::filesystem::path& dir, std::string& error);

}  // namespace report
