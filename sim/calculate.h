// The calculation loop: advances a scenario's live world one millisecond at
// a time, records a step whenever something worth showing happened, and
// stops on stability, at a backstop, at a target time or at a target step.
#pragma once

#include <cstdint>
#include <functional>

class SimScenario;
class SimWorld;

enum CalcMode : int { ToStability = 0, ToTime = 1, ToStep = 2 };

struct CalcInputs {
  CalcMode mode = ToStability;
  std::int32_t targetTimeMs = 0;
  std::int32_t targetStep = 0;
  bool listTxBpdus = false;
  bool listRxBpdus = false;
  std::int32_t stabilitySecs = 16;
  std::int32_t backstopSecs = 99;
  // Whether a recorded change has exactly this time.
  std::function<bool(std::int32_t)> hasChangeAt;
  // Run when the live world reaches a change time; its status is not looked at.
  std::function<void(SimScenario&)> changeHook;
};

// The mask of Differs for the listing settings.
int ChangeMask(bool listTxBpdus, bool listRxBpdus);

// Tick, clear the BPDU logs, deliver last millisecond's BPDUs, fire timers.
void AdvanceOneMs(SimWorld& world);

void Calculate(SimScenario& scenario, const CalcInputs& inputs);
