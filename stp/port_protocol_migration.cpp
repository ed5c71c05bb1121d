// Port Protocol Migration: whether the port sends RST or STP BPDUs.
#include "stp/port.h"

namespace {
enum class PpmState { INIT, SEND_RSTP, SENDING_RSTP, SEND_STP, SENDING_STP };
}

void StpPort::PortProtocolMigration() {
  const std::int32_t forceVersion = bridge->forceVersion;
  auto enter = [this](PpmState s) {
    switch (s) {
      case PpmState::INIT:
        initPm = true;
        return PpmState::INIT;
      case PpmState::SEND_RSTP:
        mdelayWhile = bridge->migrateTime;
        initPm = false;
        mcheck = false;
        sendRSTP = true;
        return PpmState::SENDING_RSTP;
      case PpmState::SENDING_RSTP:
        rcvdSTP = rcvdRSTP = false;
        return PpmState::SENDING_RSTP;
      case PpmState::SEND_STP:
        mdelayWhile = bridge->migrateTime;
        sendRSTP = false;
        initPm = false;
        return PpmState::SENDING_STP;
      case PpmState::SENDING_STP:
        rcvdSTP = rcvdRSTP = false;
        return PpmState::SENDING_STP;
    }
    return s;
  };
  auto go = [&](PpmState s) {
    for (;;) {
      PpmState after = enter(s);
      if (after == s) return s;
      s = after;
    }
  };

  PpmState state;
  if (begin) {
    state = go(PpmState::INIT);
  } else {
    // A port disabled in a SENDING state stays in that state.
    if (!portEnabled && initPm) return;
    state = initPm ? PpmState::INIT : (sendRSTP ? PpmState::SENDING_RSTP : PpmState::SENDING_STP);
  }

  for (int transitions = 0;; ++transitions) {
    if (transitions == kMachineTransitionCap) TransitionCapReached("Port Protocol Migration", *this);
    PpmState to;
    switch (state) {
      case PpmState::INIT:
        if (portEnabled && forceVersion == 2)
          to = PpmState::SEND_RSTP;
        else if (portEnabled && forceVersion < 2)
          to = PpmState::SEND_STP;
        else
          return;
        break;
      case PpmState::SENDING_RSTP:
        if (mdelayWhile != 0 && (rcvdSTP || rcvdRSTP))
          to = PpmState::SENDING_RSTP;
        else if (mdelayWhile == 0 && rcvdSTP)
          to = PpmState::SEND_STP;
        else if (forceVersion < 2)
          to = PpmState::SEND_STP;
        else if (mcheck)
          to = PpmState::SEND_RSTP;
        else
          return;
        break;
      default:  // SENDING_STP
        if (mdelayWhile != 0 && (rcvdSTP || rcvdRSTP))
          to = PpmState::SENDING_STP;
        else if (mdelayWhile == 0 && rcvdRSTP && forceVersion >= 2)
          to = PpmState::SEND_RSTP;
        else if (mcheck)
          to = PpmState::SEND_RSTP;
        else
          return;
        break;
    }
    state = go(to);
  }
}
