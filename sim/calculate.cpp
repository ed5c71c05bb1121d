#include "sim/calculate.h"

#include <cstdint>

#include "sim/scenario.h"
#include "sim/timer.h"
#include "sim/world.h"

int ChangeMask(bool listTxBpdus, bool listRxBpdus) {
  return SimWorld::kDiffRole | SimWorld::kDiffState | (listTxBpdus ? SimWorld::kDiffTx : 0) |
         (listRxBpdus ? SimWorld::kDiffRx : 0);
}

void AdvanceOneMs(SimWorld& world) {
  world.timerService->Tick();
  world.ClearBpduLogs();
  world.DeliverQueuedBpdus();
  world.timerService->FireDue();
}

void Calculate(SimScenario& scenario, const CalcInputs& in) {
  constexpr int kRoleStatePower = SimWorld::kDiffRole | SimWorld::kDiffState;
  const int mask = ChangeMask(in.listTxBpdus, in.listRxBpdus);
  auto hasChangeAt = [&](std::int32_t t) { return in.hasChangeAt && in.hasChangeAt(t); };
  // The backstop setting has no upper bound: its limits in milliseconds are
  // reckoned in 64 bits, so that a large value cannot wrap into an early stop.
  const std::int64_t backstopMs = std::int64_t{in.backstopSecs} * 1000;
  const std::int64_t stabilityMs = std::int64_t{in.stabilitySecs} * 1000;

  if (scenario.currentWorld != scenario.tail) scenario.TruncateAfterCurrent();
  // The head is the network as built and is never advanced; without a live
  // step after it there is nothing to calculate.
  if (scenario.tail == scenario.head) {
    scenario.drawingWorld = scenario.currentWorld;
    return;
  }
  SimWorld* lastRecorded = scenario.tail;
  SimWorld* stability = scenario.tail;

  for (;;) {
    SimWorld* w = scenario.tail;
    const bool first = w->step == 1;
    const bool changeDue = hasChangeAt(w->Time());
    const bool differs = w->Differs(*lastRecorded, mask);
    if (first || changeDue || differs) {
      if (differs && w->Differs(*stability, kRoleStatePower)) stability = w;
      if (in.mode == ToStep && w->step >= in.targetStep) break;
      lastRecorded = w;
      scenario.AppendStep();
      if (hasChangeAt(scenario.tail->Time()) && in.changeHook) in.changeHook(scenario);
    }
    AdvanceOneMs(*scenario.tail);
    const std::int64_t now = scenario.tail->Time();
    if (in.mode == ToTime) {
      if (now >= in.targetTimeMs) break;
      continue;
    }
    if (in.mode == ToStability) {
      if (now > backstopMs) break;
      if (now - stability->Time() > stabilityMs) {
        scenario.TruncateAfterTime(stability->Time() + 10);
        break;
      }
    }
    if (now > 2 * backstopMs) break;
  }
  scenario.drawingWorld = scenario.currentWorld;
}
