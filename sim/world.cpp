#include "sim/world.h"

#include <algorithm>

#include "sim/archive.h"
#include "sim/lan.h"
#include "sim/scenario.h"
#include "sim/timer.h"
#include "stp/bridge.h"
#include "stp/port.h"

SIM_IMPLEMENT_SERIAL(SimWorld, CObject)

SimWorld::SimWorld() = default;

SimWorld::SimWorld(SimScenario* scenario_) : scenario(scenario_), next(this) {
  timerService = new SysTmrSrv(this);
  lans = SimLan::MakeSentinel(this);
  bridges = new StpBridge(this);
}

SimWorld::~SimWorld() {
  destroying = true;
  for (StpBridge* b : Bridges()) delete b;
  for (SimLan* l : Lans()) delete l;
  delete bridges;
  delete lans;
  delete timerService;
}

void SimWorld::Serialize(Archive& ar) {
  ar.IoRef(timerService);
  ar.IoRef(lans);
  ar.IoRef(bridges);
  ar.IoRef(scenario);
  ar.IoRef(next);
  ar.Io32(step);
}

namespace {

// Writes the world detached, so that the archive reaches neither the
// scenario nor the other worlds; puts both back however writing ends.
void WriteDetached(SimWorld& world, Archive& out) {
  struct Restore {
    SimWorld& w;
    SimScenario* scenario;
    SimWorld* next;
    ~Restore() {
      w.scenario = scenario;
      w.next = next;
    }
  } restore{world, world.scenario, world.next};
  world.scenario = nullptr;
  world.next = nullptr;
  out.WriteRoot(&world);
}

}  // namespace

SimWorld* SimWorld::Clone() {
  // A little room to spare, since a world's archive grows with its logs.
  Archive out(archiveSizeHint + archiveSizeHint / 16);
  WriteDetached(*this, out);
  archiveSizeHint = out.Size();
  Archive in(out.Data(), out.Size(), out.ObjectBytes());
  auto* copy = static_cast<SimWorld*>(in.ReadRoot(SIM_RUNTIME_CLASS(SimWorld)));
  copy->archiveSizeHint = archiveSizeHint;
  return copy;
}

std::vector<std::uint8_t> SimWorld::ArchiveBytes() {
  Archive out(archiveSizeHint + archiveSizeHint / 16);
  WriteDetached(*this, out);
  archiveSizeHint = out.Size();
  return out.TakeBytes();
}

std::int32_t SimWorld::Time() const { return timerService->time; }

void SimWorld::AddLan(SimLan* lan) { RingAppend(lans, lan); }

void SimWorld::RemoveLan(SimLan* lan) {
  RingUnlink(lan);
  lan->next = nullptr;
}

void SimWorld::AddBridge(StpBridge* bridge) {
  // After every bridge whose number is less or equal, compared unsigned.
  auto key = [](const StpBridge* b) { return static_cast<std::uint32_t>(b->bridgeNumber); };
  RingInsertOrdered(bridges, bridge, [&](const StpBridge* b) { return key(b) <= key(bridge); });
}

void SimWorld::RemoveBridge(StpBridge* bridge) {
  RingUnlink(bridge);
  bridge->next = nullptr;
}

SimLan* SimWorld::FindLan(std::int32_t number) const {
  for (SimLan* l : Lans())
    if (l->number == number) return l;
  return nullptr;
}

StpBridge* SimWorld::FindBridge(std::int32_t number) const {
  for (StpBridge* b : Bridges())
    if (b->bridgeNumber == number) return b;
  return nullptr;
}

StpBridge* SimWorld::FindBridgeByShape(const host::HostRef& shape) const {
  for (StpBridge* b : Bridges())
    if (b->hostShapes[StpBridge::kGroupShape] == shape) return b;
  return nullptr;
}

void SimWorld::StartBridges() {
  for (StpBridge* b : Bridges()) b->InitPorts();
}

void SimWorld::ClearBpduLogs() {
  DropBpduList();
  for (StpBridge* b : Bridges())
    for (StpPort* p : b->Ports()) {
      p->txLog.RemoveAll();
      p->rxLog.RemoveAll();
    }
}

void SimWorld::DeliverQueuedBpdus() {
  SettleTxQueues();
  for (StpBridge* b : Bridges())
    for (StpPort* p : b->Ports()) p->DeliverQueue();
}

void SimWorld::ListBpduPorts() {
  listedPorts_.clear();
  std::uint32_t order = 0;
  for (StpBridge* b : Bridges())
    for (StpPort* p : b->Ports()) {
      p->walkOrder = order++;
      if (!p->txQueueA.IsEmpty() || !p->txQueueB.IsEmpty() || !p->txLog.IsEmpty() || !p->rxLog.IsEmpty())
        listedPorts_.push_back(p);
    }
  listValid_ = true;
}

void SimWorld::DeliverListedBpdus() {
  if (!listValid_) ListBpduPorts();
  // What this millisecond logs makes the next list.
  delivering_.swap(listedPorts_);
  listedPorts_.clear();
  std::size_t queued = 0;
  for (StpPort* p : delivering_) {
    p->txLog.RemoveAll();
    p->rxLog.RemoveAll();
    if (!p->CurrentTxQueue().IsEmpty()) delivering_[queued++] = p;
  }
  delivering_.resize(queued);
  std::sort(delivering_.begin(), delivering_.end(),
            [](const StpPort* a, const StpPort* b) { return a->walkOrder < b->walkOrder; });
  // Each port's flag switches before its queue goes out, as in DeliverQueue;
  // nothing reads a flag while BPDUs are delivered.
  OweTxQueueSwitch();
  for (StpPort* p : delivering_) p->SendQueue(p->LastTxQueue());
  delivering_.clear();
}

void SimWorld::SettleTxQueues() {
  if (!txQueuesOwed_) return;
  for (StpBridge* b : Bridges())
    for (StpPort* p : b->Ports()) p->txQueueIsB = !p->txQueueIsB;
  txQueuesOwed_ = false;
}

void SimWorld::DropBpduList() {
  std::vector<StpPort*>().swap(listedPorts_);
  std::vector<StpPort*>().swap(delivering_);
  listValid_ = false;
}

bool SimWorld::Differs(const SimWorld& other, int mask) const {
  return AnyPair(bridges, other.bridges, [mask](StpBridge* a, StpBridge* b) {
    return a->power != b->power || AnyPair(a->ports, b->ports, [mask](StpPort* p, StpPort* q) {
             return ((mask & kDiffRole) && p->selectedRole != q->selectedRole) ||
                    ((mask & kDiffState) && (p->forwarding != q->forwarding || p->learning != q->learning)) ||
                    ((mask & kDiffTx) && !p->txLog.IsEmpty()) || ((mask & kDiffRx) && !p->rxLog.IsEmpty());
           });
  });
}
