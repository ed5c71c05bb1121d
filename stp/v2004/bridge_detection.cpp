// 802.1D-2004 Bridge Detection: whether the port is an edge port, from its
// administrative setting and, with AutoEdge, from a proposal nobody answers.
#include <optional>

#include "stp/machine.h"
#include "stp/port.h"

namespace {

enum class BdmState { EDGE, NOT_EDGE };

BdmState EnterBdm(StpPort& p, BdmState s) {
  p.operEdge = s == BdmState::EDGE;
  return s;
}

std::optional<BdmState> ExitBdm(const StpPort& p, BdmState s) {
  switch (s) {
    case BdmState::EDGE:
      if ((!p.portEnabled && !p.adminEdge) || !p.operEdge) return BdmState::NOT_EDGE;
      return std::nullopt;
    case BdmState::NOT_EDGE:
      if ((!p.portEnabled && p.adminEdge) ||
          (p.edgeDelayWhile == 0 && p.autoEdge && p.sendRSTP && p.proposing))
        return BdmState::EDGE;
      return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

void StpPort::BridgeDetection() {
  auto enter = CountingEntries(bridge->machineMoves, [this](BdmState s) { return EnterBdm(*this, s); });
  BdmState state = operEdge ? BdmState::EDGE : BdmState::NOT_EDGE;
  if (begin) state = EnterState(adminEdge ? BdmState::EDGE : BdmState::NOT_EDGE, enter);
  RunMachine("Bridge Detection", *this, state, [this](BdmState s) { return ExitBdm(*this, s); }, enter);
}
