// Port Transmit: decides when the port sends a BPDU and of which kind; the
// transmit task produces it and delivery hands it to the LAN a millisecond
// later.
#include <optional>

#include "sim/lan.h"
#include "sim/world.h"
#include "stp/machine.h"
#include "stp/port.h"
#include "stp/port_transmit_parts.h"

namespace {

enum class PtxState { TRANSMIT_INIT, IDLE, TRANSMIT_PERIODIC, TRANSMIT_CONFIG, TRANSMIT_TCN, TRANSMIT_RSTP };

// Entry actions. Without a buffer to fill (a state-machine pass), a BPDU
// due stays in its TRANSMIT state with txPending set, for the transmit task
// to produce; with one, it is written and the machine goes back to IDLE.
// A pass enters IDLE, and a due BPDU's state, every time it runs: only the
// other entries count as moves of the machines.
struct Transmitter {
  StpPort& p;
  Bpdu* buffer;
  bool written = false;

  PtxState Enter(PtxState s) {
    switch (s) {
      case PtxState::TRANSMIT_INIT:
        ++p.bridge->machineMoves;
        p.newInfo = false;
        p.helloWhen = 0;
        p.txCount = 0;
        return PtxState::IDLE;
      case PtxState::IDLE:
        p.txPending = false;
        return s;
      case PtxState::TRANSMIT_PERIODIC:
        ++p.bridge->machineMoves;
        p.newInfo = p.newInfo || p.role == DesignatedPort || (p.role == RootPort && p.tcWhile != 0);
        p.helloWhen = p.HelloTime();
        return PtxState::IDLE;
      case PtxState::TRANSMIT_CONFIG:
      case PtxState::TRANSMIT_TCN:
      case PtxState::TRANSMIT_RSTP:
        return Send(s);
    }
    return s;
  }

  PtxState Send(PtxState s) {
    p.txPending = true;
    if (!buffer) return s;
    p.newInfo = false;
    if (s == PtxState::TRANSMIT_RSTP)
      p.txRstp(*buffer);
    else if (s == PtxState::TRANSMIT_TCN)
      p.txTcn(*buffer);
    else
      p.txConfig(*buffer);
    ++p.txCount;
    if (s != PtxState::TRANSMIT_TCN) p.tcAck = 0;
    written = true;
    return PtxState::IDLE;
  }
};

std::optional<PtxState> ExitPtx(const StpPort& p, PtxState s) {
  switch (s) {
    case PtxState::IDLE: {
      if (p.helloWhen == 0) return PtxState::TRANSMIT_PERIODIC;
      const bool mayTransmit = p.newInfo && p.txCount < p.bridge->txHoldCount && p.helloWhen != 0;
      if (mayTransmit && p.sendRSTP && (p.role == RootPort || p.role == DesignatedPort))
        return PtxState::TRANSMIT_RSTP;
      if (mayTransmit && !p.sendRSTP && p.role == RootPort) return PtxState::TRANSMIT_TCN;
      if (mayTransmit && !p.sendRSTP && p.role == DesignatedPort) return PtxState::TRANSMIT_CONFIG;
      return std::nullopt;
    }
    case PtxState::TRANSMIT_CONFIG:
    case PtxState::TRANSMIT_TCN:
    case PtxState::TRANSMIT_RSTP:
      return std::nullopt;  // only without a buffer: the transmit task goes on
    case PtxState::TRANSMIT_INIT:
    case PtxState::TRANSMIT_PERIODIC:
      return std::nullopt;  // passing states; the machine never stays in one
  }
  return std::nullopt;
}

}  // namespace

namespace {

std::uint32_t RoleFlagBits(std::int32_t role) {
  switch (role) {
    case RootPort:
      return bpdu::kRoleRoot;
    case DesignatedPort:
      return bpdu::kRoleDesignated;
    case AlternatePort:
    case BackupPort:
      return bpdu::kRoleAltBackup;
    default:
      return bpdu::kRoleUnknown;
  }
}

}  // namespace

