/*
 * Drives a bridge by two callbacks on the world's simulated time. The tick callback marks a tick
 * as pending and kicks the bridge task; the task passes the tick to the ports, selects roles if
 * reselect is set, and then kicks the port tasks. The rest builds, archives, copies and destroys
 * bridges. Serialize, CopyFrom and MoveRefs each go through the pointer members, so a new one has
 * to be added to all three.
 */
#include "stp/bridge.h"

#include "sim/archive.h"
#include "sim/callbacks.h"
#include "sim/timer.h"
#include "sim/world.h"
#include "stp/port.h"

SIM_IMPLEMENT_SERIAL(StpBridge, CObject)

namespace {

// The bridge model's entries of the callback table. Installed from here
// because every world links this file (its sentinel bridge), so a clone
// always finds them.
const bool kCallbacksInstalled = [] {
  // Joining with &= runs every Install, where && would stop at the first that fails.
  bool ok = SimCallbackTable::Install(SimCallbackTable::kPortTxTaskFn, PortTxTaskFn);
  ok &= SimCallbackTable::Install(SimCallbackTable::kPortSmTaskFn, PortSmTaskFn);
  ok &= SimCallbackTable::Install(SimCallbackTable::kBridgeTaskFn, BridgeTaskFn);
  ok &= SimCallbackTable::Install(SimCallbackTable::kBridgeTickFn, BridgeTickFn);
  ok &= SimCallbackTable::Install(SimCallbackTable::kPortRxLoggedFn, PortRxLoggedFn);
  ok &= SimCallbackTable::Install(SimCallbackTable::kPortTxLoggedFn, PortTxLoggedFn);
  ok &= SimCallbackTable::Install(SimCallbackTable::kPortRxFn, PortRxFn);
  return ok;
}();

}  // namespace

const char* PowerStateName(std::int32_t power) {
  switch (power) {
    case pow_notused:
      return "pow_notused";
    case pow_ON:
      return "pow_ON";
    case pow_Starting:
      return "pow_Starting";
    case pow_OFF:
      return "pow_OFF";
    default:
      return "?";
  }
}

StpBridge::StpBridge() { (void)kCallbacksInstalled; }

// A sentinel is a ring of one, linked to itself, and has no ports, so Is2004 gives false for it.
StpBridge::StpBridge(SimWorld* world_) : world(world_), next(this) {}

StpBridge::StpBridge(SimWorld* world_, std::int32_t bridgeNumber_, std::int32_t txHoldCount_,
                     std::int32_t maxAgeMs_, std::int32_t helloTimeMs_, std::int32_t forwardDelayMs_,
                     StpRevision revision)
    : bridgeNumber(bridgeNumber_),
      world(world_),
      next(this),
      txHoldCount(txHoldCount_),
      maxAgeMs(maxAgeMs_),
      helloTimeMs(helloTimeMs_),
      forwardDelayMs(forwardDelayMs_) {
  // The sentinel port comes first because it heads the ring and carries the revision. rootPort
  // starts on it too, as no real port has been chosen.
  ports = rootPort = new StpPort(this, revision == StpRevision::Rev2004);
  migrateTime = kMigrateTimeMs;
  forceVersion = 2;
  reselect = selected = tickPending = false;
  world->AddBridge(this);
  task.Init(world->timerService, kTaskRunLimit, kTaskWindowMs, BridgeTaskFn, this);
  tickTimer = new SysTimer(world->timerService, BridgeTickFn, this);
  tickTimer->Start(kTickDelayMs);
  reselect = true;
  // Kicked at once, so that the first role selection does not wait for the tick 999 ms later.
  task.Kick();
  applied = false;
  power = pow_ON;
  // Slot 0 stands for the sentinel, which is why AddPort accepts only 1 to kMaxPorts.
  portSlots[0] = ports;
}

void StpBridge::SetPriority(std::uint16_t priority) {
  bridgePriority = priority;
  const StpPriVect own = MakeBridgeVector(bridgeNumber, priority);
  // ForEachPort leaves out the sentinel, so its vectors are set separately. Vectors that a running
  // port had learned would be overwritten, hence the call before the start.
  ports->portPriority = ports->designatedPriority = own;
  ForEachPort([&](StpPort* p) { p->portPriority = p->designatedPriority = own; });
}

bool StpBridge::Is2004() const { return ports && ports->v2004; }

bool StpBridge::IsWorldSentinel() const { return world && world->bridges == this; }

StpBridge::~StpBridge() {
  if (ObjectArena::TearingDown()) return;
  if (ports) {
    // Real ports go before the sentinel, since the walk over them ends at it.
    ForEachPort([](StpPort* p) { delete p; });
    delete ports;
  }
  delete tickTimer;
  // Only a bridge linked among others leaves the ring here. The world's sentinel, a bridge whose
  // world is being destroyed and one never linked (next null or itself) skip this.
  if (world && !IsWorldSentinel() && !world->destroying && next && next != this) world->RemoveBridge(this);
  // The host shapes and the task go with the members.
}

