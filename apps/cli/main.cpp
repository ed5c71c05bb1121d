// rstpsim: make network drawings, check them, run the RSTP simulation on
// them and script what a user does on the page, from the command line.
// Exit status: 0 done, 1 the drawing or a command failed, 2 usage, 3 findings
// under run or script --strict.
#include "apps/cli/subcommands.h"

int main(int argc, char** argv) { return rstpsim::Tool().Main(argc, argv); }
