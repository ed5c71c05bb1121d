// Port Role Selection (updtRoleSelection), once per bridge.
#include <cstdint>

#include "stp/bridge.h"
#include "stp/port.h"

namespace {

// A root path cost plus a port's cost; stops at the largest cost instead of
// wrapping, which would make a long path look short.
std::uint32_t AddPathCost(std::uint32_t total, std::int32_t cost) {
  const std::uint64_t sum = std::uint64_t{total} + static_cast<std::uint32_t>(cost);
  return sum > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(sum);
}

}  // namespace

StpPriVect StpBridge::RootPathVector(const StpPort& port) const {
  StpPriVect v = port.portPriority;
  v.rootPathCost = AddPathCost(v.rootPathCost, port.ownPortCost);
  v.bridgePortId = port.portId;
  return v;
}

StpPriVect StpBridge::DesignatedVector(const StpPort& port) const {
  const StpPort* s = ports;
  StpPriVect v;
  if (rootPort == s) {
    v.rootId = s->portPriority.rootId;
    v.rootPathCost = s->portPriority.rootPathCost;
  } else {
    v.rootId = rootPort->portPriority.rootId;
    v.rootPathCost = AddPathCost(rootPort->portPriority.rootPathCost, rootPort->ownPortCost);
  }
  v.designatedBridgeId = s->portPriority.designatedBridgeId;
  v.designatedPortId = port.portId;
  v.bridgePortId = port.portId;
  return v;
}

void StpBridge::UpdtRoleSelection() {
  if (Is2004()) return updtRolesTree();
  StpPort* s = ports;
  rootPort = s;
  s->rootPriority = MakeBridgeVector(bridgeNumber, bridgePriority);

  ForEachPort([&](StpPort* p) {
    if (p->infoIs != Received) return;
    p->updtInfo = false;
    // Information that came from this bridge makes a backup, not an alternate.
    p->selectedRole = p->portPriority.designatedBridgeId == s->portPriority.designatedBridgeId ? BackupPort
                                                                                              : AlternatePort;
    p->rootPriority = RootPathVector(*p);
    // Strictly better only: on a tie the earlier port stays root port.
    if (IsBetterThan(p->rootPriority, rootPort->rootPriority)) rootPort = p;
  });
  if (rootPort != s) rootPort->selectedRole = RootPort;

  StpTimes rootTimes = rootPort->portTimes;
  if (rootPort != s)
    rootTimes.messageAge =
        MsToTime(TimeToMs(rootTimes.messageAge) + MessageAgeIncrement(rootTimes.maxAge));

  ForEachPort([&](StpPort* p) {
    p->designatedPriority = DesignatedVector(*p);
    p->designatedTimes = rootTimes;
    switch (p->infoIs) {
      case Disabled:
        p->selectedRole = DisabledPort;
        p->updtInfo = false;
        break;
      case Aged:
        p->selectedRole = DesignatedPort;
        p->updtInfo = true;
        break;
      case Mine:
        if (!IsSameAs(p->designatedPriority, p->portPriority) ||
            !SameTimerParams(p->designatedTimes, p->portTimes)) {
          p->selectedRole = DesignatedPort;
          p->updtInfo = true;
        }
        break;
      case Received:
        if (IsBetterThan(p->designatedPriority, p->portPriority)) {
          p->selectedRole = DesignatedPort;
          p->updtInfo = true;
        }
        break;
    }
  });
}
