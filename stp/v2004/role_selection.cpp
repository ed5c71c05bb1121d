// 802.1D-2004 Port Role Selection (updtRolesTree), once per bridge. Unlike
// the draft's, it never takes a path through information that came from
// this bridge itself, and it compares vectors without the receiving port.
#include <algorithm>
#include <cstdint>

#include "stp/bridge.h"
#include "stp/port.h"

void StpBridge::updtRolesTree() {
  StpPort* s = ports;
  rootPort = s;
  s->rootPriority = MakeBridgeVector(bridgeNumber, bridgePriority);
  const BridgeUnique& own = s->portPriority.designatedBridgeId.unique;

  ForEachPort([&](StpPort* p) {
    if (p->infoIs != Received) return;
    p->rootPriority = RootPathVector(*p);
    // Information this bridge sent itself is no way to the root.
    if (p->portPriority.designatedBridgeId.unique == own) return;
    if (IsBetterThan(p->rootPriority, rootPort->rootPriority)) rootPort = p;
  });

  StpTimes rootTimes = s->portTimes;
  if (rootPort != s) {
    rootTimes = rootPort->portTimes;
    rootTimes.messageAge =
        static_cast<std::uint16_t>(std::min<std::int32_t>(AgeAfterHop(rootTimes.messageAge), 0xFFFF));
  }

  ForEachPort([&](StpPort* p) {
    p->designatedPriority = DesignatedVector(*p);
    p->designatedTimes = rootTimes;
  });

  ForEachPort([&](StpPort* p) {
    switch (p->infoIs) {
      case Disabled:
        // updtInfo is cleared too, or a port disabled while it awaited an
        // update would keep its old role and its forwarding state.
        p->selectedRole = DisabledPort;
        p->updtInfo = false;
        break;
      case Aged:
        p->selectedRole = DesignatedPort;
        p->updtInfo = true;
        break;
      case Mine:
        p->selectedRole = DesignatedPort;
        if (ComparePriVect(p->portPriority, p->designatedPriority, false) != 0 || !(p->portTimes == rootTimes))
          p->updtInfo = true;
        break;
      case Received:
        if (p == rootPort) {
          p->selectedRole = RootPort;
          p->updtInfo = false;
        } else if (ComparePriVect(p->designatedPriority, p->portPriority, false) < 0) {
          p->selectedRole = DesignatedPort;
          p->updtInfo = true;
        } else {
          p->selectedRole = p->portPriority.designatedBridgeId.unique == own ? BackupPort : AlternatePort;
          p->updtInfo = false;
        }
        break;
    }
  });
}
