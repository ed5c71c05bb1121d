// The calculation loop: advances a scenario's live world one millisecond at
// a time, records a step whenever something worth showing happened, and
// stops on stability, at a backstop, at a target time or at a target step.
//
// The kernel's rule: all work that happens in a millisecond comes from a
// timer that falls due in it or from a BPDU queued in the millisecond
// before. A millisecond with neither changes nothing but the time and the
// ports' transmit queue flags, so the event-driven loop passes over it
// without walking the world; every step it records, and its trace, are
// those of the per-millisecond loop byte for byte. Model code must keep to
// the rule: no work outside timer callbacks and BPDU delivery, and no timer
// started to fire within the current millisecond.
#pragma once

#include <cstdint>
#include <functional>

class SimScenario;
class SimWorld;

enum CalcMode : int { ToStability = 0, ToTime = 1, ToStep = 2 };

// How the live world is advanced. PerMillisecond is the reference: every
// millisecond walks every timer and every port. EventDriven passes over
// idle milliseconds and fires only the due timers, with the same results.
enum class CalcLoop : int { EventDriven = 0, PerMillisecond = 1 };

// Where a calculation stands, for a progress display.
struct CalcProgress {
  std::int32_t timeMs = 0;  // the live world's time
  std::int32_t steps = 0;   // recorded steps, the live tail included
  // The time by which the run stops at the latest: the target time, or the
  // backstop (a run to stability mostly ends well before it).
  std::int64_t limitMs = 0;
};

// The default limit of the memory held by recorded steps: far more than any
// drawn network needs, well below what would exhaust a machine.
inline constexpr std::int64_t kDefaultStepMemoryLimitBytes = std::int64_t{1} << 30;

struct CalcInputs {
  CalcMode mode = ToStability;
  CalcLoop loop = CalcLoop::EventDriven;
  std::int32_t targetTimeMs = 0;
  std::int32_t targetStep = 0;
  bool listTxBpdus = false;
  bool listRxBpdus = false;
  std::int32_t stabilitySecs = 16;
  std::int32_t backstopSecs = 99;
  // Whether a recorded change has exactly this time.
  std::function<bool(std::int32_t)> hasChangeAt;
  // Whether a recorded change has this time or a later one, so is still to
  // play: a run to stability does not settle before every change has played
  // (the backstop still holds).
  std::function<bool(std::int32_t)> hasChangeAhead;
  // Run when the live world reaches a change time; its status is not looked at.
  std::function<void(SimScenario&)> changeHook;
  // Called every progressEveryMs of simulated time; returning false cancels
  // the calculation. A cancelled run keeps every step recorded so far, the
  // live world last, as a run stopped at a target time does.
  std::function<bool(const CalcProgress&)> progress;
  std::int32_t progressEveryMs = 100;
  // The most the recorded steps may hold, as kept (SimScenario::StepBytesHeld).
  // A run that would record more stops (StepMemoryFull), keeping every step
  // recorded so far and the live world last, as a cancelled run does.
  std::int64_t stepMemoryLimitBytes = kDefaultStepMemoryLimitBytes;
};

// How a calculation ended.
enum class CalcOutcome : int {
  Settled,       // stable for the stability time (ToStability)
  AtTarget,      // reached the target time or step
  AtBackstop,    // stopped by the backstop without settling or reaching the step
  Cancelled,     // the progress callback said stop
  StepMemoryFull,  // the recorded steps reached their memory limit
  NothingToRun,  // no live step after the head: the network was never started
};

const char* CalcOutcomeName(CalcOutcome outcome);

struct CalcResult {
  CalcOutcome outcome = CalcOutcome::NothingToRun;
  // The live world's time at the stop; for Settled, the time of the last
  // role, state or power change, which the kept steps end 10 ms after.
  std::int32_t timeMs = 0;
  std::int32_t steps = 0;  // StepCount at the stop
  // How far the live world was calculated: its time at the stop, before the
  // steps after a settled run's last change were dropped.
  std::int32_t computedMs = 0;
};

// The mask of Differs for the listing settings.
int ChangeMask(bool listTxBpdus, bool listRxBpdus);

// Tick, clear the BPDU logs, deliver last millisecond's BPDUs, fire timers.
void AdvanceOneMs(SimWorld& world);

CalcResult Calculate(SimScenario& scenario, const CalcInputs& inputs);
