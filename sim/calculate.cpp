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

const char* CalcOutcomeName(CalcOutcome outcome) {
  switch (outcome) {
    case CalcOutcome::Settled:
      return "settled";
    case CalcOutcome::AtTarget:
      return "reached the target";
    case CalcOutcome::AtBackstop:
      return "stopped at the backstop";
    case CalcOutcome::Cancelled:
      return "cancelled";
    case CalcOutcome::StepMemoryFull:
      return "stopped: the recorded steps reached their memory limit";
    case CalcOutcome::NothingToRun:
      return "nothing to run";
  }
  return "?";
}

namespace {

// The loop proper: how it stopped and at what time.
CalcResult Run(SimScenario& scenario, const CalcInputs& in) {
  constexpr int kRoleStatePower = SimWorld::kDiffRole | SimWorld::kDiffState;
  const int mask = ChangeMask(in.listTxBpdus, in.listRxBpdus);
  auto hasChangeAt = [&](std::int32_t t) { return in.hasChangeAt && in.hasChangeAt(t); };
  auto hasChangeAhead = [&](std::int32_t t) { return in.hasChangeAhead && in.hasChangeAhead(t); };
  // The backstop setting has no upper bound: its limits in milliseconds are
  // reckoned in 64 bits, so that a large value cannot wrap into an early stop.
  const std::int64_t backstopMs = std::int64_t{in.backstopSecs} * 1000;
  const std::int64_t stabilityMs = std::int64_t{in.stabilitySecs} * 1000;

  const std::int64_t limitMs = in.mode == ToTime ? in.targetTimeMs : in.mode == ToStep ? 2 * backstopMs : backstopMs;
  const std::int32_t progressEvery = in.progressEveryMs > 0 ? in.progressEveryMs : 1;

  if (scenario.currentWorld != scenario.tail) scenario.TruncateAfterCurrent();
  // The head is the network as built and is never advanced; without a live
  // step after it there is nothing to calculate.
  if (scenario.tail == scenario.head) return {CalcOutcome::NothingToRun, 0, 0, 0};
  // What the change test compares, of the last recorded step and of the
  // stability reference, so that neither need be a whole world.
  DiffMarks lastRecorded, stability;
  scenario.tail->TakeMarks(lastRecorded);
  stability = lastRecorded;
  std::int32_t stabilityTime = scenario.tail->Time();

  // Event-driven bookkeeping. `quiet`: the tail has no BPDU queued or
  // logged, so a millisecond without a due timer is idle. `passed`: the
  // last advance was such an idle millisecond. `clean`: the tail was known
  // not to differ from the last recorded step before that. The ports' queue
  // flags may be owed a switch; they are put right before anything looks
  // at the world.
  const bool eventDriven = in.loop == CalcLoop::EventDriven;
  bool quiet = false, passed = false, clean = false;
  // Late timers (a task window's end) fire before anything looks.
  auto settle = [&] {
    scenario.tail->SettleTxQueues();
    scenario.tail->timerService->FireLate(scenario.tail->Time());
  };
  // The world may have been changed since its list of ports was made.
  scenario.tail->DropBpduList();
  auto stop = [&](CalcOutcome outcome, std::int32_t time) {
    settle();
    return CalcResult{outcome, time, 0, scenario.tail->Time()};
  };

  for (;;) {
    SimWorld* w = scenario.tail;
    const bool first = w->step == 1;
    const bool changeDue = hasChangeAt(w->Time());
    // An idle millisecond changes nothing that Differs looks at.
    const bool differs =
        passed && clean ? false : eventDriven ? w->ChangedSince(lastRecorded, mask) : w->Differs(lastRecorded, mask);
    clean = true;
    if (first || changeDue || differs) {
      settle();
      // A change counts as one for the stability wait, so that the steps
      // of a change that alters no role or state are kept. The stability
      // reference matches the world in role, state and power at every
      // recorded step, so the change marks since then serve it too.
      const bool unstable = differs && (eventDriven ? w->ChangedSince(stability, kRoleStatePower)
                                                    : w->Differs(stability, kRoleStatePower));
      if (unstable || changeDue) {
        if (differs) eventDriven ? w->RetakeMarks(stability) : w->TakeMarks(stability);
        stabilityTime = w->Time();
      }
      if (in.mode == ToStep && w->step >= in.targetStep) return stop(CalcOutcome::AtTarget, w->Time());
      if (differs || first) eventDriven ? w->RetakeMarks(lastRecorded) : w->TakeMarks(lastRecorded);
      if (!scenario.AppendStepWithin(in.stepMemoryLimitBytes)) return stop(CalcOutcome::StepMemoryFull, w->Time());
      if (hasChangeAt(scenario.tail->Time()) && in.changeHook) {
        // The hook may change anything; the ports are listed again after it.
        scenario.tail->DropBpduList();
        in.changeHook(scenario);
        quiet = clean = false;
      }
    }
    SimWorld& live = *scenario.tail;
    if (!eventDriven) {
      AdvanceOneMs(live);
    } else if (quiet && live.timerService->NextExpiry() != live.Time() + 1) {
      live.timerService->Tick();
      live.OweTxQueueSwitch();
      passed = true;
    } else {
      live.timerService->Tick();
      live.DeliverListedBpdus();
      live.timerService->FireDueQueued();
      quiet = live.NoListedBpdus();
      passed = false;
    }
    const std::int32_t time = scenario.tail->Time();
    const std::int64_t now = time;
    if (in.mode == ToTime) {
      if (now >= in.targetTimeMs) return stop(CalcOutcome::AtTarget, time);
    } else {
      if (in.mode == ToStability) {
        if (now > backstopMs) return stop(CalcOutcome::AtBackstop, time);
        if (now - stabilityTime > stabilityMs && !hasChangeAhead(time)) {
          settle();
          const std::int32_t settledAt = stabilityTime;
          scenario.TruncateAfterTime(settledAt + 10);
          return {CalcOutcome::Settled, settledAt, 0, time};
        }
      }
      if (now > 2 * backstopMs) return stop(CalcOutcome::AtBackstop, time);
    }
    if (in.progress && time % progressEvery == 0) {
      settle();
      if (!in.progress(CalcProgress{time, scenario.tail->step, limitMs})) return stop(CalcOutcome::Cancelled, time);
    }
  }
}

}  // namespace

CalcResult Calculate(SimScenario& scenario, const CalcInputs& in) {
  // The reference loop archives every step whole.
  // The live world is a step too: whatever the run did, its steps changed.
  struct ByMarks {
    SimScenario& s;
    ~ByMarks() {
      s.RecordByMarks(false);
      s.NoteStepsChanged();
    }
  } byMarks{scenario};
  scenario.RecordByMarks(in.loop == CalcLoop::EventDriven);
  CalcResult result = Run(scenario, in);
  scenario.drawingWorld = scenario.currentWorld;
  result.steps = scenario.tail->step;
  return result;
}
