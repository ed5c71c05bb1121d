// The sweep's pool: worker processes, each with its own add-on, host and
// page (the add-on serves one thread of a process at a time), handed one
// case at a time so that a slow case holds up no other.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "apps/sweep/sweep.h"

namespace rstpsim::sweep {

struct PoolHooks {
  // Runs one case in a worker and gives its line; throws CliFailure when
  // the case cannot run.
  std::function<std::string(const Case&)> run;
  // Asked often: true once the user wants to stop (Ctrl-C).
  std::function<bool()> stopAsked = [] { return false; };
  // Told after each case: how many are done of how many.
  std::function<void(std::size_t done, std::size_t total)> progress = [](std::size_t, std::size_t) {};
};

struct PoolResult {
  std::map<std::int32_t, std::string> lines;  // by case index: the finished cases
  bool stopped = false;                       // the user stopped it; the lines are those finished
};

// Runs `cases` on at most `jobs` worker processes. Throws CliFailure naming
// the case when one fails or its worker dies; no worker outlives the call.
PoolResult RunOnWorkers(const std::vector<Case>& cases, int jobs, const PoolHooks& hooks);

// The cores this process may run on.
int CoreCount();

}  // namespace rstpsim::sweep
