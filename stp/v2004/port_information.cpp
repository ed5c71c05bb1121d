// 802.1D-2004 Port Information: keeps, ages and replaces the port's
// information, and classifies each received message as superior, repeated
// or inferior designated information, or as a root, alternate or backup
// port's answer.
#include <optional>

#include "stp/machine.h"
#include "stp/port.h"

namespace {

// Maintains the information a port holds and decides what each arriving message does to it.
// PortInformation2004 derives the waiting state from infoIs, then ExitPim and EnterPim carry the
// machine through the passing states until it waits again. A message flagged by rcvdMsg goes
// through RECEIVE, where rcvInfo classifies it, to a state that records what matters and clears
// rcvdMsg. Ageing and superior information ask for a new role selection, whose answer comes back
// as updtInfo and leads to UPDATE.
enum class PimState {
  DISABLED,
  AGED,
  UPDATE,
  CURRENT,
  RECEIVE,
  SUPERIOR_DESIGNATED,
  REPEATED_DESIGNATED,
  INFERIOR_DESIGNATED,
  NOT_DESIGNATED,
  OTHER,
};

// Versions above 2 count too, so a newer bridge's RST BPDU is read as one.
bool IsRst(const Bpdu& m) { return m.version >= 2 && m.type == bpdu::kTypeRst; }

// The role a message conveys: a Configuration BPDU is a designated port's.
std::uint32_t ConveyedRole(const Bpdu& m) {
  if (IsRst(m)) return m.RoleBits();
  if (m.type == bpdu::kTypeConfig) return bpdu::kRoleDesignated;
  // TCN BPDUs end here, as does an RST type with a version below 2; rcvInfo makes OtherInfo of
  // them.
  return bpdu::kRoleUnknown;
}

// Priority vectors as 802.1D-2004 compares them: the fifth component is
// the receiving port's own identifier on both sides.
int Compare(const StpPriVect& a, const StpPriVect& b) { return ComparePriVect(a, b, false); }

PimState EnterPim(StpPort& p, PimState s) {
  switch (s) {
    case PimState::DISABLED:
      p.rcvdMsg = false;
      p.proposing = p.proposed = p.agree = p.agreed = false;
      p.rcvdInfoWhile = 0;
      p.infoIs = Disabled;
      p.SetReselect();
      p.SetSelected(false);
      return s;
    case PimState::AGED:
      p.infoIs = Aged;
      // AGED is left only once Selected() holds again with updtInfo set, which updtRolesTree does
      // for an aged port.
      p.SetReselect();
      p.SetSelected(false);
      return s;
    case PimState::UPDATE:
      p.proposing = p.proposed = false;
      // Judged before portPriority is overwritten, or both vectors would be equal and an outdated
      // agreement would pass. infoIs is still the old value too, so agreed survives only if the
      // port already held its own information and the new vector is no worse.
      p.agreed = p.agreed && p.betterorsameInfo(Mine);
      p.synced = p.synced && p.agreed;
      p.portPriority = p.designatedPriority;
      p.portTimes = p.designatedTimes;
      p.updtInfo = false;
      p.infoIs = Mine;
      p.newInfo = true;
      return PimState::CURRENT;
    case PimState::CURRENT:
      return s;
    case PimState::RECEIVE:
      // A TCN BPDU conveys no role, so it is other information; its
      // notification is taken here, or it would reach no machine.
      if (p.msg.type == bpdu::kTypeTcn) p.rcvdTcn = true;
      p.rcvdInfo = p.rcvInfo();
      switch (p.rcvdInfo) {
        case SuperiorDesignatedInfo:
          return PimState::SUPERIOR_DESIGNATED;
        case RepeatedDesignatedInfo:
          return PimState::REPEATED_DESIGNATED;
        case InferiorDesignatedInfo:
          return PimState::INFERIOR_DESIGNATED;
        case InferiorRootAlternateInfo:
          return PimState::NOT_DESIGNATED;
        default:
          return PimState::OTHER;
      }
    case PimState::SUPERIOR_DESIGNATED:
      p.agreed = p.proposing = false;
      p.recordProposal();
      p.setTcFlags2004();
      // Also needs the old portPriority and infoIs, so it precedes recordPriority and the change
      // to Received; an agree given while the port held its own information is dropped.
      p.agree = p.agree && p.betterorsameInfo(Received);
      p.recordPriority();
      p.recordTimes();
      p.updtRcvdInfoWhile2004();
      p.infoIs = Received;
      p.SetReselect();
      p.SetSelected(false);
      p.rcvdMsg = false;
      return PimState::CURRENT;
    case PimState::REPEATED_DESIGNATED:
      // Nothing the port holds has changed, so the timer restarts without a new role selection.
      p.recordProposal();
      p.setTcFlags2004();
      p.updtRcvdInfoWhile2004();
      p.rcvdMsg = false;
      return PimState::CURRENT;
    case PimState::INFERIOR_DESIGNATED:
      p.recordDispute();
      p.rcvdMsg = false;
      return PimState::CURRENT;
    case PimState::NOT_DESIGNATED:
      p.recordAgreement();
      p.setTcFlags2004();
      p.rcvdMsg = false;
      return PimState::CURRENT;
    case PimState::OTHER:
      p.rcvdMsg = false;
      return PimState::CURRENT;
  }
  return s;
}

std::optional<PimState> ExitPim(const StpPort& p, PimState s) {
  switch (s) {
    case PimState::DISABLED:
      // Re-entry clears rcvdMsg, so this cannot repeat for the same message.
      if (p.rcvdMsg) return PimState::DISABLED;
      if (p.portEnabled) return PimState::AGED;
      return std::nullopt;
    case PimState::AGED:
      if (p.Selected() && p.updtInfo) return PimState::UPDATE;
      return std::nullopt;
    case PimState::CURRENT:
      if (p.Selected() && p.updtInfo) return PimState::UPDATE;
      // Only received information ages, and a waiting message or update goes first because it may
      // refresh or replace it.
      if (p.infoIs == Received && p.rcvdInfoWhile == 0 && !p.updtInfo && !p.rcvdMsg) return PimState::AGED;
      // While an update is owed the message waits, so that it is compared with the vector the port
      // is about to hold.
      if (p.rcvdMsg && !p.updtInfo) return PimState::RECEIVE;
      return std::nullopt;
    case PimState::UPDATE:
    case PimState::RECEIVE:
    case PimState::SUPERIOR_DESIGNATED:
    case PimState::REPEATED_DESIGNATED:
    case PimState::INFERIOR_DESIGNATED:
    case PimState::NOT_DESIGNATED:
    case PimState::OTHER:
      return std::nullopt;  // passing states; the machine never stays in one
  }
  return std::nullopt;
}

}  // namespace

