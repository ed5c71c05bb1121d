// The commands that drive the add-on: run, show and script. Each loads the
// add-on's library entry on the in-memory host, opens a window on the page
// and acts through the toolbar, command texts and host events, as the
// drawing host would.
#pragma once

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "host/memory_host.h"

namespace rstpsim {

struct RunOptions {
  std::string file;
  std::string page;
  std::optional<std::string> toTime;
  std::optional<int> toStep;
  std::string results;
  std::string save;
  std::string trace;
  bool json = false;
  bool forceProgress = false;
  bool strict = false;  // any finding (a fault) exits with 3
  std::string protocol;  // --protocol: d8 or 2004; empty: the page's setting
};

struct ShowOptions {
  std::string file;
  std::string page;
  std::optional<int> step;
  std::optional<std::string> time;
  std::string probe;
  bool json = false;
  std::string protocol;
};

struct ScriptOptions {
  std::string file;
  std::string script;
  std::string page;
  std::string results;
  std::string trace;
  bool strict = false;  // a finding in the last calculation exits with 3
  std::string protocol;
};

class Files;
class Session;

int RunCommand(const RunOptions& options);
int ShowCommand(const ShowOptions& options);
int ScriptCommand(const ScriptOptions& options);
// The results file a recalculation of the page would write.
std::filesystem::path PlannedResultsFile(Session& session);
// Runs one script line (its words, never empty) on a started session, as
// `rstpsim script` does; throws CliFailure when the command fails. `save`
// checks its file against `files`; without them saving is refused.
// Returns what an edit outside recording did to the drawing, or nothing.
std::string RunScriptLine(Session& session, const std::vector<std::string>& words, const Files* files,
                          std::ostream* trace);
// BRIDGE.PORT as every command names a port: the bridge by its shape name
// (Bridge.B1, or B1 for one the tool drew) or its number in hexadecimal, the
// port by its slot 1 to 8. Gives the bridge's and the port's numbers in the
// page's calculated run; throws CliFailure when the page has no such port.
struct PortNumbers {
  int bridge = 0;
  int port = 0;
};
PortNumbers PortOfRun(Session& session, const std::string& text);
// The most simulated time a command may ask for: a day, the backstop's limit.
inline constexpr std::int32_t kMaxTimeMs = 86400 * 1000;
// A time the user typed for `option`, in seconds with up to three decimals
// ("10", "12.5"), as milliseconds; refused (usage) when it is no such time
// or lies beyond kMaxTimeMs.
std::int32_t TimeOption(const std::string& option, const std::string& text);
// What --time means on every command that shows a step of a calculated run:
// the step nearest that time (the later on a tie), as the page's "Play, -
// Show time" button shows it. A time past the run's end is refused with the
// run's range.
std::int32_t StepNearTimeOfRun(Session& session, const std::string& option, std::int32_t ms);
// Refuses a step outside the run's steps 1 to `count`, naming the range.
void CheckStepOfRun(const std::string& file, std::int32_t step, std::int32_t count);
// The script commands, for `rstpsim script --help`.
std::string ScriptHelp();

}  // namespace rstpsim
