// A port's attachment to a LAN segment and the node callbacks that hand the
// BPDUs it sends and receives to the listeners, the trace among them, and
// take them in.
#include <vector>

#include "sim/lan.h"
#include "sim/world.h"
#include "stp/bpdu_listener.h"
#include "stp/port.h"

namespace {
// Both casts are unchecked, so the callbacks below may only be set on a node whose owner is a
// StpPort.
StpPort* PortOf(CObject* node) { return static_cast<StpPort*>(static_cast<Node*>(node)->owner); }
const Bpdu& BpduOf(const void* frame) { return *static_cast<const Bpdu*>(frame); }
}  // namespace

void PortRxFn(CObject* node, const void* frame, int) { PortOf(node)->ReceiveBpdu(BpduOf(frame)); }

void PortRxLoggedFn(CObject* node, const void* frame, int) {
  StpPort* port = PortOf(node);
  // Listeners are told before the port takes the BPDU in, so they see the port's variables as they
  // stood on arrival.
  NotifyBpduReceived(*port, BpduOf(frame));
  port->ReceiveBpdu(BpduOf(frame));
}

void PortTxLoggedFn(CObject* node, const void* frame, int flag) {
  NotifyBpduSent(*PortOf(node), BpduOf(frame));
  LanBroadcastFn(node, frame, flag);
}

void AttachToLan(StpPort* port, SimLan* lan) {
  port->node->Attach(lan->node, false);
  port->node->rxFn = PortRxLoggedFn;
  port->node->txFn = PortTxLoggedFn;
}

void DetachFromLan(StpPort* port) {
  port->node->Detach(false);
  port->node->rxFn = PortRxLoggedFn;
  port->node->txFn = PortTxLoggedFn;
}

void SetPortsFromLans(SimWorld* world) {
  std::vector<StpPort*> attached;
  for (SimLan* lan = world->lans->next; lan != world->lans; lan = lan->next) {
    if (!lan->node) continue;
    attached.clear();
    for (Node* n = lan->node->next; n != lan->node; n = n->next)
      if (auto* port = dynamic_cast<StpPort*>(n->owner)) attached.push_back(port);
    const std::size_t count = attached.size();
    for (StpPort* port : attached) {
      // Only nodes owned by ports were counted: one or two ports make the segment point-to-point,
      // three make it shared.
      port->operPointToPointMAC = count <= 2;
      // A port alone on its segment is disabled unless operEdge is set; as soon as a second port
      // is attached, both are enabled.
      if (!port->operEdge && count == 1)
        port->Disable();
      else
        port->Enable();
    }
  }
}
