// Topology Change: starts, propagates and acknowledges topology changes.
#include "stp/port.h"

namespace {

enum class TcmState { INIT, INACTIVE, ACTIVE, DETECTED, NOTIFIED_TCN, NOTIFIED_TC, PROPAGATING, ACKNOWLEDGED };

// The simulated bridges keep no filtering database.
void flush() {}

}  // namespace

std::int32_t StpPort::newTcWhile() const {
  return operPointToPointMAC && sendRSTP ? 2 * HelloTime() : MaxAge();
}

void StpPort::setTcPropBridge() {
  bridge->ForEachPort([this](StpPort* p) {
    if (p != this) p->tcProp = true;
  });
}

void StpPort::TopologyChange() {
  auto enter = [this](TcmState s) {
    switch (s) {
      case TcmState::INIT:
        flush();
        tcWhile = 0;
        tcProp = false;
        tc = false;
        return TcmState::INACTIVE;
      case TcmState::INACTIVE:
        tcActive = false;
        tcProp = tc = rcvdTcAck = rcvdTcn = rcvdTc = false;
        return TcmState::INACTIVE;
      case TcmState::ACTIVE:
        tcActive = true;
        return TcmState::ACTIVE;
      case TcmState::DETECTED:
        tcWhile = newTcWhile();
        setTcPropBridge();
        tc = false;
        return TcmState::ACTIVE;
      case TcmState::NOTIFIED_TCN:
        tcWhile = newTcWhile();
        return TcmState::NOTIFIED_TC;
      case TcmState::NOTIFIED_TC:
        rcvdTc = false;
        rcvdTcn = false;
        if (role == DesignatedPort) tcAck = 1;
        setTcPropBridge();
        return TcmState::ACTIVE;
      case TcmState::PROPAGATING:
        tcWhile = newTcWhile();
        flush();
        tcProp = false;
        return TcmState::ACTIVE;
      case TcmState::ACKNOWLEDGED:
        tcWhile = 0;
        rcvdTcAck = false;
        return TcmState::ACTIVE;
    }
    return s;
  };
  // Enters s and the states it passes through, up to INACTIVE or ACTIVE.
  auto go = [&](TcmState s) {
    for (;;) {
      TcmState after = enter(s);
      if (after == s) return s;
      s = after;
    }
  };

  TcmState state = tcActive ? TcmState::ACTIVE : TcmState::INACTIVE;
  if (begin) state = go(TcmState::INIT);

  for (int transitions = 0;; ++transitions) {
    if (transitions == kMachineTransitionCap) TransitionCapReached("Topology Change", *this);
    const bool rootOrDesignated = role == RootPort || role == DesignatedPort;
    TcmState to;
    if (state == TcmState::INACTIVE) {
      // tc is cleared here with the stale flags, so a port that becomes
      // root or designated and forwards in one pass (an alternate taking
      // over as root port) starts no topology change. Later revisions of
      // RSTP changed that; this model keeps the 802.1w draft's rule.
      if (rcvdTc || rcvdTcn || rcvdTcAck || tc || tcProp)
        to = TcmState::INACTIVE;
      else if (rootOrDesignated)
        to = TcmState::ACTIVE;
      else
        return;
    } else {
      if (!rootOrDesignated)
        to = TcmState::INIT;
      else if (tc)
        to = TcmState::DETECTED;
      else if (rcvdTcn)
        to = TcmState::NOTIFIED_TCN;
      else if (rcvdTc)
        to = TcmState::NOTIFIED_TC;
      else if (tcProp && !operEdge)
        to = TcmState::PROPAGATING;
      else if (rcvdTcAck)
        to = TcmState::ACKNOWLEDGED;
      else
        return;
    }
    state = go(to);
  }
}
