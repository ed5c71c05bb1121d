// Port Information: keeps, ages and replaces the port's information, and
// takes in received BPDUs.
#include "sim/task.h"
#include "sim/world.h"
#include "stp/port.h"

namespace {

enum class PimState { DISABLED, AGED, UPDATE, CURRENT, RECEIVE, SUPERIOR, REPEAT, AGREEMENT };

bool IsDesignatedMsg(const Bpdu& m) {
  return (m.version == 2 && m.type == bpdu::kTypeRst && m.RoleBits() == bpdu::kRoleDesignated) ||
         ((m.version == 0 || m.version == 1) && m.type == bpdu::kTypeConfig);
}

bool IsRstBpdu(const Bpdu& m) { return m.version == 2 && m.type == bpdu::kTypeRst; }

}  // namespace

void StpPort::ReceiveBpdu(const Bpdu& b) {
  // Before role selection has given the port a role, nothing is taken in.
  if (role == DisabledPort) return;
  rxLog.Add(StpBpduTs::Of(b, World()->Time(), LanNumber()));
  msg = b;
  msg.vector.bridgePortId = kBpduCopyPortId;
  // An STP bridge stores RST and TCN BPDUs but does not act on them.
  if (bridge->forceVersion < 2 && msg.type >= 2) return;
  rcvdBpdu = true;
  PortInformation();
  smTask.Run();
}

RcvdMsg StpPort::rcvBpdu() const {
  const bool designated = IsDesignatedMsg(msg);
  const bool sameTimes = SameTimerParams(msg.times, portTimes);
  if (designated && (IsBetterThan(msg.vector, portPriority) ||
                     (msg.vector.designatedBridgeId == portPriority.designatedBridgeId &&
                      (!IsSameAs(msg.vector, portPriority) || !sameTimes))))
    return SuperiorDesignatedMsg;
  if (designated && IsSameAs(msg.vector, portPriority) && sameTimes) return RepeatedDesignatedMsg;
  if (operPointToPointMAC && IsRstBpdu(msg) && msg.RoleBits() == bpdu::kRoleRoot && role == DesignatedPort &&
      msg.vector.rootId == portPriority.rootId && IsSameAs(msg.vector, portPriority) &&
      msg.Has(bpdu::kAgreement))
    return ConfirmedRootMsg;
  return OtherMsg;
}

std::int32_t StpPort::updtRcvdInfoWhile() const {
  const std::int32_t v =
      TimeToMs(msg.times.maxAge) - MessageAgeIncrement(msg.times.maxAge) - TimeToMs(msg.times.messageAge);
  if (v <= 0) return 0;
  const std::int32_t threeHellos = 3 * TimeToMs(msg.times.helloTime);
  return v < threeHellos ? v : threeHellos;
}

bool StpPort::recordProposed() const {
  return IsRstBpdu(msg) && msg.RoleBits() == bpdu::kRoleDesignated && msg.Has(bpdu::kProposal) &&
         operPointToPointMAC;
}

void StpPort::updtBPDUVersion() {
  if (IsRstBpdu(msg))
    rcvdRSTP = true;
  else if ((msg.version == 0 || msg.version == 1) && (msg.type == bpdu::kTypeConfig || msg.type == bpdu::kTypeTcn))
    rcvdSTP = true;
}

void StpPort::setTcFlags() {
  if (msg.type == bpdu::kTypeTcn) {
    rcvdTcn = true;
    rcvdTc = false;
    rcvdTcAck = false;
  } else {
    rcvdTcn = false;
    rcvdTc = msg.Has(bpdu::kTc);
    rcvdTcAck = msg.Has(bpdu::kTcAck);
  }
}

void StpPort::PortInformation() {
  auto stateNow = [this] {
    switch (infoIs) {
      case Disabled:
        return PimState::DISABLED;
      case Aged:
        return PimState::AGED;
      default:
        return PimState::CURRENT;
    }
  };

  // Entry actions; each returns the state the machine stands in afterwards
  // (the passing states go straight on to CURRENT).
  auto enter = [this](PimState s) {
    switch (s) {
      case PimState::DISABLED:
        rcvdSTP = rcvdRSTP = rcvdBpdu = false;
        portPriority = designatedPriority;
        portTimes = designatedTimes;
        updtInfo = proposing = proposed = agreed = false;
        rcvdInfoWhile = 0;
        infoIs = Disabled;
        SetReselect();
        SetSelected(false);
        return PimState::DISABLED;
      case PimState::AGED:
        infoIs = Aged;
        SetReselect();
        SetSelected(false);
        return PimState::AGED;
      case PimState::UPDATE:
        portPriority = designatedPriority;
        portTimes = designatedTimes;
        updtInfo = false;
        synced = agreed = proposing = proposed = false;
        infoIs = Mine;
        newInfo = true;
        return PimState::CURRENT;
      case PimState::RECEIVE: {
        operEdge = false;
        const RcvdMsg t = rcvBpdu();
        updtBPDUVersion();
        setTcFlags();
        rcvdBpdu = false;
        switch (t) {
          case SuperiorDesignatedMsg:
            return PimState::SUPERIOR;
          case RepeatedDesignatedMsg:
            return PimState::REPEAT;
          case ConfirmedRootMsg:
            return PimState::AGREEMENT;
          default:
            return PimState::CURRENT;
        }
      }
      case PimState::SUPERIOR:
        portPriority = msg.vector;
        portTimes = msg.times;
        rcvdInfoWhile = updtRcvdInfoWhile();
        synced = proposing = agreed = false;
        proposed = recordProposed();
        infoIs = Received;
        SetReselect();
        SetSelected(false);
        return PimState::CURRENT;
      case PimState::REPEAT:
        proposed = recordProposed();
        rcvdInfoWhile = updtRcvdInfoWhile();
        KickBridgePorts();
        return PimState::CURRENT;
      case PimState::AGREEMENT:
        agreed = true;
        proposing = false;
        KickBridgePorts();
        return PimState::CURRENT;
      case PimState::CURRENT:
        return PimState::CURRENT;
    }
    return PimState::CURRENT;
  };

  PimState state = stateNow();
  if (begin || (!portEnabled && infoIs != Disabled)) state = enter(PimState::DISABLED);

  for (int transitions = 0;; ++transitions) {
    if (transitions == kMachineTransitionCap) TransitionCapReached("Port Information", *this);
    PimState to;
    switch (state) {
      case PimState::DISABLED:
        if (updtInfo)
          to = PimState::DISABLED;
        else if (portEnabled)
          to = PimState::AGED;
        else if (rcvdBpdu)
          to = PimState::DISABLED;
        else
          return;
        break;
      case PimState::AGED:
        if (Selected() && updtInfo)
          to = PimState::UPDATE;
        else
          return;
        break;
      default:  // CURRENT
        if (Selected() && updtInfo)
          to = PimState::UPDATE;
        else if (infoIs == Received && rcvdInfoWhile == 0 && !updtInfo && !rcvdBpdu)
          to = PimState::AGED;
        else if (rcvdBpdu && !updtInfo)
          to = PimState::RECEIVE;
        else
          return;
        break;
    }
    // RECEIVE decides where it goes; follow passing states to CURRENT.
    state = enter(to);
    while (state != PimState::CURRENT && state != PimState::DISABLED && state != PimState::AGED)
      state = enter(state);
  }
}
