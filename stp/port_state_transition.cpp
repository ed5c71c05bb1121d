// Port State Transition: turns the learn and forward requests into the
// port's learning and forwarding states, for both revisions.
#include <optional>

#include "stp/machine.h"
#include "stp/port.h"

namespace {

enum class PstState { DISCARDING, LEARNING, FORWARDING };

// The simulated bridges keep no filtering database.
void enableLearning() {}
void disableLearning() {}
void enableForwarding() {}
void disableForwarding() {}

PstState EnterPst(StpPort& p, PstState s) {
  switch (s) {
    case PstState::DISCARDING:
      disableLearning();
      p.learning = false;
      disableForwarding();
      p.forwarding = false;
      break;
    case PstState::LEARNING:
      enableLearning();
      p.learning = true;
      break;
    case PstState::FORWARDING:
      // Under the draft, going to forwarding starts a topology change,
      // unless at the edge; 802.1D-2004's Topology Change machine sees the
      // forward request itself.
      if (!p.v2004) p.tc = !p.operEdge;
      enableForwarding();
      p.forwarding = true;
      break;
  }
  return s;
}

std::optional<PstState> ExitPst(const StpPort& p, PstState s) {
  switch (s) {
    case PstState::DISCARDING:
      if (p.learn) return PstState::LEARNING;
      return std::nullopt;
    case PstState::LEARNING:
      if (!p.learn) return PstState::DISCARDING;
      if (p.forward) return PstState::FORWARDING;
      return std::nullopt;
    case PstState::FORWARDING:
      if (!p.forward) return PstState::DISCARDING;
      return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

void StpPort::PortStateTransition() {
  auto enter = CountingEntries(bridge->machineMoves, [this](PstState s) { return EnterPst(*this, s); });
  PstState state = forwarding ? PstState::FORWARDING : (learning ? PstState::LEARNING : PstState::DISCARDING);
  if (begin) state = EnterState(PstState::DISCARDING, enter);
  RunMachine("Port State Transition", *this, state, [this](PstState s) { return ExitPst(*this, s); }, enter);
}
