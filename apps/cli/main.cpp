// rstpsim: make network drawings, check them, run the RSTP simulation on
// them and script what a user does on the page, from the command line.
// Exit status: 0 done, 1 the drawing or a command failed, 2 usage, 3 findings
// under run or script --strict.
#include "apps/cli/subcommands.h"

#include "files/atomic_file.h"

int main(int argc, char** argv) {
  files::CleanUpOnSignals();  // no half-written file outlives SIGINT or SIGTERM
  return rstpsim::Tool().Main(argc, argv);
}
