// `rstpsim edit FILE`: the drawing in a web page served on this machine,
// with the add-on driving it as in the drawing host.
#pragma once

#include <CLI/CLI.hpp>

#include <string>

namespace rstpsim {

class EditCommand {
 public:
  // The options of `edit`, on its subcommand.
  void Add(CLI::App& command);
  // Serves the editor until Ctrl-C; the exit status.
  int Run();

 private:
  std::string file_;
  int port_ = 0;
  bool noBrowser_ = false;
};

}  // namespace rstpsim
