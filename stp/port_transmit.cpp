// Port Transmit: decides when the port sends a BPDU and of which kind; the
// transmit task produces it and delivery hands it to the LAN a millisecond
// later.
#include "sim/lan.h"
#include "sim/world.h"
#include "stp/port.h"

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

// What RST and Configuration BPDUs carry alike.
void StartInfoBpdu(const StpPort& p, Bpdu& b, std::uint8_t version, std::uint8_t type) {
  b = Bpdu{};
  b.version = version;
  b.type = type;
  if (p.tcWhile != 0) b.flags |= bpdu::kTc;
  b.vector = p.portPriority;
  b.vector.bridgePortId = kBpduTxPortId;
  b.times = p.portTimes;
}

}  // namespace

void StpPort::txRstp(Bpdu& b) const {
  StartInfoBpdu(*this, b, 2, bpdu::kTypeRst);
  if (proposing) b.flags |= bpdu::kProposal;
  b.flags |= RoleFlagBits(role) << bpdu::kRoleShift;
  if (learning) b.flags |= bpdu::kLearning;
  if (forwarding) b.flags |= bpdu::kForwarding;
  if (synced) b.flags |= bpdu::kAgreement;
}

void StpPort::txConfig(Bpdu& b) const {
  StartInfoBpdu(*this, b, 0, bpdu::kTypeConfig);
  if (tcAck) b.flags |= bpdu::kTcAck;
}

void StpPort::txTcn(Bpdu& b) const {
  b = Bpdu{};
  b.version = 0;
  b.type = bpdu::kTypeTcn;
}

bool StpPort::PortTransmit(Bpdu* buffer) {
  if (begin) {
    // TRANSMIT_INIT
    newInfo = false;
    helloWhen = 0;
    txCount = 0;
  } else if (!Selected() || updtInfo) {
    return false;
  }

  enum class Tx { None, RSTP, TCN, CONFIG };
  bool written = false;
  for (int transitions = 0;; ++transitions) {
    if (transitions == kMachineTransitionCap) TransitionCapReached("Port Transmit", *this);
    // IDLE
    txPending = false;
    if (helloWhen == 0) {
      // TRANSMIT_PERIODIC
      newInfo = newInfo || role == DesignatedPort || (role == RootPort && tcWhile != 0);
      helloWhen = HelloTime();
      continue;
    }
    const bool mayTransmit = newInfo && txCount < bridge->txHoldCount && helloWhen != 0;
    Tx kind = Tx::None;
    if (mayTransmit && sendRSTP && (role == RootPort || role == DesignatedPort))
      kind = Tx::RSTP;
    else if (mayTransmit && !sendRSTP && role == RootPort)
      kind = Tx::TCN;
    else if (mayTransmit && !sendRSTP && role == DesignatedPort)
      kind = Tx::CONFIG;
    if (kind == Tx::None) return written;
    txPending = true;
    if (!buffer) return false;
    newInfo = false;
    switch (kind) {
      case Tx::RSTP:
        txRstp(*buffer);
        ++txCount;
        tcAck = 0;
        break;
      case Tx::TCN:
        txTcn(*buffer);
        ++txCount;
        break;
      default:
        txConfig(*buffer);
        ++txCount;
        tcAck = 0;
        break;
    }
    written = true;
  }
}

void PortTxTaskFn(CObject* subject, const void*, int) {
  StpPort* p = static_cast<StpPort*>(subject);
  Bpdu buffer;
  if (p->PortTransmit(&buffer)) {
    const StpBpduTs entry = StpBpduTs::Of(buffer, p->World()->Time(), p->LanNumber());
    p->CurrentTxQueue().Add(entry);
    p->txLog.Add(entry);
  }
  if (p->txPending) p->txTask.Kick();
}

void StpPort::DeliverQueue() {
  StpBpduTsAy& q = CurrentTxQueue();
  // What is produced from now on waits for the next millisecond.
  txQueueIsB = !txQueueIsB;
  if (portEnabled && node) {
    for (const StpBpduTs& entry : q) {
      Bpdu b = entry.bpdu;
      b.vector.bridgePortId = kBpduCopyPortId;
      node->Transmit(&b);
    }
  }
  // Dropped unsent when the port is disabled.
  q.RemoveAll();
}
