#include "sim/timer.h"

#include <algorithm>
#include <iterator>
#include <ostream>

#include "sim/archive.h"
#include "sim/task.h"
#include "sim/text_append.h"
#include "sim/world.h"

SIM_IMPLEMENT_SERIAL(SysTmrSrv, CObject)
SIM_IMPLEMENT_SERIAL(SysTimer, CObject)

SysTmrSrv::SysTmrSrv() = default;

SysTmrSrv::SysTmrSrv(SimWorld* world_) : world(world_) {
  timers = new SysTimer(this, SysTimer::SentinelTag{});
  cursor = timers;
}

SysTmrSrv::~SysTmrSrv() {
  if (ObjectArena::TearingDown()) return;
  ClearQueue();
  delete timers;
}

void SysTmrSrv::Serialize(Archive& ar) {
  ar.Io32(time);
  ar.IoRef(timers);
  ar.IoRef(world);
  if (ar.IsLoading()) cursor = timers;
}

void SysTmrSrv::CopyFrom(const SysTmrSrv& from, ObjectCopy& copy) {
  time = from.time;
  timers = copy.Of(from.timers);
  world = copy.Of(from.world);
  cursor = timers;
}

void SysTmrSrv::MoveRefs(BlockCopy& copy) {
  copy.Ref(timers);
  copy.Ref(world);
}

SysTimer* SysTmrSrv::Last() {
  if (!lastHint_ || lastHint_->next != timers) {
    lastHint_ = timers;
    while (lastHint_->next != timers) lastHint_ = lastHint_->next;
  }
  return lastHint_;
}

void SysTmrSrv::FireDue() {
  // The walk fires whatever is due now, late timers too.
  DropQueue();
  for (cursor = timers->next; cursor != timers; cursor = cursor->next) {
    if (cursor->expiry == time) {
      cursor->expiry = SysTimer::kFired;
      cursor->callback(cursor->arg, nullptr, 0);
    }
  }
  cursor = timers->next;
}

void SysTmrSrv::FireDueQueued() {
  if (!queueLive_) BuildQueue();
  FireLate(time - 1);
  // Timers started from now on fire later, so the due ones are known now;
  // each is still checked at its turn, as an earlier callback may have
  // stopped or restarted it. Past entries fire nothing, as in the ring walk.
  std::size_t kept = 0;
  for (const Due& due : soon_) {
    if (due.expiry == time)
      firing_.push_back(due);
    else if (due.expiry > time)
      soon_[kept++] = due;  // started in this millisecond, before the timers fire
    else
      Release(due);
  }
  soon_.resize(kept);
  const std::size_t fromSoon = firing_.size();
  while (!queue_.empty() && queue_.front().expiry <= time) {
    const Due due = PopFirst();
    due.expiry == time ? firing_.push_back(due) : Release(due);
  }
  const std::size_t fromHeap = firing_.size();
  for (; !late_.empty() && late_.front().expiry == time; late_.pop_front()) firing_.push_back(late_.front());
  InRingOrder(fromSoon, fromHeap);
  // By index: a callback that deletes a timer clears it from the entries.
  for (std::size_t i = 0; i < firing_.size(); ++i) {
    // The timers and their owners lie all over memory: the next ones are
    // asked for while this one's callback runs. Both are alive now.
    if (i + 2 < firing_.size()) __builtin_prefetch(firing_[i + 2].timer);
    if (i + 1 < firing_.size() && firing_[i + 1].timer) __builtin_prefetch(firing_[i + 1].timer->arg);
    const Due due = firing_[i];
    Release(due);
    // A second entry of a timer already fired finds it so.
    if (Matches(due)) Fire(*due.timer);
  }
  firing_.clear();
  cursor = timers->next;
}

namespace {

// Sorts entries by their ring order a byte at a time, the lowest first:
// the timers started in a busy millisecond are many and, in a network
// built link by link, far from ring order.
template <class Entry>
void SortByOrderBytes(Entry* first, Entry* last, std::vector<Entry>& scratch) {
  const auto n = static_cast<std::size_t>(last - first);
  std::uint32_t most = 0;
  for (const Entry* e = first; e != last; ++e) most = std::max(most, e->order);
  scratch.resize(n);
  Entry* from = first;
  Entry* to = scratch.data();
  for (unsigned shift = 0; shift < 32 && (most >> shift) != 0; shift += 8) {
    std::size_t start[257] = {};
    for (std::size_t i = 0; i < n; ++i) ++start[((from[i].order >> shift) & 0xFFu) + 1];
    for (std::size_t b = 0; b < 256; ++b) start[b + 1] += start[b];
    for (std::size_t i = 0; i < n; ++i) to[start[(from[i].order >> shift) & 0xFFu]++] = from[i];
    std::swap(from, to);
  }
  if (from != first) std::copy(from, from + n, first);
}

}  // namespace

