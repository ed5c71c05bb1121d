/*
 * Passes each BPDU sent or taken in to the listeners of the current thread. They form a list from
 * the newest to the oldest, linked through previous_, which ScopedBpduListener joins when made and
 * leaves when destroyed. BpduTrace is one such listener: it picks out its own scenario's BPDUs and
 * writes a line for each, keeping clock and body texts for reuse.
 */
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
  // Walking the links rather than the objects lets the head and a middle entry be taken out alike.
  // The list is per thread, so the destructor has to run on the thread that installed the
  // listener.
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
  // clockTime_ starts at -1, so the first line at time 0 or later makes the clock text.
  if (world->timerService->time != clockTime_) {
    clockTime_ = world->timerService->time;
    clock_.assign("   ");
    AppendClock(clock_, *world->timerService);
    clock_ += "  ";
  }
  line_.assign(clock_);
  AppendBpduLineHead(line_, port, lanNumber, received);
  line_ += "  ";
  line_ += BodyOf(port, b);
  line_ += '\n';
  text::Write(os_, line_);
}

// The slot used last is tried first, whichever port owns it. If port 3 sends and port 7 takes in
// an equal record, slot 3 serves both and slot 7 stays as it was. The returned reference holds
// only until the next call, which may rewrite or move the texts.
const std::string& BpduTrace::BodyOf(const StpPort& port, const Bpdu& b) {
  // Equal records make equal bodies, whoever kept them.
  if (lastBody_ < bodies_.size() && bodies_[lastBody_].made && bodies_[lastBody_].bpdu == b)
    return bodies_[lastBody_].text;
  if (port.walkOrder >= bodies_.size()) bodies_.resize(port.walkOrder + 1);
  lastBody_ = port.walkOrder;
  Body& body = bodies_[lastBody_];
  if (!body.made || !(body.bpdu == b)) {
    body.text.clear();
    AppendBpdu(body.text, b);
    body.bpdu = b;
    body.made = true;
  }
  return body.text;
}
