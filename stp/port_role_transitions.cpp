// Port Role Transitions: moves the port to its selected role and drives
// proposals and agreements, synchronisation and re-rooting.
#include <optional>

#include "stp/machine.h"
#include "stp/port.h"

namespace {

// Brings a port from its current role to selectedRole, then works through the handshakes that let
// it learn and forward. No state is stored: StateOf derives it from role and blockedEntered, and
// the Exit functions and EnterPrt move it on until no condition holds. An entry action therefore
// has to undo the condition that led to it. Ports of a bridge work together through sync, synced,
// reRoot and rrWhile, which setSyncBridge and setReRootBridge write and allSynced and reRooted
// read. Learn and forward are requests here; Port State Transition turns them into learning and
// forwarding.
enum class PrtState {
  INIT_PORT,
  BLOCK_PORT,
  BLOCKED_PORT,
  BACKUP_PORT,
  ROOT_PORT,
  REROOT,
  REROOTED,
  ROOT_LEARN,
  ROOT_FORWARD,
  ROOT_PROPOSED,
  ROOT_AGREED,
  DESIGNATED_PORT,
  DESIGNATED_PROPOSE,
  DESIGNATED_SYNCED,
  DESIGNATED_RETIRED,
  DESIGNATED_LISTEN,
  DESIGNATED_LEARN,
  DESIGNATED_FORWARD,
};

// Where each state hands over once its entry actions are done: the states
// that stand for a role stay.
PrtState ReturnTo(PrtState s) {
  switch (s) {
    case PrtState::BLOCK_PORT:
    case PrtState::BLOCKED_PORT:
    case PrtState::ROOT_PORT:
    case PrtState::DESIGNATED_PORT:
      return s;
    case PrtState::INIT_PORT:
      return PrtState::BLOCK_PORT;
    case PrtState::BACKUP_PORT:
      return PrtState::BLOCKED_PORT;
    case PrtState::REROOT:
    case PrtState::REROOTED:
    case PrtState::ROOT_LEARN:
    case PrtState::ROOT_FORWARD:
    case PrtState::ROOT_PROPOSED:
    case PrtState::ROOT_AGREED:
      return PrtState::ROOT_PORT;
    case PrtState::DESIGNATED_PROPOSE:
    case PrtState::DESIGNATED_SYNCED:
    case PrtState::DESIGNATED_RETIRED:
    case PrtState::DESIGNATED_LISTEN:
    case PrtState::DESIGNATED_LEARN:
    case PrtState::DESIGNATED_FORWARD:
      return PrtState::DESIGNATED_PORT;
  }
  return s;
}

PrtState EnterPrt(StpPort& p, PrtState s) {
  const std::int32_t fwdDelay = p.FwdDelay();
  switch (s) {
    case PrtState::INIT_PORT:
      // These values leave sync and reRoot set and synced clear; entering BLOCKED_PORT later
      // settles all three.
      p.role = DisabledPort;
      p.synced = false;
      p.reRoot = true;
      p.sync = true;
      p.fdWhile = fwdDelay;
      p.rrWhile = fwdDelay;
      p.rbWhile = 0;
      break;
    case PrtState::BLOCK_PORT:
      p.role = p.selectedRole;
      // Makes role equal to selectedRole, so the next pass resumes from StateOf instead of
      // entering the role again. With blockedEntered false, that pass finds BLOCK_PORT until the
      // port has stopped learning and forwarding.
      p.blockedEntered = false;
      p.forward = false;
      p.learn = false;
      break;
    case PrtState::BLOCKED_PORT:
      p.blockedEntered = true;
      p.fdWhile = fwdDelay;
      p.synced = true;
      p.rrWhile = 0;
      // The values just set for synced and rrWhile may be what another port's allSynced or
      // reRooted was waiting for, so the bridge's ports are kicked.
      p.KickBridgePorts();
      p.reRoot = false;
      p.sync = false;
      break;
    case PrtState::BACKUP_PORT:
      // ExitPrt reloads this after each countdown, so it starts to run down once the port stops
      // being a backup. Until it reaches 0, a new root port cannot skip the forward delay.
      p.rbWhile = 2 * p.HelloTime();
      break;
    case PrtState::ROOT_PORT:
      p.role = RootPort;
      p.rrWhile = fwdDelay;
      break;
    case PrtState::REROOT:
      // Sets reRoot on this port too, which ends the REROOT condition; once the port forwards,
      // REROOTED clears it.
      p.setReRootBridge();
      break;
    case PrtState::REROOTED:
      p.reRoot = false;
      break;
    case PrtState::ROOT_LEARN:
      // Reloading the timer means a second full delay before forwarding, unless the shortcut in
      // ExitRootPort applies.
      p.fdWhile = fwdDelay;
      p.learn = true;
      break;
    case PrtState::ROOT_FORWARD:
      p.fdWhile = 0;
      p.forward = true;
      break;
    case PrtState::ROOT_PROPOSED:
      // Asks every port to synchronise, this one included. Clearing proposed stops a repeat; the
      // port then waits with synced false until allSynced lets it take ROOT_AGREED.
      p.setSyncBridge();
      p.KickBridgePorts();
      p.proposed = false;
      break;
    case PrtState::ROOT_AGREED:
      p.sync = false;
      p.proposed = false;
      p.synced = true;
      // Makes a BPDU due, and in the draft its Agreement flag is taken from synced, set just
      // above.
      p.newInfo = true;
      break;
    case PrtState::DESIGNATED_PORT:
      p.role = DesignatedPort;
      break;
    case PrtState::DESIGNATED_PROPOSE:
      p.proposing = true;
      p.newInfo = true;
      break;
    case PrtState::DESIGNATED_SYNCED:
      // With rrWhile at 0, a reRoot still set leads to DESIGNATED_RETIRED instead of
      // DESIGNATED_LISTEN.
      p.rrWhile = 0;
      p.synced = true;
      p.sync = false;
      break;
    case PrtState::DESIGNATED_RETIRED:
      p.reRoot = false;
      break;
    case PrtState::DESIGNATED_LISTEN:
      // Withdraws both requests. Once Port State Transition has cleared learning and forwarding,
      // ExitDesignatedPort can take DESIGNATED_SYNCED, which answers the sync.
      p.forward = false;
      p.learn = false;
      p.fdWhile = fwdDelay;
      break;
    case PrtState::DESIGNATED_LEARN:
      p.learn = true;
      p.fdWhile = fwdDelay;
      break;
    case PrtState::DESIGNATED_FORWARD:
      p.forward = true;
      p.fdWhile = 0;
      break;
  }
  return ReturnTo(s);
}

// The tests of the other ports (reRooted, allSynced) walk the bridge's
// ports, so they come last in each condition.
std::optional<PrtState> ExitRootPort(const StpPort& p) {
  // The port advances when its delay has run out, or at once if it was not lately a backup, speaks
  // RSTP and no other port still has rrWhile running.
  auto mayAdvance = [&p] { return p.fdWhile == 0 || (p.rbWhile == 0 && p.rstpVersion() && p.reRooted()); };
  // Holds rrWhile at the full delay while the port is root: from 15000 a tick leaves 14000, and
  // entering ROOT_PORT restores 15000. After the role is lost it counts down and shows how
  // recently the port was root.
  if (p.rrWhile != p.FwdDelay()) return PrtState::ROOT_PORT;
  if (!p.forward && !p.reRoot) return PrtState::REROOT;
  if (p.forward && p.reRoot) return PrtState::REROOTED;
  if (!p.learn && !p.proposed && mayAdvance()) return PrtState::ROOT_LEARN;
  if (p.learn && !p.forward && !p.proposed && mayAdvance()) return PrtState::ROOT_FORWARD;
  if (p.proposed && !p.synced) return PrtState::ROOT_PROPOSED;
  // Also answers a proposal that reaches a port already synced, provided the other ports are
  // synced too.
  if ((p.proposed || !p.synced) && p.allSynced()) return PrtState::ROOT_AGREED;
  return std::nullopt;
}

std::optional<PrtState> ExitDesignatedPort(const StpPort& p) {
  if (!p.forward && !p.agreed && !p.proposing && !p.operEdge) return PrtState::DESIGNATED_PROPOSE;
  // The port counts as synced if it neither learns nor forwards, has an agreement, or is an edge
  // port. The last case, already synced, just clears a new sync request.
  if ((!p.learning && !p.forwarding && !p.synced) || (p.agreed && !p.synced) || (p.operEdge && !p.synced) ||
      (p.sync && p.synced))
    return PrtState::DESIGNATED_SYNCED;
  if (p.rrWhile == 0 && p.reRoot) return PrtState::DESIGNATED_RETIRED;
  // An edge port is exempt; any other port must stop before it can sync, or while a recent root
  // role of its own is still running out.
  if (((p.sync && !p.synced) || (p.reRoot && p.rrWhile != 0)) && !p.operEdge && (p.learn || p.forward))
    return PrtState::DESIGNATED_LISTEN;
  // An agreement or an edge port replaces the wait on fdWhile, so both steps can follow in one
  // run: DESIGNATED_LEARN reloads the timer, but agreed still lets DESIGNATED_FORWARD through.
  const bool mayAdvance = (p.fdWhile == 0 || p.agreed || p.operEdge) && (p.rrWhile == 0 || !p.reRoot) && !p.sync;
  if (mayAdvance && !p.learn) return PrtState::DESIGNATED_LEARN;
  if (mayAdvance && p.learn && !p.forward) return PrtState::DESIGNATED_FORWARD;
  return std::nullopt;
}

// The transitions out of a state that stands for a role: the first that
// holds, or none.
std::optional<PrtState> ExitPrt(const StpPort& p, PrtState s) {
  switch (s) {
    case PrtState::BLOCK_PORT:
      if (!p.learning && !p.forwarding) return PrtState::BLOCKED_PORT;
      return std::nullopt;
    case PrtState::BLOCKED_PORT:
      // Any departure from the resting values, such as a tick of fdWhile or a new sync, enters the
      // state again to restore them.
      if (p.fdWhile != p.FwdDelay() || p.sync || p.reRoot || !p.synced) return PrtState::BLOCKED_PORT;
      if (p.rbWhile != 2 * p.HelloTime() && p.role == BackupPort) return PrtState::BACKUP_PORT;
      return std::nullopt;
    case PrtState::ROOT_PORT:
      return ExitRootPort(p);
    case PrtState::DESIGNATED_PORT:
      return ExitDesignatedPort(p);
    case PrtState::INIT_PORT:
    case PrtState::BACKUP_PORT:
    case PrtState::REROOT:
    case PrtState::REROOTED:
    case PrtState::ROOT_LEARN:
    case PrtState::ROOT_FORWARD:
    case PrtState::ROOT_PROPOSED:
    case PrtState::ROOT_AGREED:
    case PrtState::DESIGNATED_PROPOSE:
    case PrtState::DESIGNATED_SYNCED:
    case PrtState::DESIGNATED_RETIRED:
    case PrtState::DESIGNATED_LISTEN:
    case PrtState::DESIGNATED_LEARN:
    case PrtState::DESIGNATED_FORWARD:
      return std::nullopt;  // passing states; the machine never stays in one
  }
  return std::nullopt;
}

// The state a port that has a role stands in.
PrtState StateOf(const StpPort& p) {
  if (p.role == RootPort) return PrtState::ROOT_PORT;
  if (p.role == DesignatedPort) return PrtState::DESIGNATED_PORT;
  return p.blockedEntered ? PrtState::BLOCKED_PORT : PrtState::BLOCK_PORT;
}

}  // namespace

