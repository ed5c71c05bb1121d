#include "stp/bpdu_listener.h"

#include "sim/world.h"
#include "stp/port.h"

namespace {
BpduListener* current = nullptr;
}  // namespace

ScopedBpduListener::ScopedBpduListener(BpduListener& listener) : previous_(current) { current = &listener; }

ScopedBpduListener::~ScopedBpduListener() { current = previous_; }

void NotifyBpduSent(const StpPort& port, const Bpdu& b) {
  if (!current) return;
  current->OnBpduSent(port, b, port.World()->Time(), port.LanNumber());
}
