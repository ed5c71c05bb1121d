// Every field a port archives, once, in archive order (which is also their
// declaration order in StpPort). The archive writes and reads this list; the
// probe reads its variables through it; a test checks that the list covers
// the class and that a clone carries every variable.
#pragma once

#include <cstdint>
#include <variant>

#include "stp/port.h"

// A pointer to one field of a port, by kind.
using PortFieldMember =
    std::variant<bool StpPort::*, std::uint8_t StpPort::*, std::int32_t StpPort::*, PortId StpPort::*,
                 StpPriVect StpPort::*, StpTimes StpPort::*, StpPort* StpPort::*, StpBridge* StpPort::*,
                 Node* StpPort::*, Task StpPort::*, Bpdu StpPort::*, StpBpduTsAy StpPort::*,
                 host::HostRef StpPort::*, host::HostRef (StpPort::*)[StpPort::kHostCellCount]>;

struct PortField {
  const char* name;
  PortFieldMember member;
};

#define STP_PORT_FIELD(name) PortField{#name, &StpPort::name}

inline constexpr PortField kPortFields[] = {
    STP_PORT_FIELD(designatedPriority),
    STP_PORT_FIELD(portPriority),
    STP_PORT_FIELD(rootPriority),
    STP_PORT_FIELD(portId),
    STP_PORT_FIELD(portNumber),
    STP_PORT_FIELD(next),
    STP_PORT_FIELD(bridge),
    STP_PORT_FIELD(ownPortCost),
    STP_PORT_FIELD(role),
    STP_PORT_FIELD(selectedRole),
    STP_PORT_FIELD(infoIs),
    STP_PORT_FIELD(updtInfo),
    STP_PORT_FIELD(initPm),
    STP_PORT_FIELD(portEnabled),
    STP_PORT_FIELD(rcvdBpdu),
    STP_PORT_FIELD(rcvdRSTP),
    STP_PORT_FIELD(rcvdSTP),
    STP_PORT_FIELD(synced),
    STP_PORT_FIELD(agreed),
    STP_PORT_FIELD(proposed),
    STP_PORT_FIELD(proposing),
    STP_PORT_FIELD(newInfo),
    STP_PORT_FIELD(helloWhen),
    STP_PORT_FIELD(txCount),
    STP_PORT_FIELD(sendRSTP),
    STP_PORT_FIELD(tcWhile),
    STP_PORT_FIELD(fdWhile),
    STP_PORT_FIELD(rrWhile),
    STP_PORT_FIELD(rbWhile),
    STP_PORT_FIELD(mdelayWhile),
    STP_PORT_FIELD(rcvdInfoWhile),
    STP_PORT_FIELD(tcAck),
    STP_PORT_FIELD(rcvdTc),
    STP_PORT_FIELD(rcvdTcAck),
    STP_PORT_FIELD(rcvdTcn),
    STP_PORT_FIELD(tick),
    STP_PORT_FIELD(sync),
    STP_PORT_FIELD(reRoot),
    STP_PORT_FIELD(operPointToPointMAC),
    STP_PORT_FIELD(adminEdge),
    STP_PORT_FIELD(operEdge),
    STP_PORT_FIELD(learn),
    STP_PORT_FIELD(forward),
    STP_PORT_FIELD(forwarding),
    STP_PORT_FIELD(learning),
    STP_PORT_FIELD(begin),
    STP_PORT_FIELD(tcActive),
    STP_PORT_FIELD(tc),
    STP_PORT_FIELD(tcProp),
    STP_PORT_FIELD(mcheck),
    STP_PORT_FIELD(bridgeTimes),
    STP_PORT_FIELD(portTimes),
    STP_PORT_FIELD(designatedTimes),
    STP_PORT_FIELD(txPending),
    STP_PORT_FIELD(blockedEntered),
    STP_PORT_FIELD(node),
    STP_PORT_FIELD(smTask),
    STP_PORT_FIELD(txTask),
    STP_PORT_FIELD(msg),
    STP_PORT_FIELD(txQueueIsB),
    STP_PORT_FIELD(txQueueA),
    STP_PORT_FIELD(txQueueB),
    STP_PORT_FIELD(txLog),
    STP_PORT_FIELD(rxLog),
    STP_PORT_FIELD(slotIndex),
    STP_PORT_FIELD(farShowsTx),
    STP_PORT_FIELD(edgePort),
    STP_PORT_FIELD(plugged),
    STP_PORT_FIELD(hostShape),
    STP_PORT_FIELD(hostCells),
};

// What only 802.1D-2004 ports archive, after the list above, in this order;
// declared after the fields the archive skips.
inline constexpr PortField kPortFields2004[] = {
    STP_PORT_FIELD(agree),       STP_PORT_FIELD(disputed),       STP_PORT_FIELD(fdbFlush),
    STP_PORT_FIELD(rcvdMsg),     STP_PORT_FIELD(autoEdge),       STP_PORT_FIELD(rcvdInfo),
    STP_PORT_FIELD(edgeDelayWhile), STP_PORT_FIELD(tcmState),    STP_PORT_FIELD(ppmState),
};

#undef STP_PORT_FIELD

// The field of that name in either list, or null.
const PortField* FindPortField(const char* name);

// Calls fn with the port's field itself (a reference of its own type).
template <class Port, class Fn>
void VisitPortField(Port& port, const PortField& field, Fn&& fn) {
  std::visit([&](auto member) { fn(port.*member); }, field.member);
}
