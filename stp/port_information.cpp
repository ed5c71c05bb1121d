// Port Information: keeps, ages and replaces the port's information, and
// takes in received BPDUs.
#include <optional>

#include "sim/task.h"
#include "sim/world.h"
#include "stp/machine.h"
#include "stp/port.h"

namespace {

enum class PimState { DISABLED, AGED, UPDATE, CURRENT, RECEIVE, SUPERIOR, REPEAT, AGREEMENT };

// Only an RST BPDU carries a port role, so its role bits are tested; a Config BPDU has none and
// counts as designated by its type alone.
bool IsDesignatedMsg(const Bpdu& m) {
  return (m.version == 2 && m.type == bpdu::kTypeRst && m.RoleBits() == bpdu::kRoleDesignated) ||
         ((m.version == 0 || m.version == 1) && m.type == bpdu::kTypeConfig);
}

bool IsRstBpdu(const Bpdu& m) { return m.version == 2 && m.type == bpdu::kTypeRst; }

// Entry actions. UPDATE, SUPERIOR, REPEAT and AGREEMENT pass straight on
// to CURRENT; RECEIVE goes where the received message's kind says.
PimState EnterPim(StpPort& p, PimState s) {
  switch (s) {
    case PimState::DISABLED:
      // Clearing rcvdBpdu discards a BPDU that came in while the port was disabled. It also ends
      // the loop in ExitPim, which re-enters DISABLED for as long as rcvdBpdu or updtInfo is set.
      p.rcvdSTP = p.rcvdRSTP = p.rcvdBpdu = false;
      p.portPriority = p.designatedPriority;
      p.portTimes = p.designatedTimes;
      p.updtInfo = p.proposing = p.proposed = p.agreed = false;
      p.rcvdInfoWhile = 0;
      p.infoIs = Disabled;
      p.SetReselect();
      p.SetSelected(false);
      return s;
    case PimState::AGED:
      p.infoIs = Aged;
      // Asks for a new role selection and marks the present one void. The port then stays in AGED
      // until Selected() holds again and updtInfo is set.
      p.SetReselect();
      p.SetSelected(false);
      return s;
    case PimState::UPDATE:
      p.portPriority = p.designatedPriority;
      p.portTimes = p.designatedTimes;
      p.updtInfo = false;
      p.synced = p.agreed = p.proposing = p.proposed = false;
      p.infoIs = Mine;
      p.newInfo = true;
      return PimState::CURRENT;
    case PimState::CURRENT:
      return s;
    case PimState::RECEIVE: {
      p.operEdge = false;
      // The message is classified first, because rcvBpdu compares it with portPriority and
      // portTimes, which SUPERIOR overwrites.
      const RcvdMsg t = p.rcvBpdu();
      p.updtBPDUVersion();
      p.setTcFlags();
      // Must be cleared before the machine is back in CURRENT, which would otherwise enter RECEIVE
      // again for the same message.
      p.rcvdBpdu = false;
      switch (t) {
        case SuperiorDesignatedMsg:
          return PimState::SUPERIOR;
        case RepeatedDesignatedMsg:
          return PimState::REPEAT;
        case ConfirmedRootMsg:
          return PimState::AGREEMENT;
        case OtherMsg:
          return PimState::CURRENT;
      }
      return PimState::CURRENT;
    }
    case PimState::SUPERIOR:
      // The neighbour's information replaces the port's own, so what was agreed or proposed on the
      // old information is dropped and roles must be selected anew.
      p.portPriority = p.msg.vector;
      p.portTimes = p.msg.times;
      p.rcvdInfoWhile = p.updtRcvdInfoWhile();
      p.synced = p.proposing = p.agreed = false;
      p.proposed = p.recordProposed();
      p.infoIs = Received;
      p.SetReselect();
      p.SetSelected(false);
      return PimState::CURRENT;
    case PimState::REPEAT:
      p.proposed = p.recordProposed();
      // The vector and times are unchanged, so only the timer is renewed and no role selection is
      // requested.
      p.rcvdInfoWhile = p.updtRcvdInfoWhile();
      p.KickBridgePorts();
      return PimState::CURRENT;
    case PimState::AGREEMENT:
      p.agreed = true;
      p.proposing = false;
      p.KickBridgePorts();
      return PimState::CURRENT;
  }
  return s;
}

std::optional<PimState> ExitPim(const StpPort& p, PimState s) {
  switch (s) {
    case PimState::DISABLED:
      // Tested before portEnabled, so that a pending updtInfo is cleared by re-entering DISABLED
      // before the port can leave for AGED.
      if (p.updtInfo) return PimState::DISABLED;
      if (p.portEnabled) return PimState::AGED;
      if (p.rcvdBpdu) return PimState::DISABLED;
      return std::nullopt;
    case PimState::AGED:
      if (p.Selected() && p.updtInfo) return PimState::UPDATE;
      return std::nullopt;
    case PimState::CURRENT:
      if (p.Selected() && p.updtInfo) return PimState::UPDATE;
      // Only received information ages. A waiting BPDU holds ageing back, since taking it in may
      // renew the timer.
      if (p.infoIs == Received && p.rcvdInfoWhile == 0 && !p.updtInfo && !p.rcvdBpdu) return PimState::AGED;
      if (p.rcvdBpdu && !p.updtInfo) return PimState::RECEIVE;
      return std::nullopt;
    case PimState::UPDATE:
    case PimState::RECEIVE:
    case PimState::SUPERIOR:
    case PimState::REPEAT:
    case PimState::AGREEMENT:
      return std::nullopt;  // passing states; the machine never stays in one
  }
  return std::nullopt;
}

}  // namespace

