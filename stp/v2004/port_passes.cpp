// The order in which a port runs the 802.1D-2004 machines, on the same
// tasks as the draft's: Port Timers, Port Receive, Port Protocol Migration,
// Bridge Detection and Port Information, then (unless a role selection is
// owed) Port Role Transitions, Port State Transition, Topology Change and
// Port Transmit.
#include "stp/port.h"

namespace {

// What the other ports of the bridge read of this one (allSynced, reRooted):
// when it changes, their machines must look again, since in the standard
// every machine sees every change at once.
struct Seen {
  std::int32_t role;
  std::int32_t selectedRole;
  bool updtInfo;
  bool synced;
  bool rrWhileRuns;

  explicit Seen(const StpPort& p)
      : role(p.role),
        selectedRole(p.selectedRole),
        updtInfo(p.updtInfo),
        synced(p.synced),
        rrWhileRuns(p.rrWhile != 0) {}
  bool operator==(const Seen&) const = default;
};

}  // namespace

void StpPort::BeginPass2004() {
  begin = true;
  PortTimers();
  PortReceive();
  PortProtocolMigration2004();
  BridgeDetection();
  PortInformation2004();
  PortRoleTransitions2004();
  PortStateTransition();
  TopologyChange2004();
  PortTransmit2004(nullptr);
  begin = false;
}

void StpPort::RunPass2004() {
  const Seen before(*this);
  PortTimers();
  PortReceive();
  PortProtocolMigration2004();
  BridgeDetection();
  PortInformation2004();
  if (!bridge->reselect) {
    PortRoleTransitions2004();
    PortStateTransition();
    TopologyChange2004();
    PortTransmit2004(nullptr);
    if (txPending) txTask.Kick();
  }
  if (!(Seen(*this) == before)) KickBridgePorts();
}
