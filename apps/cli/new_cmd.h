// `rstpsim new`: a drawing of a network, laid out and ready to run, from a
// kind of network and its size or from a topology text.
#pragma once

#include <CLI/CLI.hpp>

#include <cstdint>
#include <string>

namespace rstpsim {

class NewCommand {
 public:
  // The arguments and options of `new`, on its subcommand.
  void Add(CLI::App& command);
  // Writes the parsed drawing; the exit status.
  int Run();

 private:
  std::string kind_, size_, from_, format_, output_, name_;
  std::string maxAge_, helloTime_;  // empty: the topology's or the page's default
  int fanout_ = 2;
  std::uint32_t seed_ = 1;
  int links_ = -1;
  int hubs_ = -1;
};

}  // namespace rstpsim
