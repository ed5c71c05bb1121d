// The tool's subcommands, one row each: the word, its one-line help, an
// example a user might type, and the functions that add its options and run
// it. The tool's CLI11 app is built from these rows alone, so --help, the
// usage message, bash completion and the man pages all follow them.
#pragma once

#include <CLI/CLI.hpp>

#include <memory>
#include <span>
#include <vector>

namespace rstpsim {

// Every subcommand's options, as the command line sets them.
struct ToolOptions;

struct Subcommand {
  const char* name;
  const char* help;     // the line --help lists
  const char* example;  // a whole command line, run from the project's folder
  void (*add)(CLI::App& command, ToolOptions& options);
  int (*run)(ToolOptions& options);  // the exit status
  bool listed = true;  // unlisted: left out of --help and the usage message
};

std::span<const Subcommand> Subcommands();

// The tool's command line: its global options and every subcommand.
class Tool {
 public:
  Tool();
  ~Tool();
  Tool(const Tool&) = delete;
  Tool& operator=(const Tool&) = delete;

  CLI::App& app() { return app_; }
  // Parses the command line and runs the subcommand it names; the exit status.
  int Main(int argc, char** argv);

 private:
  CLI::App app_;
  std::unique_ptr<ToolOptions> options_;
  std::vector<CLI::App*> commands_;  // one for each row of Subcommands()
};

}  // namespace rstpsim
