// Simulated time of one world: a millisecond clock and the ring of timers
// that fire from it.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <vector>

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
  // Walks the whole ring; drops the due queue, whose order it would break.
  void FireDue();

  // The due queue of the event-driven calculation: the armed timers ordered
  // by expiry and then by ring order, so that firing from it touches only
  // the due timers and fires them in the order FireDue would. It is not
  // archived: it is built from the ring on first use (a clone starts
  // without one) and kept by Start, Stop and firing from then on.
  // Fires the due timers from the queue; a timer stopped or restarted by an
  // earlier callback of the same millisecond is no longer due and does not.
  void FireDueQueued();
  // The earliest expiry of an armed timer, later than now; kNever if none.
  std::int32_t NextExpiry();
  void DropQueue();
  static constexpr std::int32_t kNever = INT32_MAX;

  std::int32_t time = 0;
  Owned<SysTimer> timers = nullptr;  // sentinel; never fires
  SysTimer* cursor = nullptr;
  SimWorld* world = nullptr;

 private:
  friend class SysTimer;
  // The last timer of the ring when known; not archived, found again on
  // first use, so that building a ring of n timers stays linear.
  SysTimer* lastHint_ = nullptr;
  SysTimer* Last();

  // A binary heap of armed timers; each timer knows its slot.
  std::vector<SysTimer*> queue_;
  bool queueLive_ = false;
  void BuildQueue();
  void Requeue(SysTimer* timer);
  void Unqueue(SysTimer* timer);
  SysTimer* PopFirst();
  void SiftUp(std::size_t slot);
  void SiftDown(std::size_t slot);
  void Place(SysTimer* timer, std::size_t slot);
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
  void Stop();

  SysTmrSrv* service = nullptr;
  SysTimer* next = nullptr;
  std::int32_t expiry = kStopped;
  SimCallback callback = NoOpCallback;
  CObject* arg = nullptr;  // restored by the owner after loading

 private:
  friend class SysTmrSrv;
  // Place in the due queue, which fires equal expiries by `order` (the ring
  // order, counted when the queue is built and continued by new timers).
  std::uint32_t order_ = 0;
  std::ptrdiff_t slot_ = -1;
  bool Before(const SysTimer& other) const {
    return expiry != other.expiry ? expiry < other.expiry : order_ < other.order_;
  }
  struct SentinelTag {};
  SysTimer(SysTmrSrv* service, SentinelTag);
};