// The order of the calls is the archive's format, for storing and loading alike. The sizes given
// to IoPlain must match the fields that follow: three flags and six 32-bit values in the first
// block.
void StpBridge::Serialize(Archive& ar) {
  ar.Io32(bridgeNumber);
  ar.IoRef(ports);
  ar.IoRef(rootPort);
  ar.IoPlain(3 * kArchivedBool + 6 * 4, [this](auto& io) {
    io(reselect);
    io(selected);
    io(tickPending);
    io(forceVersion);
    io(migrateTime);
    io(txHoldCount);
    io(maxAgeMs);
    io(helloTimeMs);
    io(forwardDelayMs);
  });
  ar.IoRef(tickTimer);
  // The tick callback gets its bridge from this argument, so a loaded timer must point at the
  // loaded bridge.
  if (ar.IsLoading() && tickTimer) tickTimer->arg = this;
  task.Serialize(ar);
  if (ar.IsLoading()) task.Relink(this);
  ar.IoRef(world);
  ar.IoRef(next);
  ar.IoPlain(4 + 2 + kHostShapeCount * kArchivedHostRef, [this](auto& io) {
    io(power);
    io(bridgePriority);
    for (auto& shape : hostShapes) io(shape);
  });
  for (auto& slot : portSlots) ar.IoRef(slot);
}

// References are replaced by their counterparts in the copy through copy.Of. Members marked as not
// archived are not copied and keep the values the new bridge has.
void StpBridge::CopyFrom(const StpBridge& from, ObjectCopy& copy) {
  bridgeNumber = from.bridgeNumber;
  ports = copy.Of(from.ports);
  rootPort = copy.Of(from.rootPort);
  reselect = from.reselect;
  selected = from.selected;
  tickPending = from.tickPending;
  forceVersion = from.forceVersion;
  migrateTime = from.migrateTime;
  txHoldCount = from.txHoldCount;
  maxAgeMs = from.maxAgeMs;
  helloTimeMs = from.helloTimeMs;
  forwardDelayMs = from.forwardDelayMs;
  tickTimer = copy.Of(from.tickTimer);
  if (tickTimer) tickTimer->arg = this;
  task.CopyFrom(from.task, copy);
  task.Relink(this);
  world = copy.Of(from.world);
  next = copy.Of(from.next);
  power = from.power;
  bridgePriority = from.bridgePriority;
  for (int i = 0; i < kHostShapeCount; ++i) hostShapes[i] = from.hostShapes[i];
  for (int i = 0; i <= kMaxPorts; ++i) portSlots[i] = copy.Of(from.portSlots[i]);
}

void StpBridge::MoveRefs(BlockCopy& copy) {
  copy.Ref(ports);
  copy.Ref(rootPort);
  copy.Ref(tickTimer);
  task.MoveRefs(copy);
  copy.Ref(world);
  copy.Ref(next);
  for (auto& slot : portSlots) copy.Ref(slot);
}

StpPort* StpBridge::AddPort(int slot, std::uint8_t portNumber, std::int32_t pathCost) {
  if (slot < 1 || slot > kMaxPorts || portSlots[slot]) return nullptr;
  auto* port = new StpPort(portNumber, this, nullptr, false, pathCost);
  port->slotIndex = slot;
  portSlots[slot] = port;
  return port;
}

void StpBridge::SetReselect() {
  reselect = true;
  task.Kick();
  NoteWritten();
}

void StpBridge::NoteWritten() { world->NoteBridge(this); }

// Restarts what PowerOff stopped and asks for a new role selection before the ports begin afresh.
// The power member is not changed here.
void StpBridge::PowerOn() {
  tickTimer->Start(kTickDelayMs);
  reselect = true;
  task.Kick();
  InitPorts();
}

// Stops the tick alone; power and the task stay as they are.
void StpBridge::PowerOff() { tickTimer->Stop(); }

void StpBridge::InitPorts() {
  ForEachPort([](StpPort* p) { p->BeginPass(); });
}

void BridgeTickFn(CObject* subject, const void*, int) {
  StpBridge* b = static_cast<StpBridge*>(subject);
  b->tickPending = true;
  b->task.Kick();
  // The timer is started anew on each run, which keeps the tick going until PowerOff stops it.
  b->tickTimer->Start(StpBridge::kTickDelayMs);
}

void BridgeTaskFn(CObject* subject, const void*, int) {
  StpBridge* b = static_cast<StpBridge*>(subject);
  if (b->tickPending) {
    b->tickPending = false;
    b->ForEachPort([](StpPort* p) { p->tick = true; });
  }
  if (b->reselect) {
    // Cleared before the selection, so that a request made while it runs stays set for the next
    // run.
    b->reselect = false;
    b->UpdtRoleSelection();
  }
  // Set on every run, even one without a selection, and before the port tasks are kicked, so they
  // find the roles settled.
  b->selected = true;
  b->ForEachPort([](StpPort* p) { p->smTask.Kick(); });
}