void StpPort::setSyncBridge() {
  bridge->ForEachPort([](StpPort* p) {
    p->sync = true;
    p->NoteWritten();
  });
}

void StpPort::setReRootBridge() {
  bridge->ForEachPort([](StpPort* p) {
    p->reRoot = true;
    p->NoteWritten();
  });
}

bool StpPort::reRooted() const {
  // The caller is left out because a root port keeps its own rrWhile at the full delay and would
  // otherwise wait for itself.
  for (const StpPort* p : bridge->Ports())
    if (p != this && p->rrWhile != 0) return false;
  return true;
}

bool StpPort::allSynced() const {
  // The caller is left out because its own synced is set in ROOT_AGREED, which waits for this very
  // test.
  for (const StpPort* p : bridge->Ports())
    if (p != this && !p->synced) return false;
  return true;
}

void StpPort::PortRoleTransitions() {
  auto enter = CountingEntries(bridge->machineMoves, [this](PrtState s) { return EnterPrt(*this, s); });
  PrtState state;
  if (begin) {
    state = EnterState(PrtState::INIT_PORT, enter);
  } else {
    // While selection is unfinished or updtInfo is set, selectedRole may not match the port's
    // information, so nothing moves.
    if (!Selected() || updtInfo) return;
    state = StateOf(*this);
    if (role != selectedRole) {
      // Alternate, backup and disabled ports all enter through BLOCK_PORT, which copies the exact
      // role from selectedRole.
      const PrtState to = selectedRole == RootPort         ? PrtState::ROOT_PORT
                          : selectedRole == DesignatedPort ? PrtState::DESIGNATED_PORT
                                                           : PrtState::BLOCK_PORT;
      state = EnterState(to, enter);
    }
  }
  RunMachine("Port Role Transitions", *this, state, [this](PrtState s) { return ExitPrt(*this, s); }, enter);
}
