// Cost of whole networks: cloning a world of bridges and ports, and
// calculating a ring or a grid to stability with and without the BPDU
// listing settings.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <ostream>
#include <streambuf>

#include "sim/archive.h"
#include "sim/calculate.h"
#include "sim/lan.h"
#include "sim/scenario.h"
#include "sim/world.h"
#include "stp/bridge.h"
#include "stp/port.h"

namespace {

// Takes the trace as a results file would, without the disk.
class DiscardBuf : public std::streambuf {
 protected:
  int_type overflow(int_type c) override {
    setp(buffer_, buffer_ + sizeof buffer_);
    return traits_type::not_eof(c);
  }

 private:
  char buffer_[4096];
};

class Builder {
 public:
  explicit Builder(SimWorld* world) : world_(world) {}

  void Bridges(int n) {
    bridges_.assign(n + 1, nullptr);
    for (int i = 1; i <= n; ++i) bridges_[i] = new StpBridge(world_, i, 4, 20000, 2000, 15000);
  }
  // A point-to-point link on a LAN of its own, using each bridge's next
  // free port.
  void Link(int a, int b) {
    auto* lan = new SimLan(world_, ++lans_);
    Plug(a, lan);
    Plug(b, lan);
  }
  void Ring(int n) {
    Bridges(n);
    for (int i = 1; i <= n; ++i) Link(i, i % n + 1);
  }
  void Grid(int n) {
    int cols = static_cast<int>(std::sqrt(n));
    while (n % cols != 0) --cols;
    const int rows = n / cols;
    Bridges(n);
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < cols; ++c) {
        const int id = r * cols + c + 1;
        if (c + 1 < cols) Link(id, id + 1);
        if (r + 1 < rows) Link(id, id + cols);
      }
  }

 private:
  void Plug(int bridge, SimLan* lan) {
    StpBridge* b = bridges_[bridge];
    std::uint8_t n = 1;
    while (b->portSlots[n]) ++n;
    auto* port = new StpPort(n, b, nullptr, false);
    b->portSlots[n] = port;
    AttachToLan(port, lan);
  }

  SimWorld* world_;
  std::vector<StpBridge*> bridges_;
  int lans_ = 0;
};

void Prepare(SimScenario& scenario) {
  SetPortsFromLans(scenario.head);
  scenario.head->StartBridges();
  scenario.AppendStep();
  scenario.GotoStep(1);
}

std::size_t ArchiveBytes(SimWorld* w) {
  SimScenario* scenario = w->scenario;
  SimWorld* next = w->next;
  w->scenario = nullptr;
  w->next = nullptr;
  Archive ar;
  ar.WriteRoot(w);
  w->scenario = scenario;
  w->next = next;
  return ar.Size();
}

double PeakRssMb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024.0;
}

struct CalcResult {
  double wallSeconds = 0;
  double simulatedSeconds = 0;
  double steps = 0;
  double peakMb = 0;  // growth of the peak resident size during the run
};

// Runs one calculation in a child process, so that its peak memory is its
// own and not that of the runs before it.
CalcResult CalculateInChild(int shape, int bridges, bool listing) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    CalcResult r;
    const double baseMb = PeakRssMb();
    DiscardBuf buf;
    std::ostream out(&buf);
    auto* scenario = new SimScenario("calc", &out);
    Builder builder(scenario->head);
    shape == 0 ? builder.Ring(bridges) : builder.Grid(bridges);
    Prepare(*scenario);
    CalcInputs in;
    in.mode = ToStability;
    in.listTxBpdus = in.listRxBpdus = listing;
    const auto start = std::chrono::steady_clock::now();
    Calculate(*scenario, in);
    r.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    r.simulatedSeconds = scenario->tail->Time() / 1000.0;
    r.steps = scenario->StepCount();
    r.peakMb = PeakRssMb() - baseMb;
    const ssize_t written = write(fds[1], &r, sizeof r);
    _exit(written == sizeof r ? 0 : 1);
  }
  close(fds[1]);
  CalcResult r;
  const ssize_t got = pid > 0 ? read(fds[0], &r, sizeof r) : 0;
  close(fds[0]);
  if (pid > 0) waitpid(pid, nullptr, 0);
  return got == sizeof r ? r : CalcResult{};
}

// A grid of bridges part way through converging, with BPDUs in flight.
void BM_CloneWorld(benchmark::State& state) {
  DiscardBuf buf;
  std::ostream out(&buf);
  SimScenario scenario("clone", &out);
  Builder(scenario.head).Grid(static_cast<int>(state.range(0)));
  Prepare(scenario);
  CalcInputs in;
  in.mode = ToTime;
  in.targetTimeMs = 5;
  Calculate(scenario, in);
  SimWorld* world = scenario.tail;
  for (auto _ : state) {
    SimWorld* copy = world->Clone();
    benchmark::DoNotOptimize(copy);
    delete copy;
  }
  state.counters["bytes_per_world"] = static_cast<double>(ArchiveBytes(world));
  state.counters["bridges"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_CloneWorld)->Arg(8)->Arg(64)->Arg(512)->Unit(benchmark::kMicrosecond);

void BM_CalculateToStability(benchmark::State& state) {
  CalcResult r;
  for (auto _ : state) {
    r = CalculateInChild(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), state.range(2) != 0);
    state.SetIterationTime(r.wallSeconds);
  }
  state.counters["sim_s_per_wall_s"] = r.wallSeconds > 0 ? r.simulatedSeconds / r.wallSeconds : 0;
  state.counters["sim_s"] = r.simulatedSeconds;
  state.counters["steps"] = r.steps;
  state.counters["peak_MB"] = r.peakMb;
}
// grid:0 is a ring, grid:1 a grid. Rings of 64 and more and the grid of 256
// reach further than Max Age allows (message age grows a second per hop),
// so they never settle and stop at the backstop.
BENCHMARK(BM_CalculateToStability)
    ->ArgNames({"grid", "bridges", "listing"})
    ->ArgsProduct({{0, 1}, {8, 64, 256}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

}  // namespace
