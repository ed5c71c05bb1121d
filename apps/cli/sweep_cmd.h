// `rstpsim sweep`: a family of failures of a page, each case one run of the
// page through the add-on's library entry on a worker process of its own,
// one JSON line a case; `rstpsim sweep merge` joins shards' lines.
#pragma once

#include <CLI/CLI.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace rstpsim {

class SweepCommand {
 public:
  // The arguments and options of `sweep` and `sweep merge`.
  void Add(CLI::App& command);
  // The exit status.
  int Run(std::int64_t stepMemoryBytes);

 private:
  int Sweep(std::int64_t stepMemoryBytes);
  int MergeShards();

  CLI::App* merge_ = nullptr;
  std::string file_, page_, family_, output_, html_, shard_, seeds_, slurmDir_, protocol_;
  std::optional<std::string> at_, upAfter_;
  std::optional<int> sample_;
  std::optional<std::uint32_t> sampleSeed_;
  int jobs_ = 0;
  int slurm_ = 0;
  bool submit_ = false;
  bool progress_ = false;
  std::vector<std::string> shards_;
  std::string mergeOutput_;
};

}  // namespace rstpsim
