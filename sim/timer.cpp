#include "sim/timer.h"

#include <iomanip>
#include <ostream>

#include "sim/archive.h"
#include "sim/world.h"

SIM_IMPLEMENT_SERIAL(SysTmrSrv, CObject)
SIM_IMPLEMENT_SERIAL(SysTimer, CObject)

SysTmrSrv::SysTmrSrv() = default;

SysTmrSrv::SysTmrSrv(SimWorld* world_) : world(world_) {
  timers = new SysTimer(this, SysTimer::SentinelTag{});
  cursor = timers;
}

SysTmrSrv::~SysTmrSrv() {
  DropQueue();
  delete timers;
}

void SysTmrSrv::Serialize(Archive& ar) {
  ar.Io32(time);
  ar.IoRef(timers);
  ar.IoRef(world);
  if (ar.IsLoading()) cursor = timers;
}

SysTimer* SysTmrSrv::Last() {
  if (!lastHint_ || lastHint_->next != timers) {
    lastHint_ = timers;
    while (lastHint_->next != timers) lastHint_ = lastHint_->next;
  }
  return lastHint_;
}

void SysTmrSrv::FireDue() {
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
  while (!queue_.empty() && queue_.front()->expiry <= time) {
    SysTimer* due = PopFirst();
    if (due->expiry != time) continue;  // past: the ring walk would never fire it either
    due->expiry = SysTimer::kFired;
    due->callback(due->arg, nullptr, 0);
  }
  cursor = timers->next;
}

std::int32_t SysTmrSrv::NextExpiry() {
  if (!queueLive_) BuildQueue();
  while (!queue_.empty() && queue_.front()->expiry <= time) PopFirst();
  return queue_.empty() ? kNever : queue_.front()->expiry;
}

void SysTmrSrv::DropQueue() {
  for (SysTimer* t : queue_) t->slot_ = -1;
  queue_.clear();
  queue_.shrink_to_fit();
  queueLive_ = false;
}

void SysTmrSrv::BuildQueue() {
  DropQueue();
  std::uint32_t order = 0;
  timers->order_ = order;
  for (SysTimer* t = timers->next; t != timers; t = t->next) {
    t->order_ = ++order;
    if (t->expiry > 0) Place(t, queue_.size());  // armed; any past ones drop out unfired
  }
  // Floyd's heap construction: linear in the number of armed timers.
  for (std::size_t i = queue_.size() / 2; i-- > 0;) SiftDown(i);
  queueLive_ = true;
}

void SysTmrSrv::Place(SysTimer* timer, std::size_t slot) {
  if (slot == queue_.size())
    queue_.push_back(timer);
  else
    queue_[slot] = timer;
  timer->slot_ = static_cast<std::ptrdiff_t>(slot);
}

void SysTmrSrv::SiftUp(std::size_t slot) {
  SysTimer* moving = queue_[slot];
  while (slot > 0) {
    const std::size_t parent = (slot - 1) / 2;
    if (!moving->Before(*queue_[parent])) break;
    Place(queue_[parent], slot);
    slot = parent;
  }
  Place(moving, slot);
}

void SysTmrSrv::SiftDown(std::size_t slot) {
  SysTimer* moving = queue_[slot];
  const std::size_t n = queue_.size();
  for (;;) {
    std::size_t child = 2 * slot + 1;
    if (child >= n) break;
    if (child + 1 < n && queue_[child + 1]->Before(*queue_[child])) ++child;
    if (!queue_[child]->Before(*moving)) break;
    Place(queue_[child], slot);
    slot = child;
  }
  Place(moving, slot);
}

void SysTmrSrv::Requeue(SysTimer* timer) {
  if (timer->slot_ < 0) {
    Place(timer, queue_.size());
    SiftUp(queue_.size() - 1);
    return;
  }
  const auto slot = static_cast<std::size_t>(timer->slot_);
  SiftUp(slot);
  SiftDown(static_cast<std::size_t>(timer->slot_));
}

void SysTmrSrv::Unqueue(SysTimer* timer) {
  const auto slot = static_cast<std::size_t>(timer->slot_);
  timer->slot_ = -1;
  SysTimer* last = queue_.back();
  queue_.pop_back();
  if (last == timer) return;
  Place(last, slot);
  SiftUp(slot);
  SiftDown(static_cast<std::size_t>(last->slot_));
}

SysTimer* SysTmrSrv::PopFirst() {
  SysTimer* first = queue_.front();
  Unqueue(first);
  return first;
}

std::ostream& operator<<(std::ostream& os, const SysTmrSrv& service) {
  os << std::setfill(' ') << std::setw(3) << service.time / 1000 << '.' << std::setfill('0') << std::setw(3)
     << service.time % 1000;
  return os;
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
  if (service && slot_ >= 0) {
    if (service->world && service->world->destroying)
      service->DropQueue();  // the whole world goes; no use keeping the heap
    else
      service->Unqueue(this);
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

void SysTimer::Start(std::int32_t delayMs) {
  expiry = service->time + delayMs + 1;
  if (expiry == 0) expiry = 1;
  if (service->queueLive_) service->Requeue(this);
}

void SysTimer::Stop() {
  expiry = kStopped;
  if (slot_ >= 0) service->Unqueue(this);
}
