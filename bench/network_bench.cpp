// Cost of whole networks: cloning a world of bridges and ports, and
// calculating rings, grids, a mesh and a tree of rings to stability with
// and without the BPDU listing settings, by the per-millisecond reference
// loop and by the event-driven one.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

#include "sim/calculate.h"
#include "sim/scenario.h"
#include "sim/timer.h"
#include "sim/world.h"
#include "stp/bridge.h"
#include "stp/network_builder.h"
#include "stp/bpdu_listener.h"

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

enum Shape : int { kRing = 0, kGrid = 1, kMesh = 2, kTreeOfRings = 3 };

// Rings and grids of bridges with the page's default times, started.
class Builder {
 public:
  explicit Builder(SimScenario& scenario) : net_(scenario) {}

  void Bridges(int n) {
    for (int i = 1; i <= n; ++i) net_.AddBridge(i);
  }
  // A point-to-point link on a LAN of its own, using each bridge's next
  // free port.
  void Link(int a, int b) { net_.Join({a, FreePort(a)}, {b, FreePort(b)}); }
  void Ring(int n) {
    Bridges(n);
    for (int i = 1; i <= n; ++i) Link(i, i % n + 1);
    net_.Start();
  }
  // A cube of side n, each bridge linked to its neighbours on three axes.
  void Mesh(int n) {
    Bridges(n * n * n);
    auto id = [n](int x, int y, int z) { return (x * n + y) * n + z + 1; };
    for (int x = 0; x < n; ++x)
      for (int y = 0; y < n; ++y)
        for (int z = 0; z < n; ++z) {
          if (x + 1 < n) Link(id(x, y, z), id(x + 1, y, z));
          if (y + 1 < n) Link(id(x, y, z), id(x, y + 1, z));
          if (z + 1 < n) Link(id(x, y, z), id(x, y, z + 1));
        }
    net_.Start();
  }
  // Rings of ten bridges; ring r above 0 hangs off bridge r, which lies in
  // an earlier ring.
  void TreeOfRings(int n) {
    Bridges(n);
    const int rings = n / 10;
    for (int r = 0; r < rings; ++r) {
      for (int i = 1; i <= 10; ++i) Link(r * 10 + i, r * 10 + i % 10 + 1);
      if (r > 0) Link(r, r * 10 + 1);
    }
    net_.Start();
  }
  // A network of one of the shapes, of about n bridges.
  void OfShape(int shape, int n) {
    switch (shape) {
      case kRing: Ring(n); break;
      case kGrid: Grid(n); break;
      case kMesh: Mesh(static_cast<int>(std::lround(std::cbrt(n)))); break;
      default: TreeOfRings(n); break;
    }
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
    net_.Start();
  }

 private:
  int FreePort(int bridge) const {
    int n = 1;
    while (net_.FindPort({bridge, n})) ++n;
    return n;
  }

  NetworkBuilder net_;
};

// A field of /proc/self/status in MB ("VmRSS", "VmHWM").
double StatusMb(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::size_t n = std::strlen(field);
  while (std::getline(status, line))
    if (line.compare(0, n, field) == 0 && line.size() > n && line[n] == ':') return std::stod(line.substr(n + 1)) / 1024;
  return 0;
}

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// A forked child inherits its parent's peak resident size; resetting it
// makes the peak the child's own.
void ResetPeakRss() { std::ofstream("/proc/self/clear_refs") << "5"; }

struct ChildRun {
  bool settled = false;
  double wallSeconds = 0;
  double cpuSeconds = 0;  // the child's own processor time in the calculation
  double simulatedSeconds = 0;
  double steps = 0;
  double peakMb = 0;  // growth of the peak resident size during the run
  double bytesPerStep = 0;  // archived bytes of the last step
  double heldBytes = 0;     // what the recorded steps hold
  bool memoryFull = false;  // stopped by the default step memory limit
};

// Runs one calculation in a child process, so that its peak memory is its
// own and not that of the runs before it.
ChildRun CalculateInChild(int shape, int bridges, bool listing, CalcLoop loop) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    ChildRun r;
    ResetPeakRss();
    const double baseMb = StatusMb("VmRSS");
    DiscardBuf buf;
    std::ostream out(&buf);
    auto* scenario = new SimScenario("calc");
    ScopedBpduTrace tracing(*scenario, out);
    Builder builder(*scenario);
    builder.OfShape(shape, bridges);
    CalcInputs in;
    in.loop = loop;
    in.mode = ToStability;
    in.listTxBpdus = in.listRxBpdus = listing;
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = CpuSeconds();
    const ::CalcResult run = Calculate(*scenario, in);
    r.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    r.cpuSeconds = CpuSeconds() - cpuStart;
    // The time calculated, not that of the last kept step.
    r.simulatedSeconds = run.computedMs / 1000.0;
    r.steps = run.steps;
    r.settled = run.outcome == CalcOutcome::Settled;
    r.memoryFull = run.outcome == CalcOutcome::StepMemoryFull;
    r.peakMb = StatusMb("VmHWM") - baseMb;
    r.bytesPerStep = static_cast<double>(scenario->tail->ArchiveBytes().size());
    r.heldBytes = static_cast<double>(scenario->StepBytesHeld());
    const ssize_t written = write(fds[1], &r, sizeof r);
    _exit(written == sizeof r ? 0 : 1);
  }
  close(fds[1]);
  ChildRun r;
  const ssize_t got = pid > 0 ? read(fds[0], &r, sizeof r) : 0;
  close(fds[0]);
  if (pid > 0) waitpid(pid, nullptr, 0);
  return got == sizeof r ? r : ChildRun{};
}

