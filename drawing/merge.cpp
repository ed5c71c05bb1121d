#include "drawing/merge.h"

#include <memory>
#include <vector>

#include "drawing/extract.h"
#include "sim/lan.h"
#include "sim/ring.h"
#include "sim/scenario.h"
#include "sim/world.h"
#include "stp/bridge.h"
#include "stp/port.h"

namespace drawing {

namespace {

// The ports attached to a LAN, in ring order.
std::vector<StpPort*> AttachedPorts(const SimLan& lan) {
  std::vector<StpPort*> ports;
  for (Node* n : MembersOf(lan.node))
    if (auto* port = dynamic_cast<StpPort*>(n->owner)) ports.push_back(port);
  return ports;
}

// The bridge of `world` bound to the same bridge group as `bridge`; none for
// a bridge the other world does not know.
StpBridge* MatchingBridge(const SimWorld& world, const StpBridge& bridge) {
  const host::HostRef& group = bridge.hostShapes[StpBridge::kGroupShape];
  return group ? world.FindBridgeByShape(group) : nullptr;
}

// The port of `bridge` in the slot of `port`. Unlabelled slots have no
// shape to match by, so ports match by slot.
StpPort* SameSlot(const StpBridge& bridge, const StpPort& port) {
  return port.slotIndex < 1 ? nullptr : bridge.PortAt(port.slotIndex);
}

// Carries the fresh bridge's power over to the live one, once per merge.
void ApplyPower(StpBridge& live, StpBridge& fresh) {
  if (fresh.applied) return;
  fresh.applied = true;
  if ((live.power == pow_ON) != (fresh.power == pow_ON)) {
    if (fresh.power == pow_ON)
      live.PowerOn();
    else
      live.PowerOff();
  }
  live.power = fresh.power;
}

void Unplug(StpPort& port) {
  if (port.node->IsAttached()) DetachFromLan(&port);
  port.Disable();
}

// Destroys a LAN of a ring that is no longer the world's, without walking
// that ring to unlink it.
void DestroyDetached(SimLan* lan) {
  lan->world = nullptr;
  delete lan;
}

}  // namespace

void CopyPortDisplay(StpPort& port, const StpPort* from) {
  for (int i = 0; i < StpPort::kHostCellCount; ++i) port.hostCells[i] = from ? from->hostCells[i] : host::HostRef();
  port.farShowsTx = from && from->farShowsTx;
}

Status MergeTopology(PageData& page, SimScenario& live, host::Application& app) {
  auto scratch = std::make_unique<SimScenario>(page.m_scenarioTitle.c_str());
  page.m_nextLanNumber = 1;
  const Status status = ExtractNetwork(page, *scratch, app, false);
  if (host::Failed(status)) return status;

  SimWorld& L = *live.tail;
  SimWorld& N = *scratch->head;
  SimLan* oldRing = L.lans;
  L.lans = SimLan::MakeSentinel(&L);

  for (SimLan* freshLan : N.Lans()) {
    auto* lan = new SimLan(&L, freshLan->number);  // owned by L's new ring
    const std::vector<StpPort*> attached = AttachedPorts(*freshLan);
    const std::size_t count = attached.size();
    for (StpPort* freshPort : attached) {
      StpBridge* B = MatchingBridge(L, *freshPort->bridge);
      StpPort* P = B ? SameSlot(*B, *freshPort) : nullptr;
      if (!P) continue;
      ApplyPower(*B, *freshPort->bridge);
      P->edgePort = P->adminEdge = P->operEdge = freshPort->edgePort;
      P->operPointToPointMAC = count <= 2;
      if (P->node->IsAttached()) P->node->Detach(true);
      if (B->power == pow_ON) {
        // The traced attachment, so the results file keeps this port's BPDUs.
        AttachToLan(P, lan);
        if (!P->operEdge && count <= 1)
          P->Disable();
        else
          P->Enable();
      } else {
        P->Disable();
      }
      CopyPortDisplay(*P, freshPort);
    }
  }

  for (StpBridge* B : L.Bridges()) {
    StpBridge* fresh = MatchingBridge(N, *B);
    if (!fresh) continue;
    ApplyPower(*B, *fresh);
    for (StpPort* P : B->Ports()) {
      StpPort* freshPort = SameSlot(*fresh, *P);
      if (!freshPort || !freshPort->plugged || freshPort->node->IsAttached()) continue;
      CopyPortDisplay(*P, freshPort);
      if (P->node->IsAttached()) Unplug(*P);
    }
  }

  for (SimLan* lan : MembersOf(oldRing)) {
    while (lan->node->next != lan->node) {
      auto* P = dynamic_cast<StpPort*>(lan->node->next->owner);
      if (!P) {
        lan->node->next->Detach(true);
        continue;
      }
      Unplug(*P);
      CopyPortDisplay(*P, nullptr);
    }
    DestroyDetached(lan);
  }
  DestroyDetached(oldRing);
  return status;
}

}  // namespace drawing
