// Topology Change: starts, propagates and acknowledges topology changes.
#include <optional>

#include "stp/machine.h"
#include "stp/port.h"

namespace {

enum class TcmState { INIT, INACTIVE, ACTIVE, DETECTED, NOTIFIED_TCN, NOTIFIED_TC, PROPAGATING, ACKNOWLEDGED };

// The simulated bridges keep no filtering database.
void flush() {}

// Entry actions; every state but INACTIVE and ACTIVE passes straight on.
TcmState EnterTcm(StpPort& p, TcmState s) {
  switch (s) {
    case TcmState::INIT:
      flush();
      p.tcWhile = 0;
      p.tcProp = false;
      p.tc = false;
      return TcmState::INACTIVE;
    case TcmState::INACTIVE:
      p.tcActive = false;
      p.tcProp = p.tc = p.rcvdTcAck = p.rcvdTcn = p.rcvdTc = false;
      return s;
    case TcmState::ACTIVE:
      p.tcActive = true;
      return s;
    case TcmState::DETECTED:
      p.tcWhile = p.newTcWhile();
      p.setTcPropBridge();
      p.tc = false;
      return TcmState::ACTIVE;
    case TcmState::NOTIFIED_TCN:
      p.tcWhile = p.newTcWhile();
      return TcmState::NOTIFIED_TC;
    case TcmState::NOTIFIED_TC:
      p.rcvdTc = false;
      p.rcvdTcn = false;
      if (p.role == DesignatedPort) p.tcAck = 1;
      p.setTcPropBridge();
      return TcmState::ACTIVE;
    case TcmState::PROPAGATING:
      p.tcWhile = p.newTcWhile();
      flush();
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
  switch (s) {
    case TcmState::INACTIVE:
      // tc is cleared here with the stale flags, so a port that becomes
      // root or designated and forwards in one pass (an alternate taking
      // over as root port) starts no topology change. Later revisions of
      // RSTP changed that; this model keeps the 802.1w draft's rule.
      if (p.rcvdTc || p.rcvdTcn || p.rcvdTcAck || p.tc || p.tcProp) return TcmState::INACTIVE;
      if (rootOrDesignated) return TcmState::ACTIVE;
      return std::nullopt;
    case TcmState::ACTIVE:
      if (!rootOrDesignated) return TcmState::INIT;
      if (p.tc) return TcmState::DETECTED;
      if (p.rcvdTcn) return TcmState::NOTIFIED_TCN;
      if (p.rcvdTc) return TcmState::NOTIFIED_TC;
      if (p.tcProp && !p.operEdge) return TcmState::PROPAGATING;
      if (p.rcvdTcAck) return TcmState::ACKNOWLEDGED;
      return std::nullopt;
    case TcmState::INIT:
    case TcmState::DETECTED:
    case TcmState::NOTIFIED_TCN:
    case TcmState::NOTIFIED_TC:
    case TcmState::PROPAGATING:
    case TcmState::ACKNOWLEDGED:
      return std::nullopt;  // passing states; the machine never stays in one
  }
  return std::nullopt;
}

}  // namespace

std::int32_t StpPort::newTcWhile() const {
  return operPointToPointMAC && sendRSTP ? 2 * HelloTime() : MaxAge();
}

void StpPort::setTcPropBridge() {
  bridge->ForEachPort([this](StpPort* p) {
    if (p == this) return;
    p->tcProp = true;
    p->NoteWritten();
  });
}

void StpPort::TopologyChange() {
  auto enter = CountingEntries(bridge->machineMoves, [this](TcmState s) { return EnterTcm(*this, s); });
  TcmState state = tcActive ? TcmState::ACTIVE : TcmState::INACTIVE;
  if (begin) state = EnterState(TcmState::INIT, enter);
  RunMachine("Topology Change", *this, state, [this](TcmState s) { return ExitTcm(*this, s); }, enter);
}
