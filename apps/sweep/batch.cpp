/*
 * Builds the text of a Slurm job array script for a sweep. SlurmScript puts the folder bare into
 * the #SBATCH lines, so it must have passed SlurmDirRefusal first; ShellWord quotes what the shell
 * reads.
 */
#include "apps/sweep/batch.h"

namespace rstpsim::sweep {

std::string ShellWord(const std::string& text) {
  std::string word = "'";
  // A single quote cannot stand inside single quotes, so it closes them, adds an escaped one and
  // reopens: it's becomes 'it'\''s'.
  for (char c : text) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return word + "'";
}

std::string SlurmDirRefusal(const std::filesystem::path& dir) {
  for (char c : dir.string()) {
    // Without the cast, a UTF-8 byte such as 0xC3 could be negative and be refused as a control
    // character.
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u == 0x7f || c == '%' || c == '"' || c == '\'' || c == '\\')
      return "--slurm-dir: '" + dir.string() +
             "' holds a blank, a quote, a backslash, % or a control character, which Slurm's #SBATCH lines cannot carry; "
             "pick a folder without them";
  }
  return {};
}

std::string SlurmScript(const BatchJob& job) {
  const std::string n = std::to_string(job.tasks);
  const std::string dir = job.dir.string();
  std::string command = ShellWord(job.program.string());
  for (const std::string& a : job.before) command += " " + ShellWord(a);
  command += " sweep";
  for (const std::string& a : job.sweep) command += " " + ShellWord(a);
  std::string s;
  s += "#!/bin/sh\n";
  s += "# A failure sweep as a Slurm job array: task K of " + n + " runs shard K/" + n + " of the sweep\n";
  s += "# and writes " + dir + "/shard-K.jsonl. Submit it with sbatch; when every task has\n";
  s += "# finished, join the shards into the whole sweep's output:\n";
  s += "#   rstpsim sweep merge " + dir + "/shard-*.jsonl -o OUT.jsonl\n";
  s += "#SBATCH --job-name=rstpsim-sweep\n";
  s += "#SBATCH --array=1-" + n + "\n";
  s += "#SBATCH --ntasks=1\n";
  s += "#SBATCH --output=" + dir + "/slurm-%A_%a.out\n";
  s += "set -eu\n";
  s += "k=\"$SLURM_ARRAY_TASK_ID\"\n";
  // $k stands outside the single quotes so that the shell expands it: task 3 of 8 runs --shard
  // "3/8".
  s += "exec " + command + " --jobs \"${SLURM_CPUS_PER_TASK:-1}\" --shard \"$k/" + n + "\" -o " + ShellWord(dir) +
       "/shard-\"$k\".jsonl\n";
  return s;
}

}  // namespace rstpsim::sweep
