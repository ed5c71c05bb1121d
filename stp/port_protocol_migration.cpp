// Port Protocol Migration: whether the port sends RST or STP BPDUs.
#include <optional>

#include "stp/machine.h"
#include "stp/port.h"

namespace {

// Settles which kind of BPDU the port sends and keeps the answer in sendRSTP. No state is stored:
// each pass rebuilds it from initPm and sendRSTP, then ExitPpm picks a transition and EnterPpm
// carries it out until none holds. Each choice loads mdelayWhile with the bridge's migrateTime,
// and until that timer runs out a received BPDU cannot reverse the choice.
enum class PpmState { INIT, SEND_RSTP, SENDING_RSTP, SEND_STP, SENDING_STP };

// Entry actions; SEND_RSTP and SEND_STP pass straight on to their SENDING
// states.
PpmState EnterPpm(StpPort& p, PpmState s) {
  switch (s) {
    case PpmState::INIT:
      p.initPm = true;
      return s;
    case PpmState::SEND_RSTP:
      p.mdelayWhile = p.bridge->migrateTime;
      p.initPm = false;
      p.mcheck = false;
      p.sendRSTP = true;
      return PpmState::SENDING_RSTP;
    case PpmState::SENDING_RSTP:
      // Clearing both flags also ends the self-transition in ExitPpm, which needs one of them set.
      p.rcvdSTP = p.rcvdRSTP = false;
      return s;
    case PpmState::SEND_STP:
      p.mdelayWhile = p.bridge->migrateTime;
      p.sendRSTP = false;
      p.initPm = false;
      return PpmState::SENDING_STP;
    case PpmState::SENDING_STP:
      p.rcvdSTP = p.rcvdRSTP = false;
      return s;
  }
  return s;
}

std::optional<PpmState> ExitPpm(const StpPort& p, PpmState s) {
  const std::int32_t forceVersion = p.bridge->forceVersion;
  switch (s) {
    case PpmState::INIT:
      if (p.portEnabled && forceVersion == 2) return PpmState::SEND_RSTP;
      if (p.portEnabled && forceVersion < 2) return PpmState::SEND_STP;
      return std::nullopt;
    case PpmState::SENDING_RSTP:
      // While the timer runs, BPDUs heard are dropped by entering the same state again, so none is
      // left over to force a change at expiry.
      if (p.mdelayWhile != 0 && (p.rcvdSTP || p.rcvdRSTP)) return PpmState::SENDING_RSTP;
      if (p.mdelayWhile == 0 && p.rcvdSTP) return PpmState::SEND_STP;
      if (forceVersion < 2) return PpmState::SEND_STP;
      if (p.mcheck) return PpmState::SEND_RSTP;
      return std::nullopt;
    case PpmState::SENDING_STP:
      if (p.mdelayWhile != 0 && (p.rcvdSTP || p.rcvdRSTP)) return PpmState::SENDING_STP;
      if (p.mdelayWhile == 0 && p.rcvdRSTP && forceVersion >= 2) return PpmState::SEND_RSTP;
      // This ignores forceVersion, yet still settles: with forceVersion 0, SEND_RSTP clears
      // mcheck, then SENDING_RSTP hands over to SEND_STP.
      if (p.mcheck) return PpmState::SEND_RSTP;
      return std::nullopt;
    case PpmState::SEND_RSTP:
    case PpmState::SEND_STP:
      return std::nullopt;  // passing states; the machine never stays in one
  }
  return std::nullopt;
}

}  // namespace

void StpPort::PortProtocolMigration() {
  auto enter = CountingEntries(bridge->machineMoves, [this](PpmState s) { return EnterPpm(*this, s); });
  PpmState state;
  if (begin) {
    state = EnterState(PpmState::INIT, enter);
  } else {
    // A port disabled in a SENDING state stays in that state.
    if (!portEnabled && initPm) return;
    // initPm is tested first because INIT leaves sendRSTP as it was.
    state = initPm ? PpmState::INIT : (sendRSTP ? PpmState::SENDING_RSTP : PpmState::SENDING_STP);
  }
  RunMachine("Port Protocol Migration", *this, state, [this](PpmState s) { return ExitPpm(*this, s); }, enter);
}
