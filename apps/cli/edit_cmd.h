// `rstpsim edit FILE`: the drawing in a web page served on this machine,
// with the add-on driving it as in the drawing host.
#pragma once

#include <CLI/CLI.hpp>

#include <string>

namespace rstpsim {

class EditCommand {
 public:
  explicit EditCommand(CLI::App& app);
  // Serves the editor when the command line named it; true then.
  bool Run(int& status);

 private:
  CLI::App* command_ = nullptr;
  std::string file_;
  int port_ = 0;
  bool noBrowser_ = false;
};

}  // namespace rstpsim