void SysTmrSrv::InRingOrder(std::size_t fromSoon, std::size_t fromHeap) {
  // Three runs, each in ring order or nearly: the timers started in the
  // millisecond before, in start order; the heap's, in ring order; the late
  // ones. Each is sorted only if it is not in order, then they are merged.
  const auto byOrder = [](const Due& a, const Due& b) { return a.order < b.order; };
  const auto at = [this](std::size_t i) { return firing_.begin() + static_cast<std::ptrdiff_t>(i); };
  const std::size_t ends[] = {0, fromSoon, fromHeap, firing_.size()};
  // Below this a comparison sort costs less than four passes of counts.
  constexpr std::size_t kSortBytesFrom = 96;
  int runs = 0;
  for (int r = 0; r < 3; ++r) {
    if (ends[r] == ends[r + 1]) continue;
    ++runs;
    if (std::is_sorted(at(ends[r]), at(ends[r + 1]), byOrder)) continue;
    if (ends[r + 1] - ends[r] < kSortBytesFrom)
      std::sort(at(ends[r]), at(ends[r + 1]), byOrder);
    else
      SortByOrderBytes(firing_.data() + ends[r], firing_.data() + ends[r + 1], merging_);
  }
  if (runs < 2) return;
  merging_.clear();
  std::merge(at(0), at(fromSoon), at(fromSoon), at(fromHeap), std::back_inserter(merging_), byOrder);
  const auto late = static_cast<std::ptrdiff_t>(merging_.size());
  merging_.insert(merging_.end(), at(fromHeap), firing_.end());
  firing_.clear();
  std::merge(merging_.begin(), merging_.begin() + late, merging_.begin() + late, merging_.end(),
             std::back_inserter(firing_), byOrder);
}

void SysTmrSrv::FireLate(std::int32_t through) {
  for (; !late_.empty() && late_.front().expiry <= through; late_.pop_front()) {
    const Due due = late_.front();
    Release(due);
    // Not when it has fired, been restarted or stopped, or been put on time.
    if (Matches(due) && due.timer->late_) Fire(*due.timer);
  }
}

void SysTmrSrv::Fire(SysTimer& timer) {
  timer.late_ = false;
  if (world) world->NoteFired(timer);
  timer.expiry = SysTimer::kFired;
  timer.callback(timer.arg, nullptr, 0);
}

std::int32_t SysTmrSrv::NextExpiry() {
  if (!queueLive_) BuildQueue();
  for (const Due& due : soon_)
    if (due.expiry == time + 1 && Matches(due)) return time + 1;
  for (const Due& due : soon_) Release(due);
  soon_.clear();
  while (!queue_.empty() && (queue_.front().expiry <= time || !Matches(queue_.front()))) Release(PopFirst());
  return queue_.empty() ? kNever : queue_.front().expiry;
}

void SysTmrSrv::DropQueue() {
  FireLate(time - 1);
  ClearQueue();
}

void SysTmrSrv::ClearQueue() {
  for (auto* entries : {&queue_, &soon_, &firing_}) {
    for (const Due& due : *entries)
      if (due.timer) due.timer->queued_ = 0;
    std::vector<Due>().swap(*entries);
  }
  for (const Due& due : late_)
    if (due.timer) {
      due.timer->queued_ = 0;
      due.timer->late_ = false;
    }
  std::deque<Due>().swap(late_);
  queueLive_ = false;
}

bool SysTmrSrv::StartsLate(const SysTimer& timer) {
  // A task's window end, unless a kick waits for it.
  return timer.callback == SimCallbackTable::At(SimCallbackTable::kTaskWindowFn) && timer.arg &&
         !static_cast<const Task*>(timer.arg)->Held();
}

void SysTmrSrv::BuildQueue() {
  ClearQueue();
  std::uint32_t order = 0;
  timers->order_ = order;
  for (SysTimer* t = timers->next; t != timers; t = t->next) {
    t->order_ = ++order;
    // Armed; any past ones drop out unfired.
    if (t->expiry > 0) {
      t->late_ = StartsLate(*t);
      const Due due{t->expiry, t->order_, t};
      t->late_ ? late_.push_back(due) : queue_.push_back(due);
      t->queued_ = 1;
    }
  }
  std::make_heap(queue_.begin(), queue_.end());
  std::sort(late_.begin(), late_.end(), [](const Due& a, const Due& b) { return b < a; });
  queueLive_ = true;
}

void SysTmrSrv::Push(SysTimer* timer) {
  ++timer->queued_;
  const Due due{timer->expiry, timer->order_, timer};
  if (due.expiry == time + 1) {
    soon_.push_back(due);
    return;
  }
  queue_.push_back(due);
  std::push_heap(queue_.begin(), queue_.end());
}