void StartInfoBpdu(const StpPort& p, Bpdu& b, std::uint8_t version, std::uint8_t type, const StpPriVect& vector,
                   const StpTimes& times) {
  b = Bpdu{};
  b.version = version;
  b.type = type;
  if (p.tcWhile != 0) b.flags |= bpdu::kTc;
  b.vector = vector;
  b.vector.bridgePortId = kBpduTxPortId;
  b.times = times;
}

void StartRstBpdu(const StpPort& p, Bpdu& b, const StpPriVect& vector, const StpTimes& times, bool agreement) {
  StartInfoBpdu(p, b, 2, bpdu::kTypeRst, vector, times);
  if (p.proposing) b.flags |= bpdu::kProposal;
  b.flags |= RoleFlagBits(p.role) << bpdu::kRoleShift;
  if (p.learning) b.flags |= bpdu::kLearning;
  if (p.forwarding) b.flags |= bpdu::kForwarding;
  if (agreement) b.flags |= bpdu::kAgreement;
}

// The draft's agreement flag says synced.
void StpPort::txRstp(Bpdu& b) const { StartRstBpdu(*this, b, portPriority, portTimes, synced); }

void StpPort::txConfig(Bpdu& b) const {
  StartInfoBpdu(*this, b, 0, bpdu::kTypeConfig, portPriority, portTimes);
  if (tcAck) b.flags |= bpdu::kTcAck;
}

void StpPort::txTcn(Bpdu& b) const {
  b = Bpdu{};
  b.version = 0;
  b.type = bpdu::kTypeTcn;
}

bool StpPort::PortTransmit(Bpdu* buffer) {
  if (v2004) return PortTransmit2004(buffer);
  if (!begin && (!Selected() || updtInfo)) return false;
  Transmitter tx{*this, buffer};
  auto enter = [&tx](PtxState s) { return tx.Enter(s); };
  const PtxState state = EnterState(begin ? PtxState::TRANSMIT_INIT : PtxState::IDLE, enter);
  RunMachine("Port Transmit", *this, state, [this](PtxState s) { return ExitPtx(*this, s); }, enter);
  return tx.written;
}

void PortTxTaskFn(CObject* subject, const void*, int) {
  StpPort* p = static_cast<StpPort*>(subject);
  Bpdu buffer;
  if (p->PortTransmit(&buffer)) {
    const StpBpduTs entry = StpBpduTs::Of(buffer, p->World()->Time(), p->LanNumber());
    p->LogBpdu(p->txLog, entry);
    p->CurrentTxQueue().Add(entry);
  }
  if (p->txPending) p->txTask.Kick();
}

void StpPort::LogBpdu(StpBpduTsAy& log, const StpBpduTs& entry) {
  if (txLog.IsEmpty() && rxLog.IsEmpty()) World()->NoteBpduLogged(this);
  log.Add(entry);
  NoteWritten();
}

StpBpduTsAy& StpPort::CurrentTxQueue() { return txQueueIsB != World()->TxQueuesOwed() ? txQueueB : txQueueA; }

StpBpduTsAy& StpPort::LastTxQueue() { return txQueueIsB != World()->TxQueuesOwed() ? txQueueA : txQueueB; }

void StpPort::DeliverQueue() {
  StpBpduTsAy& q = CurrentTxQueue();
  // What is produced from now on waits for the next millisecond.
  txQueueIsB = !txQueueIsB;
  SendQueue(q);
}

void StpPort::SendQueue(StpBpduTsAy& q) {
  NoteWritten();
  if (portEnabled && node) {
    for (const StpBpduTs& entry : q) {
      Bpdu b = entry.bpdu;
      b.vector.bridgePortId = kBpduCopyPortId;
      node->Transmit(&b);
    }
  }
  // Dropped unsent when the port is disabled.
  q.Clear();
}
