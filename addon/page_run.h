// The page's run operations: rebuild the scenario from the drawing,
// calculate it with the recorded changes replayed at their times, show a
// step on the page, keep the drawing in step with the world shown, and
// write the results file. The page controller's handlers combine them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "addon/page.h"
#include "host/host.h"
#include "sim/calculate.h"

// A memory size as messages say it: whole or with one decimal, in MB from
// 1 MB on, in KB from 1 KB on, else in bytes.
std::string MemorySizeText(std::int64_t bytes);

// Destroys the page's scenario and builds a fresh one from the drawing, with
// step 1 as its live tail. A failure shows its message, leaves the page
// without a scenario and returns the status.
host::Status RebuildScenario(CZelPage& page, host::Application& app);

// Calculates the page's scenario with its settings, putting every recorded
// change onto the drawing and into the live world when the run reaches its
// time; a run to stability goes on until every change has played. A change
// that cannot be merged is told once, when the run ends. The page's
// watch is told how the run advances and may cancel it.
CalcResult Calculate(CZelPage& page, host::Application& app, CalcMode mode, std::int32_t targetTimeMs,
                     std::int32_t targetStep);

// Brings the page up to date with the scenario's current world: the Step of
// N and TIME texts, the drawing's connections, the rendering, the activity
// window and the port probe.
void ShowCurrentWorld(CZelPage& page);

// Rebuilds the page's activity lines, with the changes under their steps.
void BuildActivityList(CZelPage& page);

// The results file of a ResultsPath folder and a scenario title: ".txt" is
// appended unless the name ends in it (in any case); "\" and "/" both
// separate folders.
std::filesystem::path ResultsFilePath(const std::string& resultsPath, const std::string& title);

ResultsPlace PlaceResultsFile(const std::string& resultsPath, const std::string& title, const ResultsRule& rule);

// Empty when `path` may be replaced by a results file: it is absent, empty,
// or begins as a results file does. Else why not.
std::string ResultsFileRefusal(const std::filesystem::path& path);

// Calculates the scenario to stability and writes the results file: the
// title, the BPDU trace, the activity list. The file is written whole or not
// at all; a file that cannot be written is told in a message box naming it,
// after the calculation, and gives a negative status.
host::Status WriteResultsFile(CZelPage& page, host::Application& app);

// RebuildScenario, then WriteResultsFile when it succeeded. Returns the
// rebuild's status.
host::Status RebuildAndWriteResults(CZelPage& page, host::Application& app);