SysTmrSrv::Due SysTmrSrv::PopFirst() {
  std::pop_heap(queue_.begin(), queue_.end());
  const Due first = queue_.back();
  queue_.pop_back();
  return first;
}

bool SysTmrSrv::Matches(const Due& due) { return due.timer && due.timer->expiry == due.expiry; }

void SysTmrSrv::Release(const Due& due) {
  if (due.timer) --due.timer->queued_;
}

void SysTmrSrv::Forget(const SysTimer* timer) {
  for (auto* entries : {&queue_, &soon_, &firing_})
    for (Due& due : *entries)
      if (due.timer == timer) due.timer = nullptr;
  for (Due& due : late_)
    if (due.timer == timer) due.timer = nullptr;
}

void AppendClock(std::string& out, const SysTmrSrv& service) {
  text::AppendDec(out, service.time / 1000, 3);
  out += '.';
  text::AppendDec(out, service.time % 1000, 3, '0');
}

std::ostream& operator<<(std::ostream& os, const SysTmrSrv& service) {
  std::string text;
  AppendClock(text, service);
  return text::Write(os, text);
}

SysTimer::SysTimer() = default;

SysTimer::SysTimer(SysTmrSrv* service_, SentinelTag) : service(service_), next(this) {}

SysTimer::SysTimer(SysTmrSrv* service_, SimCallback callback_, CObject* arg_)
    : service(service_), callback(callback_), arg(arg_) {
  SysTimer* last = service->Last();
  last->next = this;
  next = service->timers;
  service->lastHint_ = this;
  order_ = last->order_ + 1;
}

SysTimer::~SysTimer() {
  if (ObjectArena::TearingDown()) return;
  // No entry may name a timer gone. When the whole world goes, the queue
  // goes at once rather than being searched for every timer.
  if (service && queued_ > 0) {
    if (service->world && service->world->destroying)
      service->ClearQueue();
    else
      service->Forget(this);
  }
  if (!service || !next || next == this) return;
  if (service->timers == this) return;  // the sentinel unlinks nothing
  if (service->world && service->world->destroying) {
    // The ring is not mended, but the hint must not point at a freed timer.
    if (service->lastHint_ == this) service->lastHint_ = nullptr;
    return;
  }
  SysTimer* prev = next;
  while (prev->next != this) prev = prev->next;
  prev->next = next;
  if (service->lastHint_ == this) service->lastHint_ = prev;
  next = this;
}

void SysTimer::Serialize(Archive& ar) {
  ar.IoRef(service);
  ar.IoRef(next);
  ar.IoPlain(4 + kArchivedCallback, [this](auto& io) {
    io(expiry);
    io(callback);
  });
}

void SysTimer::CopyFrom(const SysTimer& from, ObjectCopy& copy) {
  service = copy.Of(from.service);
  next = copy.Of(from.next);
  expiry = from.expiry;
  callback = ObjectCopy::Callback(from.callback);
}

void SysTimer::MoveRefs(BlockCopy& copy) {
  copy.Ref(service);
  copy.Ref(next);
  copy.Owner(arg);
}

void SysTimer::SettleMoved(const SysTimer& from, BlockCopy&) {
  callback = ObjectCopy::Callback(from.callback);
  order_ = 0;
  queued_ = 0;
  late_ = false;
  touched_ = false;
}

void SysTimer::NoteExpiry() {
  if (!touched_ && service->world) service->world->NoteTimer(this);
}

void SysTimer::Start(std::int32_t delayMs) {
  expiry = service->time + delayMs + 1;
  if (expiry == 0) expiry = 1;
  NoteExpiry();
  late_ = false;
  if (service->queueLive_) service->Push(this);
}

void SysTimer::StartLate(std::int32_t delayMs) {
  std::deque<SysTmrSrv::Due>& late = service->late_;
  // The late list stays in expiry order; a timer that would break it is
  // kept on time.
  if (!service->queueLive_ || (!late.empty() && late.back().expiry > service->time + delayMs + 1))
    return Start(delayMs);
  expiry = service->time + delayMs + 1;
  if (expiry == 0) expiry = 1;
  NoteExpiry();
  late_ = true;
  ++queued_;
  late.push_back({expiry, order_, this});
}

void SysTimer::FireOnTime() {
  if (!late_) return;
  late_ = false;
  if (expiry > 0) service->Push(this);
}

void SysTimer::CatchUp() {
  if (late_ && expiry > 0 && expiry < service->time) service->Fire(*this);
}

void SysTimer::Stop() {
  expiry = kStopped;
  NoteExpiry();
  late_ = false;
}