// Adds one second, in units of 1/256 second, and rounds to the nearest whole second: 300 gives 684
// / 256 = 2, so 512. The result can exceed 16 bits, so a caller storing it in a message age must
// clamp it.
std::int32_t AgeAfterHop(std::uint16_t messageAge) { return (messageAge + 256 + 128) / 256 * 256; }

// Compares only when the new information is of the kind already held; a change between Mine and
// Received gives false.
bool StpPort::betterorsameInfo(std::int32_t newInfoIs) const {
  if (newInfoIs == Received && infoIs == Received) return Compare(msg.vector, portPriority) <= 0;
  if (newInfoIs == Mine && infoIs == Mine) return Compare(designatedPriority, portPriority) <= 0;
  return false;
}

RcvdInfo StpPort::rcvInfo() const {
  const std::uint32_t conveyed = ConveyedRole(msg);
  const int order = Compare(msg.vector, portPriority);
  if (conveyed == bpdu::kRoleDesignated) {
    // Worse information from the bridge and port that sent what the port
    // holds replaces it as well.
    const bool sameSender = msg.vector.designatedBridgeId.unique == portPriority.designatedBridgeId.unique &&
                            msg.vector.designatedPortId.number == portPriority.designatedPortId.number;
    if (order < 0 || (order > 0 && sameSender)) return SuperiorDesignatedInfo;
    // An equal vector with changed times counts as superior, so that the new times are recorded
    // and roles selected again.
    if (order == 0) return msg.times == portTimes ? RepeatedDesignatedInfo : SuperiorDesignatedInfo;
    return InferiorDesignatedInfo;
  }
  if ((conveyed == bpdu::kRoleRoot || conveyed == bpdu::kRoleAltBackup) && order >= 0) return InferiorRootAlternateInfo;
  return OtherInfo;
}

// An answer that does not qualify as an agreement withdraws an earlier one but leaves proposing as
// it was.
void StpPort::recordAgreement() {
  if (rstpVersion() && operPointToPointMAC && msg.Has(bpdu::kAgreement)) {
    agreed = true;
    proposing = false;
  } else {
    agreed = false;
  }
}

// A learning sender of inferior information sets disputed, which sends a designated port that is
// not an edge port back to discarding.
void StpPort::recordDispute() {
  if (IsRst(msg) && msg.Has(bpdu::kLearning)) {
    disputed = true;
    agreed = false;
  }
}

// A Configuration BPDU also conveys the designated role, hence the separate IsRst test.
void StpPort::recordProposal() {
  if (ConveyedRole(msg) == bpdu::kRoleDesignated && IsRst(msg) && msg.Has(bpdu::kProposal)) proposed = true;
}

void StpPort::recordPriority() { portPriority = msg.vector; }

void StpPort::recordTimes() {
  constexpr std::uint16_t kMinHelloTime = 256;  // one second
  portTimes = msg.times;
  if (portTimes.helloTime < kMinHelloTime) portTimes.helloTime = kMinHelloTime;
}

void StpPort::setTcFlags2004() {
  if (msg.type == bpdu::kTypeTcn) {
    rcvdTcn = true;
    return;
  }
  // Flags are only raised here, so a later message without them does not cancel one still pending.
  if (msg.Has(bpdu::kTc)) rcvdTc = true;
  if (msg.Has(bpdu::kTcAck)) rcvdTcAck = true;
}

// Relies on portTimes being up to date. With maxAge 5120, a message age of 4864 becomes 5120 and
// is kept for three hello times, while 4992 becomes 5376 and expires at once.
void StpPort::updtRcvdInfoWhile2004() {
  rcvdInfoWhile = AgeAfterHop(portTimes.messageAge) <= portTimes.maxAge ? 3 * TimeToMs(portTimes.helloTime) : 0;
}

void StpPort::PortInformation2004() {
  PimState state = infoIs == Disabled ? PimState::DISABLED : infoIs == Aged ? PimState::AGED : PimState::CURRENT;
  auto enter = CountingEntries(bridge->machineMoves, [this](PimState s) { return EnterPim(*this, s); });
  // The test on infoIs keeps a port that is already disabled from entering DISABLED again on every
  // pass.
  if (begin || (!portEnabled && infoIs != Disabled)) state = EnterState(PimState::DISABLED, enter);
  RunMachine(
      "Port Information", *this, state, [this](PimState s) { return ExitPim(*this, s); }, enter);
}
