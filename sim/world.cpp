#include "sim/world.h"

#include "sim/archive.h"
#include "sim/lan.h"
#include "sim/scenario.h"
#include "sim/timer.h"
#include "stp/bridge.h"
#include "stp/port.h"

SIM_IMPLEMENT_SERIAL(SimWorld, CObject)

namespace {

template <class Fn>
void ForEachBridge(const SimWorld* world, Fn fn) {
  for (StpBridge* b = world->bridges->next; b != world->bridges; b = b->next) fn(b);
}

}  // namespace

SimWorld::SimWorld() = default;

SimWorld::SimWorld(SimScenario* scenario_) : scenario(scenario_), next(this) {
  timerService = new SysTmrSrv(this);
  lans = SimLan::MakeSentinel(this);
  bridges = new StpBridge(this);
}

SimWorld::~SimWorld() {
  destroying = true;
  if (bridges) {
    for (StpBridge* b = bridges->next; b != bridges;) {
      StpBridge* after = b->next;
      delete b;
      b = after;
    }
  }
  if (lans) {
    for (SimLan* l = lans->next; l != lans;) {
      SimLan* after = l->next;
      delete l;
      l = after;
    }
  }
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

SimWorld* SimWorld::Clone() {
  // Detached while writing so that the archive reaches neither the scenario
  // nor the other worlds; put back however the copy ends.
  struct Restore {
    SimWorld* w;
    SimScenario* scenario;
    SimWorld* next;
    ~Restore() {
      w->scenario = scenario;
      w->next = next;
    }
  } restore{this, scenario, next};
  scenario = nullptr;
  next = nullptr;

  Archive out;
  out.WriteRoot(this);
  Archive in(out.TakeBytes());
  return static_cast<SimWorld*>(in.ReadRoot(SIM_RUNTIME_CLASS(SimWorld)));
}

std::int32_t SimWorld::Time() const { return timerService->time; }

void SimWorld::AddLan(SimLan* lan) {
  SimLan* last = lans;
  while (last->next != lans) last = last->next;
  last->next = lan;
  lan->next = lans;
}

void SimWorld::RemoveLan(SimLan* lan) {
  SimLan* prev = lan->next;
  while (prev->next != lan) prev = prev->next;
  prev->next = lan->next;
  lan->next = nullptr;
}

void SimWorld::AddBridge(StpBridge* bridge) {
  // After every bridge whose number is less or equal, compared unsigned.
  auto key = [](const StpBridge* b) { return static_cast<std::uint32_t>(b->bridgeNumber); };
  StpBridge* prev = bridges;
  while (prev->next != bridges && key(prev->next) <= key(bridge)) prev = prev->next;
  bridge->next = prev->next;
  prev->next = bridge;
}

void SimWorld::RemoveBridge(StpBridge* bridge) {
  StpBridge* prev = bridge->next;
  while (prev->next != bridge) prev = prev->next;
  prev->next = bridge->next;
  bridge->next = nullptr;
}

SimLan* SimWorld::FindLan(std::int32_t number) const {
  for (SimLan* l = lans->next; l != lans; l = l->next)
    if (l->number == number) return l;
  return nullptr;
}

StpBridge* SimWorld::FindBridgeByShape(const host::HostRef& shape) const {
  for (StpBridge* b = bridges->next; b != bridges; b = b->next)
    if (b->hostShapes[0] == shape) return b;
  return nullptr;
}

void SimWorld::StartBridges() {
  ForEachBridge(this, [](StpBridge* b) { b->InitPorts(); });
}

void SimWorld::ClearBpduLogs() {
  ForEachBridge(this, [](StpBridge* b) {
    b->ForEachPort([](StpPort* p) {
      p->txLog.RemoveAll();
      p->rxLog.RemoveAll();
    });
  });
}

void SimWorld::DeliverQueuedBpdus() {
  ForEachBridge(this, [](StpBridge* b) { b->ForEachPort([](StpPort* p) { p->DeliverQueue(); }); });
}

bool SimWorld::Differs(const SimWorld& other, int mask) const {
  for (StpBridge *a = bridges->next, *b = other.bridges->next; a != bridges && b != other.bridges;
       a = a->next, b = b->next) {
    if (a->power != b->power) return true;
    StpPort* sa = a->ports;
    StpPort* sb = b->ports;
    if (!sa || !sb) continue;
    for (StpPort *p = sa->next, *q = sb->next; p != sa && q != sb; p = p->next, q = q->next) {
      if ((mask & kDiffRole) && p->selectedRole != q->selectedRole) return true;
      if ((mask & kDiffState) && (p->forwarding != q->forwarding || p->learning != q->learning)) return true;
      if ((mask & kDiffTx) && !p->txLog.IsEmpty()) return true;
      if ((mask & kDiffRx) && !p->rxLog.IsEmpty()) return true;
    }
  }
  return false;
}
