#include "sim/world.h"

#include <algorithm>
#include <memory>

#include "sim/archive.h"
#include "sim/lan.h"
#include "sim/scenario.h"
#include "sim/task.h"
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
  // Alone in its block, the world's objects go with it: no ring is walked
  // and no object freed alone.
  if (ObjectArena::TearingDown() || (headsBlock_ && ObjectArena::TearDownAfter(this))) return;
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

void SimWorld::CopyFrom(const SimWorld& from, ObjectCopy& copy) {
  timerService = copy.Of(from.timerService);
  lans = copy.Of(from.lans);
  bridges = copy.Of(from.bridges);
  scenario = copy.Of(from.scenario);
  next = copy.Of(from.next);
  step = from.step;
}

void SimWorld::MoveRefs(BlockCopy& copy) {
  copy.Ref(timerService);
  copy.Ref(lans);
  copy.Ref(bridges);
  copy.Ref(scenario);
  copy.Ref(next);
}

namespace {

// Writes the world detached, so that the archive reaches neither the
// scenario nor the other worlds; puts both back however writing ends.
class Detached {
 public:
  explicit Detached(SimWorld& world) : w_(world), scenario_(world.scenario), next_(world.next) {
    w_.scenario = nullptr;
    w_.next = nullptr;
  }
  ~Detached() {
    w_.scenario = scenario_;
    w_.next = next_;
  }
  Detached(const Detached&) = delete;
  Detached& operator=(const Detached&) = delete;

 private:
  SimWorld& w_;
  SimScenario* scenario_;
  SimWorld* next_;
};

void WriteDetached(SimWorld& world, Archive& out, RecordTable* table = nullptr) {
  const Detached detached(world);
  out.WriteRoot(&world, table);
}

}  // namespace

SimWorld* SimWorld::Clone() {
  const Detached detached(*this);
  // A world that fills its block as a copy would fill it is copied whole.
  auto* copy = headsBlock_ ? static_cast<SimWorld*>(BlockCopy::TryCopy(this)) : nullptr;
  if (!copy) {
    // A world cloned for the first time is measured first, so that its
    // copy fills one block and the copy's own clones are whole ones.
    if (cloneSizeHint == 0) {
      Archive sizing(archiveSizeHint);
      sizing.WriteRoot(this);
      cloneSizeHint = sizing.ObjectBytes();
    }
    // A little room to spare, since a world grows with its logs.
    ObjectCopy objects(cloneSizeHint + cloneSizeHint / 16);
    copy = static_cast<SimWorld*>(objects.CopyRoot(this));
    cloneSizeHint = objects.ObjectBytes();
  }
  copy->cloneSizeHint = cloneSizeHint;
  copy->archiveSizeHint = archiveSizeHint;
  copy->headsBlock_ = true;
  return copy;
}

SimWorld* SimWorld::FromArchive(const std::vector<std::uint8_t>& bytes) {
  SimWorld* world = nullptr;
  {
    Archive in(bytes.data(), bytes.size());
    world = static_cast<SimWorld*>(in.ReadRoot(SIM_RUNTIME_CLASS(SimWorld)));
  }
  world->archiveSizeHint = bytes.size();
  world->headsBlock_ = true;
  return world;
}

std::vector<std::uint8_t> SimWorld::ArchiveBytes() {
  if (IsPacked()) return scenario ? scenario->ArchiveOfStep(step) : std::vector<std::uint8_t>{};
  return ArchiveBytes(nullptr);
}

std::vector<std::uint8_t> SimWorld::ArchiveBytes(RecordTable* table) {
  // A little room to spare, since a world's archive grows with its logs.
  Archive out(archiveSizeHint + archiveSizeHint / 16);
  WriteDetached(*this, out, table);
  archiveSizeHint = out.Size();
  return out.TakeBytes();
}

bool SimWorld::WriteRecords(const RecordTable& table, const std::vector<std::uint32_t>& records, Archive& out,
                            std::vector<std::uint32_t>& ends, std::vector<RecordTable::Ref>& refs,
                            std::vector<std::uint32_t>& refEnds) {
  const Detached detached(*this);
  bool matches = true;
  for (const std::uint32_t k : records) {
    matches = out.WriteRecord(table, k, &refs) && matches;
    ends.push_back(static_cast<std::uint32_t>(out.Size()));
    refEnds.push_back(static_cast<std::uint32_t>(refs.size()));
  }
  return matches;
}

std::int32_t SimWorld::TimerTime() const { return timerService->time; }

void SimWorld::AddLan(SimLan* lan) {
  if (lastLan_ && lastLan_->next == lans) {
    lastLan_->next = lan;
    lan->next = lans;
  } else {
    RingAppend(lans, lan);
  }
  lastLan_ = lan;
}

void SimWorld::RemoveLan(SimLan* lan) {
  if (lan == lastLan_) lastLan_ = nullptr;
  RingUnlink(lan);
  lan->next = nullptr;
}

