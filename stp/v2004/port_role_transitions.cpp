// 802.1D-2004 Port Role Transitions: moves the port to its selected role and
// drives proposals and agreements, synchronisation and re-rooting. Unlike
// the draft's machine, alternate and backup ports answer a proposal with an
// agreement, and a designated port that hears another designated port
// learning on its LAN (a dispute) goes back to discarding.
#include <optional>

#include "stp/machine.h"
#include "stp/port.h"

namespace {

// Moves a port into its selected role and decides when it may learn and forward. The waiting state
// is not stored: StateOf derives it from role and blockedEntered, then ExitPrt chooses a
// transition and EnterPrt carries out its actions. Learn and forward are set here as requests,
// while learning and forwarding are only read, to see whether a port has really stopped. Ports of
// a bridge depend on each other through sync, synced, reRoot and rrWhile, so requests to the whole
// bridge also kick the other ports.
enum class PrtState {
  INIT_PORT,
  DISABLE_PORT,
  DISABLED_PORT,
  ROOT_PORT,
  ROOT_PROPOSED,
  ROOT_AGREED,
  REROOT,
  ROOT_FORWARD,
  ROOT_LEARN,
  REROOTED,
  DESIGNATED_PORT,
  DESIGNATED_PROPOSE,
  DESIGNATED_SYNCED,
  DESIGNATED_RETIRED,
  DESIGNATED_DISCARD,
  DESIGNATED_LEARN,
  DESIGNATED_FORWARD,
  BLOCK_PORT,
  ALTERNATE_PORT,
  ALTERNATE_PROPOSED,
  ALTERNATE_AGREED,
  BACKUP_PORT,
};

// Where each state hands over once its entry actions are done: the states
// a port waits in stay.
PrtState ReturnTo(PrtState s) {
  switch (s) {
    case PrtState::INIT_PORT:
      return PrtState::DISABLE_PORT;
    case PrtState::ROOT_PROPOSED:
    case PrtState::ROOT_AGREED:
    case PrtState::REROOT:
    case PrtState::ROOT_FORWARD:
    case PrtState::ROOT_LEARN:
    case PrtState::REROOTED:
      return PrtState::ROOT_PORT;
    case PrtState::DESIGNATED_PROPOSE:
    case PrtState::DESIGNATED_SYNCED:
    case PrtState::DESIGNATED_RETIRED:
    case PrtState::DESIGNATED_DISCARD:
    case PrtState::DESIGNATED_LEARN:
    case PrtState::DESIGNATED_FORWARD:
      return PrtState::DESIGNATED_PORT;
    case PrtState::ALTERNATE_PROPOSED:
    case PrtState::ALTERNATE_AGREED:
    case PrtState::BACKUP_PORT:
      return PrtState::ALTERNATE_PORT;
    default:
      return s;
  }
}

// setSyncTree and setReRootTree: the other ports' machines must look again.
void SetSyncTree(StpPort& p) {
  p.setSyncBridge();
  p.KickBridgePorts();
}
void SetReRootTree(StpPort& p) {
  p.setReRootBridge();
  p.KickBridgePorts();
}

PrtState EnterPrt(StpPort& p, PrtState s) {
  switch (s) {
    case PrtState::INIT_PORT:
      p.role = DisabledPort;
      // The port starts out blocked and unsynced, with sync and reRoot pending; the later states
      // clear these flags.
      p.learn = p.forward = false;
      p.synced = false;
      p.sync = p.reRoot = true;
      p.rrWhile = p.FwdDelay2004();
      p.fdWhile = p.MaxAge2004();
      p.rbWhile = 0;
      break;
    case PrtState::DISABLE_PORT:
    case PrtState::BLOCK_PORT:
      p.role = p.selectedRole;
      p.learn = p.forward = false;
      // Stays false until learning and forwarding have both ended, which lets StateOf tell a port
      // still stopping from one that has stopped.
      p.blockedEntered = false;
      break;
    case PrtState::DISABLED_PORT:
      // Must be the same value ExitPrt compares with, or the state would be entered without end.
      p.fdWhile = p.MaxAge2004();
      p.synced = true;
      p.rrWhile = 0;
      p.sync = p.reRoot = false;
      p.blockedEntered = true;
      break;
    case PrtState::ROOT_PORT:
      p.role = RootPort;
      // Keeps the timer full for as long as the port is root, so it starts to run down only after
      // the port loses that role.
      p.rrWhile = p.FwdDelay2004();
      break;
    case PrtState::ROOT_PROPOSED:
    case PrtState::ALTERNATE_PROPOSED:
      // Clearing proposed does not lose the proposal: agree is still false, so the agreement
      // follows once allSynced2004 holds.
      SetSyncTree(p);
      p.proposed = false;
      break;
    case PrtState::ROOT_AGREED:
      p.proposed = p.sync = false;
      p.agree = true;
      // Makes Port Transmit send the agreement.
      p.newInfo = true;
      break;
    case PrtState::REROOT:
      SetReRootTree(p);
      break;
    case PrtState::ROOT_FORWARD:
      p.fdWhile = 0;
      p.forward = true;
      break;
    case PrtState::ROOT_LEARN:
      // Starts a second wait, so a root port relying on the timer alone waits once before learning
      // and again before forwarding.
      p.fdWhile = p.forwardDelay();
      p.learn = true;
      break;
    case PrtState::REROOTED:
    case PrtState::DESIGNATED_RETIRED:
      p.reRoot = false;
      break;
    case PrtState::DESIGNATED_PORT:
      p.role = DesignatedPort;
      break;
    case PrtState::DESIGNATED_PROPOSE:
      p.proposing = true;
      // Bridge Detection may take the port for an edge port if this runs out with the proposal
      // unanswered, so each new proposal restarts it.
      p.edgeDelayWhile = p.EdgeDelay();
      p.newInfo = true;
      break;
    case PrtState::DESIGNATED_SYNCED:
      // Ends the re-root wait as well; a reRoot still pending can then be retired.
      p.rrWhile = 0;
      p.synced = true;
      p.sync = false;
      break;
    case PrtState::DESIGNATED_DISCARD:
      // The dispute is used up here, or the port would be sent back to discarding as soon as it
      // learned again.
      p.learn = p.forward = p.disputed = false;
      p.fdWhile = p.forwardDelay();
      break;
    case PrtState::DESIGNATED_LEARN:
      p.learn = true;
      p.fdWhile = p.forwardDelay();
      break;
    case PrtState::DESIGNATED_FORWARD:
      p.forward = true;
      p.fdWhile = 0;
      p.agreed = p.sendRSTP;
      break;
    case PrtState::ALTERNATE_PORT:
      // forwardDelay, which the state's own test compares with: FwdDelay
      // here would make a port sending RST BPDUs enter the state forever.
      p.fdWhile = p.forwardDelay();
      p.synced = true;
      p.rrWhile = 0;
      p.sync = p.reRoot = false;
      p.blockedEntered = true;
      break;
    case PrtState::ALTERNATE_AGREED:
      p.proposed = false;
      p.agree = true;
      p.newInfo = true;
      break;
    case PrtState::BACKUP_PORT:
      // Remembers for a while that the port was a backup: while rbWhile runs, a port that becomes
      // root has to wait for fdWhile.
      p.rbWhile = 2 * p.HelloTime2004();
      break;
  }
  return ReturnTo(s);
}

// Both ROOT_LEARN and ROOT_FORWARD wait for this. The tests of the other
// ports (reRooted, allSynced) walk the bridge's ports, so they come last.
bool RootMayAdvance(const StpPort& p) {
  // Either the forward delay has run out or, with RSTP, the port is no recent backup and the
  // others have given way.
  return p.fdWhile == 0 || (p.rbWhile == 0 && p.rstpVersion() && p.reRooted());
}

std::optional<PrtState> ExitRootPort(const StpPort& p) {
  if (p.proposed && !p.agree) return PrtState::ROOT_PROPOSED;
  // The second half answers a repeated proposal at once, since agree already stands and the other
  // ports need no new synchronisation.
  if ((!p.agree && p.allSynced2004()) || (p.proposed && p.agree)) return PrtState::ROOT_AGREED;
  if (!p.forward && !p.reRoot) return PrtState::REROOT;
  // Tops up rrWhile whenever it has begun to count down.
  if (p.rrWhile != p.FwdDelay2004()) return PrtState::ROOT_PORT;
  if (p.reRoot && p.forward) return PrtState::REROOTED;
  // If the port may advance without the timer, both steps can follow in one run: learn is set
  // first, and the next test then finds learn without forward.
  if (!p.learn && RootMayAdvance(p)) return PrtState::ROOT_LEARN;
  if (p.learn && !p.forward && RootMayAdvance(p)) return PrtState::ROOT_FORWARD;
  return std::nullopt;
}

// The order of the tests matters: a port proposes and settles its sync state before it is stopped
// or allowed to advance. For example, a discarding port that has proposed waits on fdWhile; when
// recordAgreement sets agreed, mayAdvance turns true, and it learns and then forwards without the
// delay, provided no sync or re-root holds it back.
std::optional<PrtState> ExitDesignatedPort(const StpPort& p) {
  if (!p.forward && !p.agreed && !p.proposing && !p.operEdge) return PrtState::DESIGNATED_PROPOSE;
  // Counts as synced when discarding, agreed or an edge port; the last case only clears a sync
  // request that is already met.
  if ((!p.learning && !p.forwarding && !p.synced) || (p.agreed && !p.synced) || (p.operEdge && !p.synced) ||
      (p.sync && p.synced))
    return PrtState::DESIGNATED_SYNCED;
  if (p.rrWhile == 0 && p.reRoot) return PrtState::DESIGNATED_RETIRED;
  // An edge port is exempt from all three reasons to stop.
  if (((p.sync && !p.synced) || (p.reRoot && p.rrWhile != 0) || p.disputed) && !p.operEdge &&
      (p.learn || p.forward))
    return PrtState::DESIGNATED_DISCARD;
  const bool mayAdvance = (p.fdWhile == 0 || p.agreed || p.operEdge) && (p.rrWhile == 0 || !p.reRoot) && !p.sync;
  if (mayAdvance && !p.learn) return PrtState::DESIGNATED_LEARN;
  if (mayAdvance && p.learn && !p.forward) return PrtState::DESIGNATED_FORWARD;
  return std::nullopt;
}

std::optional<PrtState> ExitAlternatePort(const StpPort& p) {
  if (p.proposed && !p.agree) return PrtState::ALTERNATE_PROPOSED;
  if ((!p.agree && p.allSynced2004()) || (p.proposed && p.agree)) return PrtState::ALTERNATE_AGREED;
  if (p.rbWhile != 2 * p.HelloTime2004() && p.role == BackupPort) return PrtState::BACKUP_PORT;
  // A sync or reRoot request from another port is met by entering the state again, which clears
  // the flags; a blocked port has nothing to stop.
  if (p.fdWhile != p.forwardDelay() || p.sync || p.reRoot || !p.synced) return PrtState::ALTERNATE_PORT;
  return std::nullopt;
}

std::optional<PrtState> ExitPrt(const StpPort& p, PrtState s) {
  switch (s) {
    case PrtState::DISABLE_PORT:
      // Waits for the port to have stopped in fact, since learn and forward are only requests.
      if (!p.learning && !p.forwarding) return PrtState::DISABLED_PORT;
      return std::nullopt;
    case PrtState::DISABLED_PORT:
      if (p.fdWhile != p.MaxAge2004() || p.sync || p.reRoot || !p.synced) return PrtState::DISABLED_PORT;
      return std::nullopt;
    case PrtState::ROOT_PORT:
      return ExitRootPort(p);
    case PrtState::DESIGNATED_PORT:
      return ExitDesignatedPort(p);
    case PrtState::BLOCK_PORT:
      if (!p.learning && !p.forwarding) return PrtState::ALTERNATE_PORT;
      return std::nullopt;
    case PrtState::ALTERNATE_PORT:
      return ExitAlternatePort(p);
    default:
      return std::nullopt;  // passing states; the machine never stays in one
  }
}

// The state a port waits in, from its role.
PrtState StateOf(const StpPort& p) {
  switch (p.role) {
    case RootPort:
      return PrtState::ROOT_PORT;
    case DesignatedPort:
      return PrtState::DESIGNATED_PORT;
    case DisabledPort:
      return p.blockedEntered ? PrtState::DISABLED_PORT : PrtState::DISABLE_PORT;
    // Alternate and backup ports share these states; role alone tells them apart.
    default:
      return p.blockedEntered ? PrtState::ALTERNATE_PORT : PrtState::BLOCK_PORT;
  }
}

PrtState StateForSelectedRole(std::int32_t selectedRole) {
  switch (selectedRole) {
    case DisabledPort:
      return PrtState::DISABLE_PORT;
    case RootPort:
      return PrtState::ROOT_PORT;
    case DesignatedPort:
      return PrtState::DESIGNATED_PORT;
    // Also taken on a change between alternate and backup, so the port passes through BLOCK_PORT
    // again and picks up the new role there.
    default:
      return PrtState::BLOCK_PORT;
  }
}

}  // namespace

// True only if every port has its selected role, owes no update and is synced; a root port need
// not be synced. A single port still changing role is enough to hold back the agreement.
bool StpPort::allSynced2004() const {
  if (!Selected()) return false;
  for (const StpPort* q : bridge->Ports())
    if (q->role != q->selectedRole || q->updtInfo || (!q->synced && q->role != RootPort)) return false;
  return true;
}

void StpPort::PortRoleTransitions2004() {
  auto enter = CountingEntries(bridge->machineMoves, [this](PrtState s) { return EnterPrt(*this, s); });
  PrtState state = StateOf(*this);
  // Comes before the check on Selected(), so initialisation does not wait for a role selection.
  if (begin) state = EnterState(PrtState::INIT_PORT, enter);
  // Every transition but the unconditional ones waits for this.
  if (!Selected() || updtInfo) return;
  // A changed role overrides whatever state the port was waiting in; RunMachine then continues
  // from the new one.
  if (role != selectedRole) state = EnterState(StateForSelectedRole(selectedRole), enter);
  RunMachine("Port Role Transitions", *this, state, [this](PrtState s) { return ExitPrt(*this, s); }, enter);
}
