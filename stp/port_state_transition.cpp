// Port State Transition: turns the learn and forward requests into the
// port's learning and forwarding states.
#include "stp/port.h"

namespace {

enum class PstState { DISCARDING, LEARNING, FORWARDING };

// The simulated bridges keep no filtering database.
void enableLearning() {}
void disableLearning() {}
void enableForwarding() {}
void disableForwarding() {}

}  // namespace

void StpPort::PortStateTransition() {
  auto enter = [this](PstState s) {
    switch (s) {
      case PstState::DISCARDING:
        disableLearning();
        learning = false;
        disableForwarding();
        forwarding = false;
        break;
      case PstState::LEARNING:
        enableLearning();
        learning = true;
        break;
      case PstState::FORWARDING:
        // Going to forwarding starts a topology change, unless at the edge.
        tc = !operEdge;
        enableForwarding();
        forwarding = true;
        break;
    }
    return s;
  };

  PstState state = forwarding ? PstState::FORWARDING : (learning ? PstState::LEARNING : PstState::DISCARDING);
  if (begin) state = enter(PstState::DISCARDING);

  for (int transitions = 0;; ++transitions) {
    if (transitions == kMachineTransitionCap) TransitionCapReached("Port State Transition", *this);
    switch (state) {
      case PstState::DISCARDING:
        if (!learn) return;
        state = enter(PstState::LEARNING);
        break;
      case PstState::LEARNING:
        if (!learn)
          state = enter(PstState::DISCARDING);
        else if (forward)
          state = enter(PstState::FORWARDING);
        else
          return;
        break;
      case PstState::FORWARDING:
        if (forward) return;
        state = enter(PstState::DISCARDING);
        break;
    }
  }
}
