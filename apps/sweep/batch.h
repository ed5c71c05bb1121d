// A sweep handed to a batch scheduler: the Slurm script of a job array
// whose every task runs one shard of the same sweep.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace rstpsim::sweep {

// `text` as one word of a POSIX shell, quoted so that none of its
// characters means anything to the shell.
std::string ShellWord(const std::string& text);

struct BatchJob {
  std::filesystem::path program;       // absolute
  std::vector<std::string> before;     // the tool's global options
  std::vector<std::string> sweep;      // the sweep's arguments: its file (absolute) and options, no --shard or -o
  int tasks = 1;
  std::filesystem::path dir;           // absolute: the script, the shards and the tasks' logs
};

// Empty when `dir` can name the tasks' files in the script's #SBATCH lines,
// which Slurm reads without a shell; else why not.
std::string SlurmDirRefusal(const std::filesystem::path& dir);

// DIR/sweep.sbatch: task K of the array (SLURM_ARRAY_TASK_ID, 1 to N) runs
// shard K/N into DIR/shard-K.jsonl.
std::string SlurmScript(const BatchJob& job);

}  // namespace rstpsim::sweep
