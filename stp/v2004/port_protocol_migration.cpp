// 802.1D-2004 Port Protocol Migration: sends RST BPDUs, and STP BPDUs once
// an STP bridge is heard after the migration delay.
#include <optional>

#include "stp/machine.h"
#include "stp/port.h"

namespace {

// The values of ppmState.
enum class PpmState : std::int32_t { CHECKING_RSTP = 0, SELECTING_STP = 1, SENSING = 2 };

// Stores the state in ppmState, from which the next pass resumes.
PpmState EnterPpm(StpPort& p, PpmState s) {
  p.ppmState = static_cast<std::int32_t>(s);
  switch (s) {
    case PpmState::CHECKING_RSTP:
      p.mcheck = false;
      p.sendRSTP = p.rstpVersion();
      p.mdelayWhile = p.bridge->migrateTime;
      break;
    case PpmState::SELECTING_STP:
      p.sendRSTP = false;
      p.mdelayWhile = p.bridge->migrateTime;
      break;
    case PpmState::SENSING:
      // Only BPDUs heard after this point can decide the next move.
      p.rcvdRSTP = p.rcvdSTP = false;
      break;
  }
  return s;
}

// A disabled port or mcheck takes SELECTING_STP to SENSING and from there to CHECKING_RSTP,
// because SENSING leaves mcheck set and only CHECKING_RSTP clears it.
std::optional<PpmState> ExitPpm(const StpPort& p, PpmState s) {
  switch (s) {
    case PpmState::CHECKING_RSTP:
      // Holds the delay at its full length while the port is disabled; once it equals migrateTime
      // again the test fails, so re-entry stops.
      if (p.mdelayWhile != p.bridge->migrateTime && !p.portEnabled) return PpmState::CHECKING_RSTP;
      if (p.mdelayWhile == 0) return PpmState::SENSING;
      return std::nullopt;
    case PpmState::SELECTING_STP:
      if (p.mdelayWhile == 0 || !p.portEnabled || p.mcheck) return PpmState::SENSING;
      return std::nullopt;
    case PpmState::SENSING:
      // Without the rstpVersion test, a bridge forced to STP would return to CHECKING_RSTP for
      // each RST BPDU noted, with sendRSTP still false.
      if (!p.portEnabled || p.mcheck || (p.rstpVersion() && !p.sendRSTP && p.rcvdRSTP))
        return PpmState::CHECKING_RSTP;
      if (p.sendRSTP && p.rcvdSTP) return PpmState::SELECTING_STP;
      return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

void StpPort::PortProtocolMigration2004() {
  auto enter = CountingEntries(bridge->machineMoves, [this](PpmState s) { return EnterPpm(*this, s); });
  PpmState state = static_cast<PpmState>(ppmState);
  if (begin) state = EnterState(PpmState::CHECKING_RSTP, enter);
  RunMachine("Port Protocol Migration", *this, state, [this](PpmState s) { return ExitPpm(*this, s); }, enter);
}
