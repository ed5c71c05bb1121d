// The commands that drive the add-on: run, show and script. Each loads the
// add-on's library entry on the in-memory host, opens a window on the page
// and acts through the toolbar, command texts and host events, as the
// drawing host would.
#pragma once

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
};

struct ShowOptions {
  std::string file;
  std::string page;
  std::optional<int> step;
  std::optional<std::string> time;
  std::string probe;
  bool json = false;
};

struct ScriptOptions {
  std::string file;
  std::string script;
  std::string page;
  std::string results;
  std::string trace;
  bool strict = false;  // a finding in the last calculation exits with 3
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
// The script commands, for `rstpsim script --help`.
std::string ScriptHelp();

}  // namespace rstpsim
