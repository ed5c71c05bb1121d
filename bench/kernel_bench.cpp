// Cloning cost of the kernel alone: a world whose timer ring is long.
#include <benchmark/benchmark.h>

#include "sim/archive.h"
#include "sim/timer.h"
#include "sim/world.h"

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

}  // namespace
