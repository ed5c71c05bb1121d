#include "stp/bpdu_listener.h"

#include "sim/world.h"
#include "stp/port.h"

namespace {
ScopedBpduListener* newest = nullptr;
}  // namespace

ScopedBpduListener::ScopedBpduListener(BpduListener& listener) : listener_(listener), previous_(newest) {
  newest = this;
}

ScopedBpduListener::~ScopedBpduListener() { newest = previous_; }

void NotifyBpduSent(const StpPort& port, const Bpdu& b) {
  if (!newest) return;
  const std::int32_t time = port.World()->Time(), lan = port.LanNumber();
  for (ScopedBpduListener* s = newest; s; s = s->previous_) s->listener_.OnBpduSent(port, b, time, lan);
}
