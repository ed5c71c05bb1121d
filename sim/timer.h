// Simulated time of one world: a millisecond clock and the ring of timers
// that fire from it.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "sim/callbacks.h"
#include "sim/object.h"

class SimWorld;
class SysTimer;

class SysTmrSrv : public CObject {
  SIM_DECLARE_SERIAL(SysTmrSrv)
 public:
  SysTmrSrv();  // loading
  explicit SysTmrSrv(SimWorld* world);
  ~SysTmrSrv() override;
  void Serialize(Archive& ar) override;

  void Tick() { ++time; }
  // Fires, in ring order, every timer whose expiry is the current time.
  void FireDue();

  std::int32_t time = 0;
  SysTimer* timers = nullptr;  // owned sentinel; never fires
  SysTimer* cursor = nullptr;
  SimWorld* world = nullptr;

 private:
  friend class SysTimer;
  // The last timer of the ring when known; not archived, found again on
  // first use, so that building a ring of n timers stays linear.
  SysTimer* lastHint_ = nullptr;
  SysTimer* Last();
};

// Seconds with three decimals, the seconds right-aligned in three columns.
std::ostream& operator<<(std::ostream& os, const SysTmrSrv& service);

class SysTimer : public CObject {
  SIM_DECLARE_SERIAL(SysTimer)
 public:
  static constexpr std::int32_t kStopped = 0;
  static constexpr std::int32_t kFired = -1;

  SysTimer();  // loading
  // Appends the timer to the end of the service's ring, stopped.
  SysTimer(SysTmrSrv* service, SimCallback callback, CObject* arg);
  ~SysTimer() override;
  void Serialize(Archive& ar) override;

  // Fires delay + 1 ms from now, so never within the current millisecond.
  void Start(std::int32_t delayMs);
  void Stop() { expiry = kStopped; }

  SysTmrSrv* service = nullptr;
  SysTimer* next = nullptr;
  std::int32_t expiry = kStopped;
  SimCallback callback = NoOpCallback;
  CObject* arg = nullptr;  // restored by the owner after loading

 private:
  friend class SysTmrSrv;
  struct SentinelTag {};
  SysTimer(SysTmrSrv* service, SentinelTag);
};
