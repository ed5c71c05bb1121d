// Port Timers: every timer counts down by a second at each tick. One machine
// for both revisions: the draft has no edgeDelayWhile, which stays 0 there.
#include "stp/port.h"

void StpPort::PortTimers() {
  if (begin) {
    tick = false;
    return;
  }
  // Not a move of the machines: they all run after it in the same pass,
  // and it does nothing in the next.
  if (!tick) return;
  for (std::int32_t* t :
       {&helloWhen, &tcWhile, &fdWhile, &rcvdInfoWhile, &rrWhile, &rbWhile, &mdelayWhile, &edgeDelayWhile}) {
    if (*t == 0) continue;
    *t -= 1000;
    if (*t < 0) *t = 0;
  }
  if (--txCount < 0) txCount = 0;
  tick = false;
}