void SimWorld::AddBridge(StpBridge* bridge) {
  // After every bridge whose number is less or equal, compared unsigned.
  auto key = [](const StpBridge* b) { return static_cast<std::uint32_t>(b->bridgeNumber); };
  // The ring is in order, so its last bridge has the greatest number.
  if (lastBridge_ && lastBridge_->next == bridges && key(lastBridge_) <= key(bridge)) {
    lastBridge_->next = bridge;
    bridge->next = bridges;
  } else {
    RingInsertOrdered(bridges, bridge, [&](const StpBridge* b) { return key(b) <= key(bridge); });
  }
  if (bridge->next == bridges) lastBridge_ = bridge;
}

void SimWorld::RemoveBridge(StpBridge* bridge) {
  if (bridge == lastBridge_) lastBridge_ = nullptr;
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

void SimWorld::ShareColumnsOf(const SimWorld& other) {
  ForEachPair(other.bridges, bridges, [](StpBridge* from, StpBridge* to) {
    to->listedPortCount = from->listedPortCount;
    ForEachPair(from->ports, to->ports, [](StpPort* p, StpPort* q) { q->listed = p->listed; });
  });
}

void SimWorld::ForEachHostRef(const std::function<void(const host::HostRef&)>& fn) const {
  for (const StpBridge* b : Bridges()) {
    for (const host::HostRef& ref : b->hostShapes) fn(ref);
    for (const StpPort* p : b->Ports()) {
      fn(p->hostShape);
      for (const host::HostRef& ref : p->hostCells) fn(ref);
    }
  }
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
  const std::size_t listed = listedPorts_.size();
  for (std::size_t i = 0; i < listed; ++i) {
    StpPort* p = listedPorts_[i];
    // The ports lie all over memory: the next is asked for now.
    if (i + 1 < listed) __builtin_prefetch(listedPorts_[i + 1]);
    NotePort(p);
    p->txLog.Clear();
    p->rxLog.Clear();
    if (!p->CurrentTxQueue().IsEmpty()) delivering_.emplace_back(p->walkOrder, p);
  }
  listedPorts_.clear();
  std::sort(delivering_.begin(), delivering_.end());
  // Each port's flag switches before its queue goes out, as in DeliverQueue;
  // nothing reads a flag while BPDUs are delivered.
  OweTxQueueSwitch();
  for (const auto& [order, p] : delivering_) p->SendQueue(p->LastTxQueue());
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
  decltype(delivering_)().swap(delivering_);
  listValid_ = false;
  TouchAllNow();
}

void SimWorld::NoteTouched(StpBridge* bridge) {
  NoteBridge(bridge);
  for (StpPort* p : bridge->Ports()) NotePort(p);
}

void SimWorld::NoteBridge(StpBridge* bridge) {
  if (bridge->touched) return;
  bridge->touched = true;
  touched_.push_back(bridge);
}

void SimWorld::NotePort(StpPort* port) {
  // The sentinel goes with its bridge's record; it has no marks of its own.
  if (port->IsSentinel()) return NoteBridge(port->bridge);
  if (!port->unchecked) {
    port->unchecked = true;
    unchecked_.push_back(port);
  }
  if (port->touched) return;
  port->touched = true;
  touchedPorts_.push_back(port);
}

void SimWorld::NoteTimer(SysTimer* timer) {
  if (timer->touched_) return;
  timer->touched_ = true;
  touchedTimers_.push_back(timer);
}

void SimWorld::NoteFired(SysTimer& timer) {
  NoteTimer(&timer);
  const CObject* owner = timer.arg;
  using namespace SimCallbackTable;
  // The model's own timers say whose they are by their callbacks, which is
  // cheaper to read than the owner's class. A task's state lies in its
  // owner's record; a port's machines mark what they write beyond their
  // own port, but a bridge's task writes all its ports.
  SimCallback body = timer.callback;
  bool run = false;
  if (body == At(kTaskRunFn) || body == At(kTaskWindowFn)) {
    run = body == At(kTaskRunFn);
    const Task* task = static_cast<const Task*>(owner);
    owner = task ? task->arg : nullptr;
    body = task ? task->function : NoOpCallback;
  }
  // Cast only once the owner's class is known: the owner is a port or a
  // bridge, never both.
  auto port = [&] { return static_cast<StpPort*>(const_cast<CObject*>(owner)); };
  auto bridge = [&] { return static_cast<StpBridge*>(const_cast<CObject*>(owner)); };
  if (owner && (body == At(kPortSmTaskFn) || body == At(kPortTxTaskFn))) return NotePort(port());
  if (owner && body == At(kBridgeTaskFn)) return run ? NoteTouched(bridge()) : NoteBridge(bridge());
  if (owner && body == At(kBridgeTickFn)) return NoteBridge(bridge());
  if (owner && owner->GetRuntimeClass()->IsDerivedFrom(SIM_RUNTIME_CLASS(StpPort)))
    NoteTouched(port()->bridge);
  else if (owner && owner->GetRuntimeClass() == SIM_RUNTIME_CLASS(StpBridge))
    NoteTouched(bridge());
  else
    TouchAllNow();
}

void SimWorld::TouchedObjects(std::vector<const CObject*>& out) const {
  out.push_back(this);
  out.push_back(timerService);
  for (const StpBridge* b : touched_) {
    out.push_back(b);
    out.push_back(b->ports);
  }
  out.insert(out.end(), touchedPorts_.begin(), touchedPorts_.end());
  out.insert(out.end(), touchedTimers_.begin(), touchedTimers_.end());
}

void SimWorld::ClearTouched() {
  for (StpBridge* b : touched_) b->touched = false;
  for (StpPort* p : touchedPorts_) p->touched = false;
  for (SysTimer* t : touchedTimers_) t->touched_ = false;
  touched_.clear();
  touchedPorts_.clear();
  touchedTimers_.clear();
  ForgetChecked();
  allTouched_ = false;
}

void SimWorld::ForgetChecked() {
  for (StpPort* p : unchecked_) p->unchecked = false;
  unchecked_.clear();
  checkedTaken_ = 0;
}

bool SimWorld::Differs(const SimWorld& other, int mask) const {
  DiffMarks marks;
  other.TakeMarks(marks);
  return Differs(marks, mask);
}

namespace {

DiffMarks::Port PortMarks(const StpPort& p) { return {p.selectedRole, p.forwarding, p.learning}; }

}  // namespace

void SimWorld::TakeMarks(DiffMarks& marks) const {
  marks.bridges.clear();
  marks.ports.clear();
  for (StpBridge* b : Bridges()) {
    const std::size_t first = marks.ports.size();
    for (StpPort* p : b->Ports()) {
      p->marksIndex = static_cast<std::uint32_t>(marks.ports.size());
      marks.ports.push_back(PortMarks(*p));
    }
    b->marksIndex = static_cast<std::uint32_t>(marks.bridges.size());
    marks.bridges.push_back(
        {b->power, static_cast<std::uint32_t>(marks.ports.size() - first), static_cast<std::uint32_t>(first)});
  }
  marks.of = this;
  marks.epoch = marksEpoch_;
  marks.taken = ++marksTaken_;
}

namespace {

bool PortDiffers(const StpPort& p, const DiffMarks::Port& q, int mask) {
  return ((mask & SimWorld::kDiffRole) && p.selectedRole != q.selectedRole) ||
         ((mask & SimWorld::kDiffState) && (p.forwarding != q.forwarding || p.learning != q.learning)) ||
         ((mask & SimWorld::kDiffTx) && !p.txLog.IsEmpty()) || ((mask & SimWorld::kDiffRx) && !p.rxLog.IsEmpty());
}

// Whether a bridge differs from its marks, its ports' marks from `port` on,
// as far as both its ring and the marks go.
bool BridgeDiffers(const StpBridge& b, const DiffMarks& marks, const DiffMarks::Bridge& ob, std::size_t port,
                   int mask) {
  if (b.power != ob.power) return true;
  std::size_t k = 0;
  for (const StpPort* p : b.Ports()) {
    if (k == ob.portCount) break;
    if (PortDiffers(*p, marks.ports[port + k++], mask)) return true;
  }
  return false;
}

}  // namespace

bool SimWorld::Differs(const DiffMarks& other, int mask) const {
  // Walked in step with the other world's rings, as far as both go.
  std::size_t bridge = 0, port = 0;
  for (const StpBridge* b : Bridges()) {
    if (bridge == other.bridges.size()) return false;
    const DiffMarks::Bridge& ob = other.bridges[bridge++];
    if (BridgeDiffers(*b, other, ob, port, mask)) return true;
    port += ob.portCount;
  }
  return false;
}

bool SimWorld::ChangedSince(const DiffMarks& marks, int mask) {
  if (!MarksFollow(marks)) return Differs(marks, mask);
  for (const StpBridge* b : touched_) {
    if (b->marksIndex >= marks.bridges.size()) return Differs(marks, mask);
    if (b->power != marks.bridges[b->marksIndex].power) return true;
  }
  // The ports the last test with these marks found unchanged and that
  // nothing marked since are still so.
  const bool since = checkedTaken_ == marks.taken && checkedMask_ == mask;
  for (const StpPort* p : since ? unchecked_ : touchedPorts_) {
    if (p->marksIndex >= marks.ports.size()) return Differs(marks, mask);
    if (PortDiffers(*p, marks.ports[p->marksIndex], mask)) return true;
  }
  ForgetChecked();
  checkedTaken_ = marks.taken;
  checkedMask_ = mask;
  return false;
}

void SimWorld::RetakeMarks(DiffMarks& marks) const {
  if (!MarksFollow(marks)) return TakeMarks(marks);
  marks.taken = ++marksTaken_;
  for (const StpBridge* b : touched_) {
    if (b->marksIndex >= marks.bridges.size()) return TakeMarks(marks);
    marks.bridges[b->marksIndex].power = b->power;
  }
  for (const StpPort* p : touchedPorts_) {
    if (p->marksIndex >= marks.ports.size()) return TakeMarks(marks);
    marks.ports[p->marksIndex] = PortMarks(*p);
  }
}
