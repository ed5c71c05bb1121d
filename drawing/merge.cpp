#include "drawing/merge.h"

#include <memory>
#include <vector>

#include "drawing/extract.h"
#include "sim/lan.h"
#include "sim/scenario.h"
#include "sim/world.h"
#include "stp/bridge.h"
#include "stp/port.h"

namespace drawing {

namespace {

constexpr int kDisplayCells = 4;

// The ports attached to a LAN, in ring order.
std::vector<StpPort*> AttachedPorts(const SimLan& lan) {
  std::vector<StpPort*> ports;
  for (Node* n = lan.node->next; n != lan.node; n = n->next)
    if (auto* port = dynamic_cast<StpPort*>(n->owner)) ports.push_back(port);
  return ports;
}

// The live bridge bound to the same bridge group as `fresh`; none for a
// bridge the live world does not know.
StpBridge* LiveBridge(const SimWorld& live, const StpBridge& fresh) {
  if (!fresh.hostShapes[0]) return nullptr;
  return live.FindBridgeByShape(fresh.hostShapes[0]);
}

// The port of `bridge` in the slot of `port`. Unlabelled slots have no
// shape to match by, so ports match by slot.
StpPort* SameSlot(const StpBridge& bridge, const StpPort& port) {
  if (port.slotIndex < 1 || port.slotIndex > StpBridge::kMaxPorts) return nullptr;
  return bridge.portSlots[port.slotIndex];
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
  for (int i = 0; i < kDisplayCells; ++i) port.hostCells[i] = from ? from->hostCells[i] : host::HostRef();
  port.farShowsTx = from && from->farShowsTx;
}

Status MergeTopology(CZelPage& page, host::Application& app) {
  SimScenario* live = page.m_pScenario;
  if (!live) return host::kInvalidArgument;
  std::unique_ptr<SimScenario> scratch(new SimScenario(page.m_scenarioTitle.c_str(), nullptr));
  page.m_pScenario = scratch.get();
  page.m_nextLanNumber = 1;
  const Status status = ExtractNetwork(page, app, false);
  page.m_pScenario = live;
  if (host::Failed(status)) return status;

  SimWorld& L = *live->tail;
  SimWorld& N = *scratch->head;
  SimLan* oldRing = L.lans;
  L.lans = SimLan::MakeSentinel(&L);

  for (SimLan* freshLan = N.lans->next; freshLan != N.lans; freshLan = freshLan->next) {
    auto* lan = new SimLan(&L, freshLan->number);  // owned by L's new ring
    const std::vector<StpPort*> attached = AttachedPorts(*freshLan);
    const std::size_t count = attached.size();
    for (StpPort* freshPort : attached) {
      StpBridge* B = LiveBridge(L, *freshPort->bridge);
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

  for (StpBridge* B = L.bridges->next; B != L.bridges; B = B->next) {
    StpBridge* fresh = B->hostShapes[0] ? N.FindBridgeByShape(B->hostShapes[0]) : nullptr;
    if (!fresh) continue;
    ApplyPower(*B, *fresh);
    B->ForEachPort([&](StpPort* P) {
      StpPort* freshPort = SameSlot(*fresh, *P);
      if (!freshPort || !freshPort->plugged || freshPort->node->IsAttached()) return;
      CopyPortDisplay(*P, freshPort);
      if (P->node->IsAttached()) Unplug(*P);
    });
  }

  for (SimLan* lan = oldRing->next; lan != oldRing;) {
    SimLan* after = lan->next;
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
    lan = after;
  }
  DestroyDetached(oldRing);
  return status;
}

}  // namespace drawing
