#include "stp/bpdu_listener.h"

#include <ostream>

#include "sim/text_append.h"
#include "sim/timer.h"
#include "sim/world.h"
#include "stp/port.h"

namespace {
// Each thread's calculations have listeners of their own, so no lock is needed.
thread_local ScopedBpduListener* newest = nullptr;
}  // namespace

void BpduListener::OnBpduReceived(const StpPort&, const Bpdu&, std::int32_t, std::int32_t) {}

ScopedBpduListener::ScopedBpduListener(BpduListener& listener) : listener_(listener), previous_(newest) {
  newest = this;
}

ScopedBpduListener::~ScopedBpduListener() {
  for (ScopedBpduListener** link = &newest; *link; link = &(*link)->previous_) {
    if (*link == this) {
      *link = previous_;
      return;
    }
  }
}

void NotifyBpduSent(const StpPort& port, const Bpdu& b) {
  if (!newest) return;
  const std::int32_t time = port.World()->Time(), lan = port.LanNumber();
  for (ScopedBpduListener* s = newest; s; s = s->previous_) s->listener_.OnBpduSent(port, b, time, lan);
}

void NotifyBpduReceived(const StpPort& port, const Bpdu& b) {
  if (!newest) return;
  const std::int32_t time = port.World()->Time(), lan = port.LanNumber();
  for (ScopedBpduListener* s = newest; s; s = s->previous_) s->listener_.OnBpduReceived(port, b, time, lan);
}

void BpduTrace::OnBpduSent(const StpPort& port, const Bpdu& b, std::int32_t, std::int32_t lanNumber) {
  Trace(port, b, lanNumber, false);
}

void BpduTrace::OnBpduReceived(const StpPort& port, const Bpdu& b, std::int32_t, std::int32_t lanNumber) {
  Trace(port, b, lanNumber, true);
}

BpduTrace::~BpduTrace() { os_.flush(); }

void BpduTrace::Trace(const StpPort& port, const Bpdu& b, std::int32_t lanNumber, bool received) {
  const SimWorld* world = port.bridge ? port.bridge->world : nullptr;
  if (!world || world->scenario != &scenario_) return;
  // Equal records make equal bodies.
  if (!haveBody_ || !(b == bodyOf_)) {
    body_.clear();
    AppendBpdu(body_, b);
    bodyOf_ = b;
    haveBody_ = true;
  }
  line_.clear();
  line_ += "   ";
  AppendClock(line_, *world->timerService);
  line_ += "  ";
  AppendBpduLineHead(line_, port, lanNumber, received);
  line_ += "  ";
  line_ += body_;
  line_ += '\n';
  text::Write(os_, line_);
}
