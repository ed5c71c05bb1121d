// Cloning cost of the kernel alone: a world whose timer ring is long, and
// a world of 512 bridges copied, read back from its archive and deleted,
// each against a memcpy of as many bytes as its archive.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <vector>

#include "sim/archive.h"
#include "sim/calculate.h"
#include "sim/scenario.h"
#include "sim/timer.h"
#include "sim/world.h"
#include "stp/network_builder.h"

namespace {

void DeleteLooseTimers(SimWorld* world) {
  SysTimer* sentinel = world->timerService->timers;
  world->destroying = true;
  for (SysTimer* t : MembersOf(sentinel)) delete t;
  sentinel->next = sentinel;
}

void BM_CloneTimerRing(benchmark::State& state) {
  SimWorld world(nullptr);
  for (int i = 0; i < state.range(0); ++i) (new SysTimer(world.timerService, NoOpCallback, nullptr))->Start(i);
  Archive sizing;
  sizing.WriteRoot(&world);
  for (auto _ : state) {
    SimWorld* copy = world.Clone();
    benchmark::DoNotOptimize(copy);
    state.PauseTiming();
    DeleteLooseTimers(copy);
    delete copy;
    state.ResumeTiming();
  }
  state.counters["bytes"] = static_cast<double>(sizing.Size());
  state.counters["timers/s"] =
      benchmark::Counter(static_cast<double>(state.range(0)), benchmark::Counter::kIsIterationInvariantRate);
  DeleteLooseTimers(&world);
}
BENCHMARK(BM_CloneTimerRing)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

double ThreadSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double Median(std::vector<double> seconds) {
  std::nth_element(seconds.begin(), seconds.begin() + static_cast<std::ptrdiff_t>(seconds.size() / 2), seconds.end());
  return seconds[seconds.size() / 2];
}

// A 16 x 32 grid of bridges a few milliseconds into its run. Each part of
// a clone and of a step's rebuild is timed apart, by this thread's
// processor time, and given as a multiple of the memcpy.
void BM_WorldCopyParts(benchmark::State& state) {
  SimScenario scenario("parts");
  NetworkBuilder net(scenario);
  constexpr int kCols = 16, kRows = 32;
  for (int b = 1; b <= kCols * kRows; ++b) net.AddBridge(b);
  std::vector<int> used(kCols * kRows + 1, 0);
  auto link = [&](int a, int b) { net.Join({a, ++used[a]}, {b, ++used[b]}); };
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kCols; ++c) {
      const int id = r * kCols + c + 1;
      if (c + 1 < kCols) link(id, id + 1);
      if (r + 1 < kRows) link(id, id + kCols);
    }
  net.Start();
  CalcInputs in;
  in.mode = ToTime;
  in.targetTimeMs = 5;
  Calculate(scenario, in);
  SimWorld* world = scenario.tail;
  const std::vector<std::uint8_t> bytes = world->ArchiveBytes();
  std::vector<std::uint8_t> target(bytes.size());
  std::vector<double> clone, cloneDelete, read, readDelete, copy;
  for (auto _ : state) {
    double start = ThreadSeconds();
    SimWorld* c = world->Clone();
    clone.push_back(ThreadSeconds() - start);
    start = ThreadSeconds();
    delete c;
    cloneDelete.push_back(ThreadSeconds() - start);
    start = ThreadSeconds();
    SimWorld* r = SimWorld::FromArchive(bytes);
    read.push_back(ThreadSeconds() - start);
    start = ThreadSeconds();
    delete r;
    readDelete.push_back(ThreadSeconds() - start);
    start = ThreadSeconds();
    std::memcpy(target.data(), bytes.data(), bytes.size());
    benchmark::ClobberMemory();
    copy.push_back(ThreadSeconds() - start);
  }
  const double memcpy = Median(copy);
  if (memcpy <= 0) return;
  state.counters["bytes_per_world"] = static_cast<double>(bytes.size());
  state.counters["clone_vs_memcpy"] = Median(clone) / memcpy;
  state.counters["clone_delete_vs_memcpy"] = Median(cloneDelete) / memcpy;
  state.counters["from_archive_vs_memcpy"] = Median(read) / memcpy;
  state.counters["from_archive_delete_vs_memcpy"] = Median(readDelete) / memcpy;
  state.counters["memcpy_us"] = memcpy * 1e6;
}
BENCHMARK(BM_WorldCopyParts)->Unit(benchmark::kMicrosecond);

}  // namespace
