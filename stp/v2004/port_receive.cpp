// 802.1D-2004 reception: the port takes in a BPDU, Port Receive hands it to
// Port Information as rcvdMsg, and notes that a bridge is on the LAN.
#include <optional>

#include "sim/world.h"
#include "stp/machine.h"
#include "stp/port.h"

namespace {

enum class PrxState { DISCARD, RECEIVE };

PrxState EnterPrx(StpPort& p, PrxState s) {
  switch (s) {
    case PrxState::DISCARD:
      p.rcvdBpdu = p.rcvdRSTP = p.rcvdSTP = false;
      p.rcvdMsg = false;
      p.edgeDelayWhile = p.bridge->migrateTime;
      break;
    case PrxState::RECEIVE:
      p.updtBPDUVersion();
      p.operEdge = p.rcvdBpdu = false;
      p.rcvdMsg = true;
      p.edgeDelayWhile = p.bridge->migrateTime;
      break;
  }
  return s;
}

// Both states go on to RECEIVE alike: DISCARD leaves rcvdMsg false.
std::optional<PrxState> ExitPrx(const StpPort& p, PrxState) {
  if (p.rcvdBpdu && p.portEnabled && !p.rcvdMsg) return PrxState::RECEIVE;
  return std::nullopt;
}

}  // namespace

void StpPort::ReceiveBpdu2004(const Bpdu& b) {
  // A disabled port's Port Receive discards what arrives.
  if (!portEnabled) return;
  LogBpdu(rxLog, StpBpduTs::Of(b, World()->Time(), LanNumber()));
  msg = b;
  msg.vector.bridgePortId = kBpduCopyPortId;
  // A bridge forced to STP takes no RST BPDU, as a bridge of the old
  // standard would not; it does take TCN BPDUs.
  if (bridge->forceVersion < 2 && msg.type == bpdu::kTypeRst) return;
  rcvdBpdu = true;
  PortReceive();
  PortInformation2004();
  smTask.Run();
}

void StpPort::PortReceive() {
  auto enter = CountingEntries(bridge->machineMoves, [this](PrxState s) { return EnterPrx(*this, s); });
  PrxState state = PrxState::RECEIVE;
  if (begin || ((rcvdBpdu || edgeDelayWhile != bridge->migrateTime) && !portEnabled))
    state = EnterState(PrxState::DISCARD, enter);
  RunMachine("Port Receive", *this, state, [this](PrxState s) { return ExitPrx(*this, s); }, enter);
}