// A grid of bridges part way through converging, with BPDUs in flight.
void BM_CloneWorld(benchmark::State& state) {
  DiscardBuf buf;
  std::ostream out(&buf);
  SimScenario scenario("clone");
  ScopedBpduTrace tracing(scenario, out);
  Builder(scenario).Grid(static_cast<int>(state.range(0)));
  CalcInputs in;
  in.mode = ToTime;
  in.targetTimeMs = 5;
  Calculate(scenario, in);
  SimWorld* world = scenario.tail;
  // Medians of this thread's processor time on both sides, so that neither
  // the waits nor the spikes of a loaded machine weigh on the figure.
  auto median = [](std::vector<double>& seconds) {
    std::nth_element(seconds.begin(), seconds.begin() + static_cast<std::ptrdiff_t>(seconds.size() / 2), seconds.end());
    return seconds[seconds.size() / 2];
  };
  std::vector<double> cloneSeconds;
  for (auto _ : state) {
    const double start = ThreadSeconds();
    SimWorld* copy = world->Clone();
    benchmark::DoNotOptimize(copy);
    delete copy;
    cloneSeconds.push_back(ThreadSeconds() - start);
  }
  // The yardstick: a plain copy of as many bytes as the world's archive.
  const std::vector<std::uint8_t> bytes = world->ArchiveBytes();
  std::vector<std::uint8_t> target(bytes.size());
  std::vector<double> memcpySeconds;
  for (int i = 0; i < 200; ++i) {
    const double start = ThreadSeconds();
    std::memcpy(target.data(), bytes.data(), bytes.size());
    benchmark::ClobberMemory();
    memcpySeconds.push_back(ThreadSeconds() - start);
  }
  const double memcpyMedian = median(memcpySeconds);
  state.counters["bytes_per_world"] = static_cast<double>(bytes.size());
  state.counters["clone_vs_memcpy"] = memcpyMedian > 0 ? median(cloneSeconds) / memcpyMedian : 0;
  state.counters["bridges"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_CloneWorld)->Arg(8)->Arg(64)->Arg(512)->Unit(benchmark::kMicrosecond);

// Showing recorded steps of a 256-bridge ring run to its backstop: each
// GotoStep rebuilds a packed step from the key before it; a walk rebuilds
// every step from the one before.
class RecordedRing {
 public:
  RecordedRing() : out_(&buf_), scenario_("steps") {
    ScopedBpduTrace tracing(scenario_, out_);
    Builder(scenario_).Ring(256);
    Calculate(scenario_, CalcInputs{});
  }
  SimScenario& scenario() { return scenario_; }

 private:
  DiscardBuf buf_;
  std::ostream out_;
  SimScenario scenario_;
};

RecordedRing& Recorded() {
  static RecordedRing ring;
  return ring;
}

void BM_ShowStep(benchmark::State& state) {
  SimScenario& scenario = Recorded().scenario();
  const std::int32_t steps = scenario.StepCount();
  std::int32_t n = 1;
  for (auto _ : state) {
    // Steps just before a key cost the most edits to rebuild.
    n = (n + 97) % (steps - 1) + 1;
    benchmark::DoNotOptimize(scenario.GotoStep(n));
  }
  state.counters["steps"] = steps;
  state.counters["held_MB"] = static_cast<double>(scenario.StepBytesHeld()) / (1 << 20);
}
BENCHMARK(BM_ShowStep)->Unit(benchmark::kMillisecond);

void BM_WalkSteps(benchmark::State& state) {
  SimScenario& scenario = Recorded().scenario();
  std::int64_t walked = 0;
  for (auto _ : state)
    for (SimWorld* w : scenario.Steps()) {
      benchmark::DoNotOptimize(w->step);
      ++walked;
    }
  state.SetItemsProcessed(walked);
  state.counters["steps"] = scenario.StepCount();
}
BENCHMARK(BM_WalkSteps)->Unit(benchmark::kMillisecond);

void BM_CalculateToStability(benchmark::State& state) {
  ChildRun r;
  for (auto _ : state) {
    r = CalculateInChild(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), state.range(2) != 0,
                         static_cast<CalcLoop>(state.range(3)));
    state.SetIterationTime(r.wallSeconds);
  }
  state.counters["sim_s_per_wall_s"] = r.wallSeconds > 0 ? r.simulatedSeconds / r.wallSeconds : 0;
  // On a shared machine the processor time is the steadier figure.
  state.counters["sim_s_per_cpu_s"] = r.cpuSeconds > 0 ? r.simulatedSeconds / r.cpuSeconds : 0;
  state.counters["sim_s"] = r.simulatedSeconds;
  state.counters["steps"] = r.steps;
  state.counters["peak_MB"] = r.peakMb;
  state.counters["MB_per_step"] = r.steps > 0 ? r.peakMb / r.steps : 0;
  state.counters["step_bytes"] = r.bytesPerStep;
  // The recorded steps (all but the live one) as they are kept.
  state.counters["held_bytes_per_step"] = r.steps > 1 ? r.heldBytes / (r.steps - 1) : 0;
  state.counters["settled"] = r.settled ? 1 : 0;
  state.counters["memory_full"] = r.memoryFull ? 1 : 0;
  state.counters["held_MB"] = r.heldBytes / (1 << 20);
}
// shape 0 is a ring, 1 a grid, 2 a cube mesh, 3 a tree of rings of ten;
// loop 0 is the event-driven loop, 1 the per-millisecond reference. Rings of
// 64 and more, the grid of 256 and the mesh reach further than Max Age
// allows (message age grows a second per hop), so they never settle and
// stop at the backstop.
BENCHMARK(BM_CalculateToStability)
    ->ArgNames({"shape", "bridges", "listing", "loop"})
    ->ArgsProduct({{0, 1}, {8, 64, 256}, {0, 1}, {0, 1}})
    ->Args({2, 1000, 0, 0})
    ->Args({2, 1000, 0, 1})
    ->Args({3, 1000, 0, 0})
    ->Args({3, 1000, 0, 1})
    // 4 096 bridges, event-driven only: a 64x64 grid, a ring, a 16x16x16
    // cube mesh and a tree of rings, each within the default step memory.
    ->Args({1, 4096, 0, 0})
    ->Args({0, 4096, 0, 0})
    ->Args({2, 4096, 0, 0})
    ->Args({3, 4096, 0, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

// The protocol's own work, without recording a step: the event-driven
// loop's milliseconds run on the live world of a network just started, for
// as long as BM_CalculateToStability would calculate it at most. Every BPDU
// goes to a trace, as in a results file.
void BM_ProtocolAlone(benchmark::State& state) {
  const int shape = static_cast<int>(state.range(0)), bridges = static_cast<int>(state.range(1));
  constexpr std::int32_t kRunMs = 50'000;
  double cpuSeconds = 0, simulatedSeconds = 0;
  for (auto _ : state) {
    DiscardBuf buf;
    std::ostream out(&buf);
    SimScenario scenario("protocol");
    ScopedBpduTrace tracing(scenario, out);
    Builder builder(scenario);
    builder.OfShape(shape, bridges);
    CalcInputs in;
    in.mode = ToTime;
    in.targetTimeMs = 1;
    Calculate(scenario, in);
    SimWorld& w = *scenario.tail;
    SysTmrSrv& timers = *w.timerService;
    w.DropBpduList();
    const double start = ThreadSeconds();
    const std::int32_t from = w.Time();
    while (w.Time() - from < kRunMs) {
      if (w.NoListedBpdus() && timers.NextExpiry() != w.Time() + 1) {
        timers.Tick();
        w.OweTxQueueSwitch();
      } else {
        timers.Tick();
        w.DeliverListedBpdus();
        timers.FireDueQueued();
      }
    }
    cpuSeconds += ThreadSeconds() - start;
    simulatedSeconds += kRunMs / 1000.0;
    w.SettleTxQueues();
    timers.FireLate(w.Time());
  }
  state.counters["sim_s_per_cpu_s"] = cpuSeconds > 0 ? simulatedSeconds / cpuSeconds : 0;
}
BENCHMARK(BM_ProtocolAlone)
    ->ArgNames({"shape", "bridges"})
    ->Args({1, 64})
    ->Args({0, 256})
    ->Args({3, 1000})
    ->Args({2, 1000})
    ->Unit(benchmark::kMillisecond);

// The front ends as a user meets them: the built tool, run on a drawing of
// a ring to its backstop in a child process, its processor time taken from the child's own
// account. `rstpsim run` (calculate, analyse, print the last step) against
// the calculation alone (a script that only recalculates), and showing
// steps one after another against the same.
std::string ToolPath() {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : (self.parent_path() / "rstpsim").string();
}

// The processor time of the tool run with these arguments, or -1.
double ToolSeconds(const std::vector<std::string>& args) {
  const pid_t pid = fork();
  if (pid == 0) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) > 1) return -1;
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double Median(std::vector<double> v) {
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
  return v[v.size() / 2];
}

// A folder of the benchmark's own holding the tool's drawing of a ring and
// a script that only recalculates it (calc.txt); `made` false when the tool
// did not make them.
struct RingFolder {
  std::string tool = ToolPath();
  std::filesystem::path dir;
  std::string drawing, calc;
  bool made = false;
  explicit RingFolder(int bridges)
      : dir(std::filesystem::temp_directory_path() / ("rstpsim_bench_" + std::to_string(getpid()))),
        drawing((dir / "ring.json").string()), calc((dir / "calc.txt").string()) {
    std::filesystem::create_directories(dir);
    made = !tool.empty() && ToolSeconds({tool, "new", "ring", std::to_string(bridges), "-o", drawing}) >= 0;
    std::ofstream(calc) << "recalc end\n";
  }
  ~RingFolder() { std::filesystem::remove_all(dir); }
  double Calculation() const { return ToolSeconds({tool, "script", drawing, calc, "--results", dir.string()}); }
};

void BM_ToolOnRing(benchmark::State& state) {
  const int bridges = static_cast<int>(state.range(0));
  const RingFolder ring(bridges);
  const std::string& tool = ring.tool;
  const std::string& drawing = ring.drawing;
  const std::filesystem::path& dir = ring.dir;
  if (!ring.made) {
    state.SkipWithError("the rstpsim tool did not make the drawing");
    return;
  }
  constexpr int kShown = 40;
  const std::string plays = (dir / "plays.txt").string();
  {
    std::ofstream out(plays);
    out << "recalc end\n";
    // Steps far apart, each rebuilt from its key.
    for (int i = 0; i < kShown; ++i) out << "play step " << 1 + (i * 37) % 500 << "\n";
  }
  std::vector<double> run, calculation, played;
  for (auto _ : state) {
    run.push_back(ToolSeconds({tool, "run", drawing, "--results", dir.string()}));
    calculation.push_back(ring.Calculation());
    played.push_back(ToolSeconds({tool, "script", drawing, plays, "--results", dir.string()}));
  }
  const double calcMedian = Median(calculation);
  state.counters["run_cpu_s"] = Median(run);
  state.counters["calculation_cpu_s"] = calcMedian;
  state.counters["run_vs_calculation"] = calcMedian > 0 ? Median(run) / calcMedian : 0;
  state.counters["show_step_ms"] = (Median(played) - calcMedian) / kShown * 1000;
  state.counters["bridges"] = bridges;
}
// The tool draws rings of up to 200 bridges.
BENCHMARK(BM_ToolOnRing)->Arg(200)->Iterations(3)->Unit(benchmark::kMillisecond);

// The front ends that walk the recorded steps, on the same ring, each
// against the calculation alone (processor times of the child, medians):
// `rstpsim compare` (the page under both revisions, and the draft once more
// as far as the step that differs), `picture` of the last step, `report`.
void BM_ToolWalksOnRing(benchmark::State& state) {
  const RingFolder ring(static_cast<int>(state.range(0)));
  if (!ring.made) {
    state.SkipWithError("the rstpsim tool did not make the drawing");
    return;
  }
  const std::string out = ring.dir.string();
  const std::vector<std::pair<const char*, std::vector<std::string>>> commands = {
      {"compare", {ring.tool, "compare", ring.drawing}},
      {"picture", {ring.tool, "picture", ring.drawing, "-o", (ring.dir / "ring.svg").string()}},
      {"report", {ring.tool, "report", ring.drawing, "-o", (ring.dir / "report").string()}},
  };
  std::vector<double> calculation;
  std::vector<std::vector<double>> seconds(commands.size());
  for (auto _ : state) {
    calculation.push_back(ring.Calculation());
    for (std::size_t i = 0; i < commands.size(); ++i) seconds[i].push_back(ToolSeconds(commands[i].second));
  }
  const double calcMedian = Median(calculation);
  state.counters["calculation_cpu_s"] = calcMedian;
  for (std::size_t i = 0; i < commands.size(); ++i) {
    const double median = Median(seconds[i]);
    state.counters[std::string(commands[i].first) + "_cpu_s"] = median;
    state.counters[std::string(commands[i].first) + "_vs_calculation"] = calcMedian > 0 ? median / calcMedian : 0;
  }
  state.counters["bridges"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_ToolWalksOnRing)->Arg(200)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
