// 802.1D-2004 Topology Change: a root or designated port that goes to
// forwarding detects a change; changes are propagated, notified and
// acknowledged. Unlike the draft, a port that becomes root or designated
// and forwards in one pass still starts a topology change.
#include <optional>

#include "stp/machine.h"
#include "stp/port.h"

namespace {

// The values of tcmState for the states a port waits in.
enum class TcmState : std::int32_t {
  INACTIVE = 0,
  LEARNING = 1,
  ACTIVE = 2,
  DETECTED,
  NOTIFIED_TCN,
  NOTIFIED_TC,
  PROPAGATING,
  ACKNOWLEDGED,
};

// The simulated bridges keep no filtering database: a flush asked for is
// done at once.
void Flush(StpPort& p) {
  p.fdbFlush = true;
  p.fdbFlush = false;
}

void SetTcPropTree(StpPort& p) {
  p.setTcPropBridge();
  p.KickBridgePorts();
}

TcmState EnterTcm(StpPort& p, TcmState s) {
  switch (s) {
    case TcmState::INACTIVE:
      p.tcmState = static_cast<std::int32_t>(s);
      Flush(p);
      p.tcWhile = 0;
      p.tcAck = 0;
      return s;
    case TcmState::LEARNING:
      p.tcmState = static_cast<std::int32_t>(s);
      p.rcvdTc = p.rcvdTcn = p.rcvdTcAck = p.tcProp = false;
      return s;
    case TcmState::ACTIVE:
      p.tcmState = static_cast<std::int32_t>(s);
      return s;
    case TcmState::DETECTED:
      p.newTcWhile2004();
      SetTcPropTree(p);
      p.newInfo = true;
      return TcmState::ACTIVE;
    case TcmState::NOTIFIED_TCN:
      p.newTcWhile2004();
      return TcmState::NOTIFIED_TC;
    case TcmState::NOTIFIED_TC:
      p.rcvdTcn = p.rcvdTc = false;
      if (p.role == DesignatedPort) p.tcAck = 1;
      SetTcPropTree(p);
      return TcmState::ACTIVE;
    case TcmState::PROPAGATING:
      p.newTcWhile2004();
      Flush(p);
      p.tcProp = false;
      return TcmState::ACTIVE;
    case TcmState::ACKNOWLEDGED:
      p.tcWhile = 0;
      p.rcvdTcAck = false;
      return TcmState::ACTIVE;
  }
  return s;
}

std::optional<TcmState> ExitTcm(const StpPort& p, TcmState s) {
  const bool rootOrDesignated = p.role == RootPort || p.role == DesignatedPort;
  const bool anyFlag = p.rcvdTc || p.rcvdTcn || p.rcvdTcAck || p.tcProp;
  switch (s) {
    case TcmState::INACTIVE:
      if (p.learn && !p.fdbFlush) return TcmState::LEARNING;
      return std::nullopt;
    case TcmState::LEARNING:
      if (anyFlag) return TcmState::LEARNING;
      if (rootOrDesignated && p.forward && !p.operEdge) return TcmState::DETECTED;
      if (!rootOrDesignated && !(p.learn || p.learning) && !anyFlag) return TcmState::INACTIVE;
      return std::nullopt;
    case TcmState::ACTIVE:
      if (!rootOrDesignated || p.operEdge) return TcmState::LEARNING;
      if (p.rcvdTcn) return TcmState::NOTIFIED_TCN;
      if (p.rcvdTc) return TcmState::NOTIFIED_TC;
      if (p.tcProp && !p.operEdge) return TcmState::PROPAGATING;
      if (p.rcvdTcAck) return TcmState::ACKNOWLEDGED;
      return std::nullopt;
    default:
      return std::nullopt;  // passing states; the machine never stays in one
  }
}

}  // namespace

void StpPort::newTcWhile2004() {
  if (tcWhile != 0) return;
  if (sendRSTP) {
    tcWhile = HelloTime2004() + 1000;
    newInfo = true;
  } else {
    tcWhile = MaxAge2004() + FwdDelay2004();
  }
}

void StpPort::TopologyChange2004() {
  auto enter = CountingEntries(bridge->machineMoves, [this](TcmState s) { return EnterTcm(*this, s); });
  TcmState state = static_cast<TcmState>(tcmState);
  if (begin) state = EnterState(TcmState::INACTIVE, enter);
  RunMachine("Topology Change", *this, state, [this](TcmState s) { return ExitTcm(*this, s); }, enter);
}
