// The failure sweep as a user runs it: the built tool sweeps every single
// link of an 8x8 grid (112 cases) on every core, against one case's
// calculation run alone by `rstpsim script`. The goal: the sweep takes at
// most twice that calculation's time times the cases over the cores.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>


namespace {

std::string Tool() {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : (self.parent_path() / "rstpsim").string();
}

// The wall-clock seconds of the tool run with these arguments in `dir`,
// or -1 when it failed.
double WallSeconds(const std::vector<std::string>& args, const std::filesystem::path& dir) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(dir.c_str()) != 0) ::_exit(127);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> v) {
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
  return v[v.size() / 2];
}

void BM_SweepLinksOfGrid64(benchmark::State& state) {
  const std::string tool = Tool();
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("rstpsim_sweep_bench_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  if (tool.empty() || WallSeconds({tool, "new", "grid", "8x8", "-o", "grid.json"}, dir) < 0 ||
      WallSeconds({tool, "sweep", "grid.json", "--fail", "links", "--shard", "1/112", "-o", "first.jsonl"}, dir) < 0) {
    state.SkipWithError("the rstpsim tool did not make or sweep the grid");
    return;
  }
  // One case as a script: calculated to the failure, the link taken down
  // there, calculated on to stability; the failure's time and link from
  // the sweep's own first line.
  std::string first;
  std::getline(std::ifstream(dir / "first.jsonl"), first);
  auto field = [&](const std::string& key) {
    const std::size_t at = first.find("\"" + key + "\":") + key.size() + 3;
    return first.substr(at, first.find_first_of(",}", at) - at);
  };
  const int failMs = std::stoi(field("failMs"));
  std::string link = field("name");
  link = link.substr(1, link.size() - 2);
  std::ofstream(dir / "case.txt") << "calc time " << failMs / 1000 << "." << failMs % 1000 / 100 << failMs % 100 / 10
                                  << failMs % 10 << "\nrecord on\nlink " << link << " down\nrecord off\ncalc end\n";
  // The workers the sweep starts by default: one a core it may run on.
  cpu_set_t set;
  CPU_ZERO(&set);
  const int cores = ::sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
  constexpr int kCases = 112;
  std::vector<double> one, sweep;
  for (auto _ : state) {
    one.push_back(WallSeconds({tool, "script", "grid.json", "case.txt"}, dir));
    sweep.push_back(WallSeconds({tool, "sweep", "grid.json", "--fail", "links", "-o", "links.jsonl"}, dir));
  }
  std::filesystem::remove_all(dir);
  const double caseS = Median(one), sweepS = Median(sweep);
  const double ideal = caseS * kCases / cores;
  state.counters["cores"] = cores;
  state.counters["cases"] = kCases;
  state.counters["one_case_s"] = caseS;
  state.counters["sweep_s"] = sweepS;
  state.counters["ideal_s"] = ideal;  // one case's time times the cases over the cores
  state.counters["sweep_vs_ideal"] = ideal > 0 ? sweepS / ideal : 0;  // the goal: at most 2
}

BENCHMARK(BM_SweepLinksOfGrid64)->Unit(benchmark::kSecond)->Iterations(3);

// A 1023-bridge network (a tree nine deep, so that its information reaches
// every bridge) swept a link at a time: two of its cases on two workers,
// each within the default step memory (the run would stop and say so), and
// the largest process's peak resident size.
void BM_SweepLinksOf1023BridgeTree(benchmark::State& state) {
  const std::string tool = Tool();
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("rstpsim_sweep_tree_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  if (tool.empty() || WallSeconds({tool, "new", "tree", "9", "-o", "tree.json"}, dir) < 0) {
    state.SkipWithError("the rstpsim tool did not make the tree");
    return;
  }
  double seconds = 0;
  for (auto _ : state)
    seconds = WallSeconds({tool, "sweep", "tree.json", "--fail", "links", "--at", "30", "--shard", "1/511", "--jobs", "2",
                           "-o", "tree.jsonl"},
                          dir);
  std::filesystem::remove_all(dir);
  if (seconds < 0) {
    state.SkipWithError("the sweep failed (the step memory limit?)");
    return;
  }
  rusage children{};
  ::getrusage(RUSAGE_CHILDREN, &children);
  state.counters["sweep_s"] = seconds;
  state.counters["largest_process_mb"] = static_cast<double>(children.ru_maxrss) / 1024.0;
}

BENCHMARK(BM_SweepLinksOf1023BridgeTree)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
