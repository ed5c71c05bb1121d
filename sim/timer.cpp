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

SysTmrSrv::~SysTmrSrv() { delete timers; }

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
  for (cursor = timers->next; cursor != timers; cursor = cursor->next) {
    if (cursor->expiry == time) {
      cursor->expiry = SysTimer::kFired;
      cursor->callback(cursor->arg, nullptr, 0);
    }
  }
  cursor = timers->next;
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
}

SysTimer::~SysTimer() {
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
  ar.Io32(expiry);
  SerializeCallback(ar, callback);
}

void SysTimer::Start(std::int32_t delayMs) {
  expiry = service->time + delayMs + 1;
  if (expiry == 0) expiry = 1;
}