void StpPort::ReceiveBpdu(const Bpdu& b) {
  NoteWritten();
  if (v2004) return ReceiveBpdu2004(b);
  // Before role selection has given the port a role, nothing is taken in.
  if (role == DisabledPort) return;
  // Logged ahead of the version test below, so the log also lists BPDUs that an STP bridge does
  // not act on.
  LogBpdu(rxLog, StpBpduTs::Of(b, World()->Time(), LanNumber()));
  msg = b;
  msg.vector.bridgePortId = kBpduCopyPortId;
  // An STP bridge stores RST and TCN BPDUs but does not act on them.
  if (bridge->forceVersion < 2 && msg.type >= 2) return;
  rcvdBpdu = true;
  // msg holds a single BPDU and the next one overwrites it, so Port Information gets to take this
  // one in before smTask is run.
  PortInformation();
  smTask.Run();
}

RcvdMsg StpPort::rcvBpdu() const {
  const bool designated = IsDesignatedMsg(msg);
  const bool sameTimes = SameTimerParams(msg.times, portTimes);
  // News from the bridge already recorded as designated counts as superior even when it is worse:
  // if its root path cost rises from 200000 to 400000, the new value must replace the old. From
  // another bridge only a better vector does.
  if (designated && (IsBetterThan(msg.vector, portPriority) ||
                     (msg.vector.designatedBridgeId == portPriority.designatedBridgeId &&
                      (!IsSameAs(msg.vector, portPriority) || !sameTimes))))
    return SuperiorDesignatedMsg;
  if (designated && IsSameAs(msg.vector, portPriority) && sameTimes) return RepeatedDesignatedMsg;
  // An agreement counts only on a point-to-point link, sent by a root port, and only if it repeats
  // the very vector this designated port holds.
  if (operPointToPointMAC && IsRstBpdu(msg) && msg.RoleBits() == bpdu::kRoleRoot && role == DesignatedPort &&
      msg.vector.rootId == portPriority.rootId && IsSameAs(msg.vector, portPriority) &&
      msg.Has(bpdu::kAgreement))
    return ConfirmedRootMsg;
  return OtherMsg;
}

std::int32_t StpPort::updtRcvdInfoWhile() const {
  // The time the information may still live, at most three hello times. With max age 20 s, hello 2
  // s and an increment of 1 s, a message age of 1 s leaves 18 s, capped to 6 s; a message age of
  // 15 s leaves 4 s, kept as it is.
  const std::int32_t v =
      TimeToMs(msg.times.maxAge) - MessageAgeIncrement(msg.times.maxAge) - TimeToMs(msg.times.messageAge);
  // Information already too old gets 0, so CURRENT passes it on to AGED at once.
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
  // A TCN BPDU has no flags field, so the two flags read from it in the other branch are cleared
  // here.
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
  // The machine's state is not stored but recovered from infoIs: Mine and Received both mean
  // CURRENT. That is enough because the other states are passed through within one run.
  PimState state = infoIs == Disabled ? PimState::DISABLED : infoIs == Aged ? PimState::AGED : PimState::CURRENT;
  auto enter = CountingEntries(bridge->machineMoves, [this](PimState s) { return EnterPim(*this, s); });
  // A port that loses portEnabled is forced into DISABLED from whatever state it was in. The test
  // of infoIs keeps this from repeating on each later run, whereas begin forces the entry every
  // time.
  if (begin || (!portEnabled && infoIs != Disabled)) state = EnterState(PimState::DISABLED, enter);
  RunMachine("Port Information", *this, state, [this](PimState s) { return ExitPim(*this, s); }, enter);
}
