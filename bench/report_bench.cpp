// The run report against the calculation it reports: a settled grid of 64
// bridges, a ring of 256 and a tree of 1000, each opened, calculated and
// analysed for its findings (as `rstpsim run` does) or, in the second
// benchmark, opened, calculated and reported (as `rstpsim report` does,
// whose report holds the findings). The report's goal: at most twice the
// run's time, and at most 2 MB for the grid and 5 MB for the ring ("bytes").
#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>

#include <unistd.h>

#include "stp/path_cost.h"
#include "tests/drawing_run.h"
#include "tests/report/large_networks.h"

namespace {

// The drawing of each network, written once.
std::filesystem::path Drawing(int which) {
  static std::map<int, std::filesystem::path> made;
  if (made.count(which)) return made[which];
  const auto path = std::filesystem::temp_directory_path() /
                    ("rstpsim_report_bench_" + std::to_string(::getpid()) + "_" + std::to_string(which) + ".json");
  const rstpsim::Topology t = which == 0 ? largenet::Grid(8, 8) : which == 1 ? largenet::Ring(256) : largenet::Tree(1000, 7);
  if (!largenet::Write(t, path).empty()) return {};
  return made[which] = path;
}

const char* Name(int which) { return which == 0 ? "grid-8x8" : which == 1 ? "ring-256" : "tree-1000"; }

void Run(benchmark::State& state, bool report) {
  const int which = static_cast<int>(state.range(0));
  const auto path = Drawing(which);
  if (path.empty()) {
    state.SkipWithError("cannot write the drawing");
    return;
  }
  std::size_t bytes = 0;
  for (auto _ : state) {
    fixture::DrawingRun run;
    std::ostringstream trace;
    std::string error;
    if (!run.Open(path, trace, error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    const report::RunFigures figures = run.Calculate();
    if (report) bytes = run.Report(figures, Name(which)).size();
    else benchmark::DoNotOptimize(report::AnalyseRun(PageView(run.controller()), true).findings.size());
    SetDefaultPathCost(kInitialDefaultPathCost);
  }
  state.SetLabel(Name(which));
  if (report) state.counters["bytes"] = static_cast<double>(bytes);
}

void BM_RunOnly(benchmark::State& state) { Run(state, false); }
void BM_RunAndReport(benchmark::State& state) { Run(state, true); }

BENCHMARK(BM_RunOnly)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_RunAndReport)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
