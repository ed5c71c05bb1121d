// Simulated time of one world: a millisecond clock and the ring of timers
// that fire from it.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <iosfwd>
#include <string>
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
  void CopyFrom(const SysTmrSrv& from, ObjectCopy& copy);
  void MoveRefs(BlockCopy& copy);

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
  // Late timers (StartLate) due now fire among them, in ring order, and
  // those due in a millisecond passed over fire first.
  void FireDueQueued();
  // The earliest expiry of an armed timer, later than now; kNever if none.
  // Late timers do not count: they wake no millisecond of their own.
  std::int32_t NextExpiry();
  // Fires the late timers due up to `through` that have not fired, in
  // expiry order: before anything archives, clones or shows the world.
  void FireLate(std::int32_t through);
  // Drops the queue, after firing the late timers of the milliseconds
  // before this one.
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

  // Entries (expiry, order, timer). Start adds one and Stop touches none:
  // an entry whose timer has been stopped or restarted since no longer
  // matches the timer's expiry and is passed over when it comes up. The
  // keys are in the entries, so that keeping the queue reads no timer.
  struct Due {
    std::int32_t expiry;
    std::uint32_t order;
    SysTimer* timer;  // null once the timer is gone
    // The heap's order, reversed: std's heaps put the greatest first.
    friend bool operator<(const Due& a, const Due& b) {
      return a.expiry != b.expiry ? a.expiry > b.expiry : a.order > b.order;
    }
  };
  // The heap, the earliest first; the timers started to fire in the next
  // millisecond, most of them, wait apart in start order; and the due
  // timers of the millisecond being fired, in ring order.
  std::vector<Due> queue_;
  std::vector<Due> soon_;
  std::vector<Due> firing_;
  // Room for putting the due timers in ring order; holds no live entry.
  std::vector<Due> merging_;
  // The late timers, in expiry order, apart from the heap.
  std::deque<Due> late_;
  bool queueLive_ = false;
  void ClearQueue();
  // Puts firing_ in ring order: entries from fromSoon on came from the
  // heap, from fromHeap on from the late list.
  void InRingOrder(std::size_t fromSoon, std::size_t fromHeap);
  void Fire(SysTimer& timer);
  void BuildQueue();
  void Push(SysTimer* timer);
  Due PopFirst();
  // Takes an entry out of the count of its timer's entries.
  static void Release(const Due& due);
  // Whether the entry is the timer's current expiry.
  static bool Matches(const Due& due);
  // Clears the timer out of every entry that names it.
  void Forget(const SysTimer* timer);
  // Whether the queue keeps this armed timer with the late ones.
  static bool StartsLate(const SysTimer& timer);
};

// Seconds with three decimals, the seconds right-aligned in three columns.
void AppendClock(std::string& out, const SysTmrSrv& service);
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
  // The owner sets `arg` again, as after loading.
  void CopyFrom(const SysTimer& from, ObjectCopy& copy);
  void MoveRefs(BlockCopy& copy);
  void SettleMoved(const SysTimer& from, BlockCopy& copy);
  static constexpr bool kOwnsNoStorage = true;

  // Fires delay + 1 ms from now, so never within the current millisecond.
  void Start(std::int32_t delayMs);
  // Start, for a timer whose callback only resets what its owner alone
  // reads, and reads only after CatchUp. The event-driven calculation keeps
  // it out of the due queue: it fires in its own millisecond, in ring
  // order, when that millisecond has work anyway, and otherwise later, when
  // its owner calls CatchUp or the world is next archived (FireLate). The
  // per-millisecond walk fires it like any other.
  void StartLate(std::int32_t delayMs);
  // A late timer that must fire in its own millisecond from now on, since
  // its callback now has more to do (the owner is waiting for it).
  void FireOnTime();
  // Fires a late timer now if its millisecond has passed without it.
  void CatchUp();
  void Stop();

  SysTmrSrv* service = nullptr;
  SysTimer* next = nullptr;
  std::int32_t expiry = kStopped;
  SimCallback callback = NoOpCallback;
  CObject* arg = nullptr;  // restored by the owner after loading

 private:
  friend class SysTmrSrv;
  // The due queue fires equal expiries by `order_` (the ring order, counted
  // when the queue is built and continued by new timers). `queued_`: how
  // many entries of the queue name this timer, matching or not.
  std::uint32_t order_ = 0;
  std::uint32_t queued_ = 0;
  // Started late and not yet fired: its entry is in the late list.
  bool late_ = false;
  // Marked changed for the world's step recorder since its last step; not
  // archived. Every change of the expiry marks it.
  bool touched_ = false;
  friend class SimWorld;
  void NoteExpiry();
  struct SentinelTag {};
  SysTimer(SysTmrSrv* service, SentinelTag);
};
