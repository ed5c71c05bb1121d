// 802.1D-2004 Port Transmit: every port with something new to say sends an
// RST BPDU, alternate and backup ports their agreements among them; the
// BPDU carries the designated priority vector and times, and the Agreement
// flag says agree. Hello time restarts after every transmission.
#include <optional>

#include "stp/machine.h"
#include "stp/port.h"
#include "stp/port_transmit_parts.h"

namespace {

enum class PtxState { IDLE, TRANSMIT_PERIODIC, TRANSMIT_CONFIG, TRANSMIT_TCN, TRANSMIT_RSTP };

// A pass (no buffer) only notes in txPending that a BPDU is due and leaves
// the machine in IDLE; the transmit task, with a buffer, writes it.
struct Transmitter {
  StpPort& p;
  Bpdu* buffer;
  bool written = false;

  PtxState Enter(PtxState s) {
    switch (s) {
      case PtxState::IDLE:
        p.helloWhen = p.HelloTime2004();
        return s;
      case PtxState::TRANSMIT_PERIODIC:
        p.newInfo = p.newInfo || p.role == DesignatedPort || (p.role == RootPort && p.tcWhile != 0);
        return PtxState::IDLE;
      case PtxState::TRANSMIT_CONFIG:
        p.newInfo = false;
        p.txConfig2004(*buffer);
        p.txCount += 1;
        p.tcAck = 0;
        break;
      case PtxState::TRANSMIT_TCN:
        p.newInfo = false;
        p.txTcn(*buffer);
        p.txCount += 1;
        break;
      case PtxState::TRANSMIT_RSTP:
        p.newInfo = false;
        p.txRstp2004(*buffer);
        p.txCount += 1;
        p.tcAck = 0;
        break;
    }
    written = true;
    p.txPending = false;
    return PtxState::IDLE;
  }

  std::optional<PtxState> Exit(PtxState) {
    if (p.helloWhen == 0) return PtxState::TRANSMIT_PERIODIC;
    if (!p.newInfo || p.txCount >= p.bridge->txHoldCount) return std::nullopt;
    std::optional<PtxState> to;
    if (p.sendRSTP)
      to = PtxState::TRANSMIT_RSTP;
    else if (p.role == RootPort)
      to = PtxState::TRANSMIT_TCN;
    else if (p.role == DesignatedPort)
      to = PtxState::TRANSMIT_CONFIG;
    if (to) p.txPending = true;
    if (!buffer || written) return std::nullopt;
    return to;
  }
};

}  // namespace

// The designated vector and times, and the Agreement flag says agree.
void StpPort::txRstp2004(Bpdu& b) const { StartRstBpdu(*this, b, designatedPriority, designatedTimes, agree); }

void StpPort::txConfig2004(Bpdu& b) const {
  StartInfoBpdu(*this, b, 0, bpdu::kTypeConfig, designatedPriority, designatedTimes);
  if (tcAck) b.flags |= bpdu::kTcAck;
}

bool StpPort::PortTransmit2004(Bpdu* buffer) {
  Transmitter tx{*this, buffer};
  // TRANSMIT_INIT, also while the port is disabled: a disabled port sends
  // nothing, and says what it knows as soon as it is enabled.
  if (begin || !portEnabled) {
    // A move only when it changes something, so that a disabled port's
    // passes can be still.
    if (!newInfo || txCount != 0 || txPending || helloWhen != HelloTime2004()) ++bridge->machineMoves;
    newInfo = true;
    txCount = 0;
    tx.Enter(PtxState::IDLE);
    txPending = false;
    return false;
  }
  if (!Selected() || updtInfo) return false;
  txPending = false;
  auto enter = CountingEntries(bridge->machineMoves, [&tx](PtxState s) { return tx.Enter(s); });
  RunMachine("Port Transmit", *this, PtxState::IDLE, [&tx](PtxState s) { return tx.Exit(s); }, enter);
  return tx.written;
}
