// Small helpers for kernel tests: worlds with loose timers, and a probe
// object that records when its callback ran.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/archive.h"
#include "sim/callbacks.h"
#include "sim/object.h"
#include "sim/task.h"
#include "sim/timer.h"
#include "sim/world.h"

// Records the simulated time of each call of FireLog.
class FireLog : public CObject {
  SIM_DECLARE_SERIAL(FireLog)
 public:
  void Serialize(Archive& ar) override;
  SysTmrSrv* service = nullptr;
  std::vector<std::int32_t> times;
};

// Owns a task, as bridges and ports do, and holds the world it lives in.
class TaskOwner : public CObject {
  SIM_DECLARE_SERIAL(TaskOwner)
 public:
  void Serialize(Archive& ar) override;
  SimWorld* world = nullptr;
  Task task;
};

// Loose timers are owned by nobody in a world; tests delete them by hand.
inline void DeleteLooseTimers(SimWorld* world) {
  SysTimer* sentinel = world->timerService->timers;
  world->destroying = true;  // no ring walks
  for (SysTimer* t : MembersOf(sentinel)) delete t;
  sentinel->next = sentinel;
  world->destroying = false;
}

inline std::vector<SysTimer*> Ring(const SysTmrSrv& service) {
  std::vector<SysTimer*> ring;
  for (SysTimer* t : MembersOf(service.timers)) ring.push_back(t);
  return ring;
}
