// Port Role Transitions: moves the port to its selected role and drives
// proposals and agreements, synchronisation and re-rooting.
#include <optional>

#include "stp/port.h"

namespace {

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

// Where each state hands over once its entry actions are done.
PrtState ReturnTo(PrtState s) {
  switch (s) {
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
    default:
      return s;
  }
}

bool StandsForRole(PrtState s) { return ReturnTo(s) == s; }

}  // namespace

void StpPort::setSyncBridge() {
  bridge->ForEachPort([](StpPort* p) { p->sync = true; });
}

void StpPort::setReRootBridge() {
  bridge->ForEachPort([](StpPort* p) { p->reRoot = true; });
}

bool StpPort::reRooted() const {
  bool all = true;
  bridge->ForEachPort([&](StpPort* p) {
    if (p != this && p->rrWhile != 0) all = false;
  });
  return all;
}

bool StpPort::allSynced() const {
  bool all = true;
  bridge->ForEachPort([&](StpPort* p) {
    if (p != this && !p->synced) all = false;
  });
  return all;
}

void StpPort::PortRoleTransitions() {
  const std::int32_t fwdDelay = FwdDelay();
  const std::int32_t helloTime = HelloTime();

  auto enter = [&](PrtState s) {
    switch (s) {
      case PrtState::INIT_PORT:
        role = DisabledPort;
        synced = false;
        reRoot = true;
        sync = true;
        fdWhile = fwdDelay;
        rrWhile = fwdDelay;
        rbWhile = 0;
        break;
      case PrtState::BLOCK_PORT:
        role = selectedRole;
        blockedEntered = false;
        forward = false;
        learn = false;
        break;
      case PrtState::BLOCKED_PORT:
        blockedEntered = true;
        fdWhile = fwdDelay;
        synced = true;
        rrWhile = 0;
        KickBridgePorts();
        reRoot = false;
        sync = false;
        break;
      case PrtState::BACKUP_PORT:
        rbWhile = 2 * helloTime;
        break;
      case PrtState::ROOT_PORT:
        role = RootPort;
        rrWhile = fwdDelay;
        break;
      case PrtState::REROOT:
        setReRootBridge();
        break;
      case PrtState::REROOTED:
        reRoot = false;
        break;
      case PrtState::ROOT_LEARN:
        fdWhile = fwdDelay;
        learn = true;
        break;
      case PrtState::ROOT_FORWARD:
        fdWhile = 0;
        forward = true;
        break;
      case PrtState::ROOT_PROPOSED:
        setSyncBridge();
        KickBridgePorts();
        proposed = false;
        break;
      case PrtState::ROOT_AGREED:
        sync = false;
        proposed = false;
        synced = true;
        newInfo = true;
        break;
      case PrtState::DESIGNATED_PORT:
        role = DesignatedPort;
        break;
      case PrtState::DESIGNATED_PROPOSE:
        proposing = true;
        newInfo = true;
        break;
      case PrtState::DESIGNATED_SYNCED:
        rrWhile = 0;
        synced = true;
        sync = false;
        break;
      case PrtState::DESIGNATED_RETIRED:
        reRoot = false;
        break;
      case PrtState::DESIGNATED_LISTEN:
        forward = false;
        learn = false;
        fdWhile = fwdDelay;
        break;
      case PrtState::DESIGNATED_LEARN:
        learn = true;
        fdWhile = fwdDelay;
        break;
      case PrtState::DESIGNATED_FORWARD:
        forward = true;
        fdWhile = 0;
        break;
    }
  };

  // The transitions out of a state that stands for a role: the first that
  // holds, or none.
  auto exitOf = [&](PrtState s) -> std::optional<PrtState> {
    switch (s) {
      case PrtState::BLOCK_PORT:
        if (!learning && !forwarding) return PrtState::BLOCKED_PORT;
        return std::nullopt;
      case PrtState::BLOCKED_PORT:
        if (fdWhile != fwdDelay || sync || reRoot || !synced) return PrtState::BLOCKED_PORT;
        if (rbWhile != 2 * helloTime && role == BackupPort) return PrtState::BACKUP_PORT;
        return std::nullopt;
      case PrtState::ROOT_PORT: {
        const bool mayAdvance = fdWhile == 0 || (reRooted() && rbWhile == 0 && rstpVersion());
        if (rrWhile != fwdDelay) return PrtState::ROOT_PORT;
        if (!forward && !reRoot) return PrtState::REROOT;
        if (forward && reRoot) return PrtState::REROOTED;
        if (mayAdvance && !learn && !proposed) return PrtState::ROOT_LEARN;
        if (mayAdvance && learn && !forward && !proposed) return PrtState::ROOT_FORWARD;
        if (proposed && !synced) return PrtState::ROOT_PROPOSED;
        if (allSynced() && (proposed || !synced)) return PrtState::ROOT_AGREED;
        return std::nullopt;
      }
      case PrtState::DESIGNATED_PORT: {
        if (!forward && !agreed && !proposing && !operEdge) return PrtState::DESIGNATED_PROPOSE;
        if ((!learning && !forwarding && !synced) || (agreed && !synced) || (operEdge && !synced) ||
            (sync && synced))
          return PrtState::DESIGNATED_SYNCED;
        if (rrWhile == 0 && reRoot) return PrtState::DESIGNATED_RETIRED;
        if (((sync && !synced) || (reRoot && rrWhile != 0)) && !operEdge && (learn || forward))
          return PrtState::DESIGNATED_LISTEN;
        const bool mayAdvance = (fdWhile == 0 || agreed || operEdge) && (rrWhile == 0 || !reRoot) && !sync;
        if (mayAdvance && !learn) return PrtState::DESIGNATED_LEARN;
        if (mayAdvance && learn && !forward) return PrtState::DESIGNATED_FORWARD;
        return std::nullopt;
      }
      default:
        return std::nullopt;
    }
  };

  auto stateNow = [&] {
    if (role == RootPort) return PrtState::ROOT_PORT;
    if (role == DesignatedPort) return PrtState::DESIGNATED_PORT;
    return blockedEntered ? PrtState::BLOCKED_PORT : PrtState::BLOCK_PORT;
  };

  // Enters s and every state it passes through, ending in one that stands
  // for a role.
  auto go = [&](PrtState s) {
    for (;;) {
      enter(s);
      if (StandsForRole(s)) return s;
      s = ReturnTo(s);
    }
  };

  PrtState state;
  if (begin) {
    state = go(PrtState::INIT_PORT);
  } else {
    if (!Selected() || updtInfo) return;
    state = stateNow();
    if (role != selectedRole) {
      if (selectedRole == RootPort)
        state = go(PrtState::ROOT_PORT);
      else if (selectedRole == DesignatedPort)
        state = go(PrtState::DESIGNATED_PORT);
      else
        state = go(PrtState::BLOCK_PORT);
    }
  }

  for (int transitions = 0;; ++transitions) {
    if (transitions == kMachineTransitionCap) TransitionCapReached("Port Role Transitions", *this);
    const std::optional<PrtState> to = exitOf(state);
    if (!to) return;
    state = go(*to);
  }
}
