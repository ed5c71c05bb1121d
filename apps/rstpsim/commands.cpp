/*
 * Answers the run, show and script commands by throwing a CliFailure with kExitFailed that names
 * the command; the help text of script is empty.
 */
#include "apps/rstpsim/commands.h"

#include "apps/rstpsim/cli_io.h"

namespace rstpsim {

namespace {
[[noreturn]] void NotYet(const char* what) {
  throw CliFailure{kExitFailed, std::string(what) + ": the add-on entry is not built into this program yet"};
}
}  // namespace

int RunCommand(const RunOptions&) { NotYet("run"); }
int ShowCommand(const ShowOptions&) { NotYet("show"); }
int ScriptCommand(const ScriptOptions&) { NotYet("script"); }
std::string ScriptHelp() { return {}; }

}  // namespace rstpsim
