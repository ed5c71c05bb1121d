/*
 * Builds, archives, copies and drives a bridge port. Two field tables describe a port's archived
 * state, and storing, loading and copying walk them in table order; the second one counts only for
 * ports with v2004 set. Enable and Disable just change a flag and kick smTask; when that task
 * runs, PortSmTaskFn repeats RunPass until the machines settle, the pass limit is reached or the
 * bridge has reselect set. The ports of a bridge form a ring that begins with the port numbered 0,
 * which must exist before another port is built.
 */
#include "stp/port.h"

#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "sim/archive.h"
#include "sim/lan.h"
#include "sim/timer.h"
#include "sim/world.h"
#include "stp/machine.h"
#include "stp/path_cost.h"
#include "stp/port_fields.h"

// Constructs in storage the caller provides. The port has no bridge or tasks set up yet; loading
// or copying fills it.
CObject* StpPort::CreateObject(void* storage) { return ::new (storage) StpPort; }
const CRuntimeClass StpPort::classStpPort{"StpPort", 1, sizeof(StpPort), &StpPort::CreateObject,
                                          &CObject::classCObject, CopierOf<StpPort>(), MoverOf<StpPort>(),
                                          SettlerOf<StpPort>()};

namespace {

// A port of the 802.1D-2004 revision is the same class under another name,
// so that loading knows to read its further fields.
CObject* CreatePort2004(void* storage) {
  auto* port = ::new (storage) StpPort;
  // Must be set before the fields are read or copied, because Serialize and CopyFrom test it to
  // decide whether the second table applies.
  port->v2004 = true;
  return port;
}
const CRuntimeClass classStpPort2004{"StpPort2004", 1, sizeof(StpPort), &CreatePort2004, &StpPort::classStpPort,
                                     CopierOf<StpPort>(), MoverOf<StpPort>(), SettlerOf<StpPort>()};

}  // namespace

// The flag picks the class, so a stored port carries the name from which loading creates the same
// kind again.
const CRuntimeClass* StpPort::GetRuntimeClass() const { return v2004 ? &classStpPort2004 : &classStpPort; }

const char* RcvdInfoName(std::int32_t rcvdInfo) {
  switch (rcvdInfo) {
    case SuperiorDesignatedInfo:
      return "SuperiorDesignatedInfo";
    case RepeatedDesignatedInfo:
      return "RepeatedDesignatedInfo";
    case InferiorDesignatedInfo:
      return "InferiorDesignatedInfo";
    case InferiorRootAlternateInfo:
      return "InferiorRootAlternateInfo";
    case OtherInfo:
      return "OtherInfo";
    default:
      return "?";
  }
}

const char* PortRoleName(std::int32_t role) {
  switch (role) {
    case UnknownPort:
      return "UnknownPort";
    case DisabledPort:
      return "DisabledPort";
    case RootPort:
      return "RootPort";
    case DesignatedPort:
      return "DesignatedPort";
    case AlternatePort:
      return "AlternatePort";
    case BackupPort:
      return "BackupPort";
    default:
      return "?";
  }
}

const char* InfoIsName(std::int32_t infoIs) {
  switch (infoIs) {
    case Mine:
      return "Mine";
    case Received:
      return "Received";
    case Aged:
      return "Aged";
    case Disabled:
      return "Disabled";
    default:
      return "?";
  }
}

void TransitionCapReached(const char* machine, const StpPort& port) {
  // A port without a bridge is reported as being on bridge 0, so that building the message cannot
  // itself fail on a null pointer.
  throw std::logic_error(std::string(machine) + ": no end to the transitions of port " +
                         std::to_string(port.portNumber) + " of bridge " +
                         std::to_string(port.bridge ? port.bridge->bridgeNumber : 0));
}

StpPort::StpPort() = default;

// Builds the head of the bridge's port ring, a ring of one numbered 0. The other constructor reads
// designatedPriority from it and inserts behind it.
StpPort::StpPort(StpBridge* bridge_, bool revision2004) : next(this), bridge(bridge_) {
  v2004 = revision2004;
  // Comes before the assignments below, which replace some of the values it sets, portId among
  // them.
  ResetVariables();
  ownPortCost = 0;
  portId = PortId(0, 0);
  designatedPriority = portPriority = MakeBridgeVector(bridge->bridgeNumber, bridge->bridgePriority);
  role = DisabledPort;
  rcvdInfoWhile = 6000;
  infoIs = Mine;
  portNumber = 0;
  bridge->ports = this;
}

// Takes the default cost as it stands now; changing the default later leaves this port alone.
StpPort::StpPort(std::uint8_t portNumber_, StpBridge* bridge_, SimLan* lan, bool enable)
    : StpPort(portNumber_, bridge_, lan, enable, DefaultPathCost()) {}

StpPort::StpPort(std::uint8_t portNumber_, StpBridge* bridge_, SimLan* lan, bool enable, std::int32_t pathCost)
    : next(this), bridge(bridge_) {
  // The revision comes first, since BeginPass below chooses its machines by it.
  v2004 = bridge->Is2004();
  ResetVariables();
  ownPortCost = pathCost;
  designatedPriority = bridge->ports->designatedPriority;
  node = new Node(this, PortRxFn);
  portNumber = portNumber_;
  // Set again here because ResetVariables built portId before portNumber had its value.
  portId.number = portNumber_;
  // After the last port whose number is less or equal.
  RingInsertOrdered(bridge->ports, this, [this](const StpPort* p) { return p->portNumber <= portNumber; });
  // Runs once the port has its node, its number and its place in the ring, but before the tasks
  // are set up; BeginPass therefore kicks no task.
  BeginPass();
  SysTmrSrv* service = World()->timerService;
  // Both tasks must be initialised before Enable or Disable below, which kick smTask.
  smTask.Init(service, kTaskRunLimit, kTaskWindowMs, PortSmTaskFn, this);
  txTask.Init(service, kTaskRunLimit, kTaskWindowMs, PortTxTaskFn, this);
  // Without a LAN the port stays unattached, and enable has no effect.
  if (lan) {
    AttachToLan(this, lan);
    enable ? Enable() : Disable();
  }
}

StpPort::~StpPort() {
  if (ObjectArena::TearingDown()) return;
  // The ring head and a port without a bridge skip the clean-up below.
  if (!bridge || IsSentinel()) return;
  const bool worldGoes = World() && World()->destroying;
  // A world going away takes its LANs too; their rings need no repair.
  if (node && !worldGoes) DetachFromLan(this);
  delete node;
  // A port alone in its ring, or in none, has nothing to unlink.
  if (next && next != this) {
    RingUnlink(this);
    next = this;
  }
}

// Needs bridge to be set, as the timer values come from it. Costs, role and node are left to the
// constructors.
void StpPort::ResetVariables() {
  portId = PortId(kPortPriority, portNumber);
  rootPriority = MakeWorstVector();
  // The bridge keeps milliseconds and the port 1/256 s units: 15000 ms becomes 0x0F00. Message age
  // starts at 0.
  bridgeTimes = StpTimes{0, MsToTime(bridge->maxAgeMs), MsToTime(bridge->helloTimeMs),
                         MsToTime(bridge->forwardDelayMs)};
  portTimes = designatedTimes = bridgeTimes;
  agree = disputed = fdbFlush = rcvdMsg = false;
  autoEdge = true;
  rcvdInfo = OtherInfo;
  edgeDelayWhile = tcmState = ppmState = 0;
}

namespace {

// Writes or reads one field, as the archive's mode says.
struct FieldIo {
  // Handles the fields that cannot join a plain run: references, tasks and logs.
  Archive& ar;
  StpPort& port;

  void operator()(StpPort*& v) { ar.IoRef(v); }
  void operator()(StpBridge*& v) { ar.IoRef(v); }
  void operator()(Node*& v) { ar.IoRef(v); }
  // Members of known class: called directly, not through the vtable.
  void operator()(Task& task) {
    task.Task::Serialize(ar);
    // A loaded task has to be tied to the port that now holds it.
    if (ar.IsLoading()) task.Relink(&port);
  }
  void operator()(StpBpduTsAy& log) { log.StpBpduTsAy::Serialize(ar); }
};

}  // namespace

// Searches the common table first, then the 2004 one; the result is null when neither has the
// name.
const PortField* FindPortField(const char* name) {
  for (const PortField& field : kPortFields)
    if (std::string_view(field.name) == name) return &field;
  for (const PortField& field : kPortFields2004)
    if (std::string_view(field.name) == name) return &field;
  return nullptr;
}

namespace {

// The field list unrolled at compile time: each run of plain fields between
// two references (or a task, or a log) goes through the archive in one piece.
template <std::size_t I>
constexpr auto kMember = std::get<kPortFields[I].member.index()>(kPortFields[I].member);

// Takes the member's type out of a pointer to member, so that the size of a field can be looked up
// from its table entry.
template <class M>
struct FieldOf;
template <class T>
struct FieldOf<T StpPort::*> {
  using type = T;
};
template <std::size_t I>
using FieldType = typename FieldOf<std::remove_const_t<decltype(kMember<I>)>>::type;

// Archived bytes of a plain field; 0 for one that is not plain.
template <class T>
constexpr std::size_t kPlainSize = 0;
// Each size below must match what PlainField sends for that type, or the byte count given to
// IoPlain would be wrong. A type without an entry counts as 0 and ends a run.
template <>
constexpr std::size_t kPlainSize<bool> = kArchivedBool;
template <>
constexpr std::size_t kPlainSize<std::uint8_t> = 1;
template <>
constexpr std::size_t kPlainSize<std::int32_t> = 4;
template <>
constexpr std::size_t kPlainSize<PortId> = PortId::kArchivedSize;
template <>
constexpr std::size_t kPlainSize<StpPriVect> = StpPriVect::kArchivedSize;
template <>
constexpr std::size_t kPlainSize<StpTimes> = StpTimes::kArchivedSize;
// The true here and the one PlainField passes to Bpdu::Fields must stay the same.
template <>
constexpr std::size_t kPlainSize<Bpdu> = Bpdu::ArchivedSize(true);
template <>
constexpr std::size_t kPlainSize<host::HostRef> = kArchivedHostRef;
template <>
constexpr std::size_t kPlainSize<host::HostRef[StpPort::kHostCellCount]> = kArchivedHostRef * StpPort::kHostCellCount;

template <class Io, class T>
void PlainField(Io& io, T& v) {
  // The order of the cases matters: Bpdu is a class too, but its Fields takes a second argument,
  // and HostRef is a class that goes to io whole.
  if constexpr (std::is_same_v<T, Bpdu>)
    v.Fields(io, true);
  else if constexpr (std::is_class_v<T> && !std::is_same_v<T, host::HostRef>)
    v.Fields(io);
  else if constexpr (std::is_array_v<T>)
    for (auto& e : v) io(e);
  else
    io(v);
}

constexpr std::size_t kFieldCount = std::size(kPortFields);

template <std::size_t I>
constexpr std::size_t FieldSize() {
  // Past the last field the size is 0, which ends a run without indexing beyond the table.
  if constexpr (I < kFieldCount)
    return kPlainSize<FieldType<I>>;
  else
    return 0;
}

// The end of the run of plain fields that starts at I, and its bytes.
template <std::size_t I>
constexpr std::size_t RunEnd() {
  if constexpr (FieldSize<I>() == 0)
    return I;
  else
    return RunEnd<I + 1>();
}
template <std::size_t I, std::size_t End>
constexpr std::size_t RunBytes() {
  if constexpr (I == End)
    return 0;
  else
    return FieldSize<I>() + RunBytes<I + 1, End>();
}

// The queue flag, which every real port flips each millisecond.
constexpr std::size_t kFlipField = [] {
  // If no field has that name the result is kFieldCount, which lies in no run, so no flip is ever
  // noted.
  for (std::size_t i = 0; i < kFieldCount; ++i)
    if (std::string_view(kPortFields[i].name) == "txQueueIsB") return i;
  return kFieldCount;
}();

// Recurses through the table at compile time. For an int32, a bool, a pointer and a PortId it
// makes one IoPlain call for the first two, one IoRef for the pointer and one IoPlain for the
// last.
template <std::size_t I>
void SerializeFrom(Archive& ar, StpPort& port) {
  if constexpr (I < kFieldCount) {
    constexpr std::size_t end = RunEnd<I>();
    if constexpr (end > I) {
      // The offset noted is the flag's distance in bytes from the start of its run, so it must be
      // noted just before that run is stored.
      if constexpr (I <= kFlipField && kFlipField < end)
        if (ar.IsStoring() && !port.IsSentinel()) ar.NoteFlip(RunBytes<I, kFlipField>());
      // The fold over the comma operator visits the fields from left to right, which keeps the
      // archive in table order. Reordering the table changes the format.
      ar.IoPlain(RunBytes<I, end>(), [&port]<class Io>(Io& io) {
        [&]<std::size_t... K>(std::index_sequence<K...>) {
          (PlainField(io, port.*kMember<I + K>), ...);
        }(std::make_index_sequence<end - I>{});
      });
      SerializeFrom<end>(ar, port);
    } else {
      FieldIo{ar, port}(port.*kMember<I>);
      SerializeFrom<I + 1>(ar, port);
    }
  }
}

}  // namespace

namespace {

template <std::size_t I>
constexpr auto kMember2004 = std::get<kPortFields2004[I].member.index()>(kPortFields2004[I].member);

// Copies one field as writing and reading it back would.
struct FieldCopy {
  // Overloads choose by field type: plain values are assigned, while pointers, arrays, tasks, logs
  // and Bpdus each have their own way.
  ObjectCopy& copy;
  StpPort& port;

  template <class T>
  void operator()(T& v, const T& from) {
    v = from;
  }
  template <class T>
  void operator()(T*& v, T* const& from) {
    // A reference must lead to the object's counterpart in the copy, not back to the source.
    v = copy.Of(from);
  }
  template <class T, std::size_t N>
  void operator()(T (&v)[N], const T (&from)[N]) {
    // Arrays cannot be assigned whole, and their elements need no translation.
    for (std::size_t i = 0; i < N; ++i) v[i] = from[i];
  }
  void operator()(Task& task, const Task& from) {
    task.CopyFrom(from, copy);
    task.Relink(&port);
  }
  void operator()(StpBpduTsAy& log, const StpBpduTsAy& from) { log.CopyFrom(from); }
  // Its flags travel as eight bits.
  void operator()(Bpdu& b, const Bpdu& from) {
    b = from;
    b.flags &= 0xFFu;
  }
};

}  // namespace

// Copies only what the tables list. This port's own v2004 decides about the second table, so it
// must already be set to match the source.
void StpPort::CopyFrom(const StpPort& from, ObjectCopy& copy) {
  FieldCopy field{copy, *this};
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (field(this->*kMember<I>, from.*kMember<I>), ...);
  }(std::make_index_sequence<kFieldCount>{});
  if (!v2004) return;
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (field(this->*kMember2004<I>, from.*kMember2004<I>), ...);
  }(std::make_index_sequence<std::size(kPortFields2004)>{});
}

namespace {

// Moves one field's references, as a block copy does.
struct FieldMove {
  BlockCopy& copy;

  // For a pointer this overload is more specialised than the catch-all below, and for a Task the
  // non-template one wins; what remains holds nothing to translate and is left alone.
  template <class T>
  void operator()(T*& v) {
    copy.Ref(v);
  }
  void operator()(Task& task) { task.MoveRefs(copy); }
  template <class T>
  void operator()(T&) {}
};

}  // namespace

// Walks only the first table; the fields of the second are archived as bools and 32-bit integers,
// which hold no references.
void StpPort::MoveRefs(BlockCopy& copy) {
  FieldMove field{copy};
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (field(this->*kMember<I>), ...);
  }(std::make_index_sequence<kFieldCount>{});
}

// Expects the bytes of from to be in place already and corrects the members for which a byte copy
// is not enough.
void StpPort::SettleMoved(const StpPort& from, BlockCopy& copy) {
  // The byte copy holds every archived value; what reading changes or
  // leaves as constructed follows, as in CopyFrom.
  msg.flags &= 0xFFu;
  // The tasks' timers moved their owners with them.
  smTask.SettleMoved(from.smTask, copy);
  // The argument must name this port, not the one the bytes came from.
  smTask.arg = this;
  txTask.SettleMoved(from.txTask, copy);
  txTask.arg = this;
  txQueueA.SettleMoved(from.txQueueA);
  txQueueB.SettleMoved(from.txQueueB);
  txLog.SettleMoved(from.txLog);
  rxLog.SettleMoved(from.rxLog);
  ::new (&hostShape) host::HostRef(from.hostShape);
  for (int i = 0; i < kHostCellCount; ++i) ::new (&hostCells[i]) host::HostRef(from.hostCells[i]);
  // From here to marksIndex the port's bookkeeping is cleared, so that it does not carry over the
  // marks of the port it was copied from.
  listed = false;
  touched = false;
  unchecked = false;
  walkOrder = 0;
  marksIndex = 0;
  if (v2004) return;
  // A draft port archives none of them: they are as constructed.
  static const StpPort fresh;
  // Puts back the defaults, so that a moved draft port equals one that was stored and loaded.
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    ((this->*kMember2004<I> = fresh.*kMember2004<I>), ...);
  }(std::make_index_sequence<std::size(kPortFields2004)>{});
}

void StpPort::Serialize(Archive& ar) {
  SerializeFrom<0>(ar, *this);
  if (!v2004) return;
  for (const PortField& field : kPortFields2004)
    VisitPortField(*this, field, [&ar](auto& v) {
      // Only these two types are written or read here; a 2004 field of another type would need its
      // own branch.
      if constexpr (std::is_same_v<std::remove_reference_t<decltype(v)>, bool>)
        ar.IoBool(v);
      else if constexpr (std::is_same_v<std::remove_reference_t<decltype(v)>, std::int32_t>)
        ar.Io32(v);
    });
}

void StpPort::Enable() {
  portEnabled = true;
  // Nothing changes in the machines yet: they see the new flag when smTask runs.
  smTask.Kick();
  NoteWritten();
}

void StpPort::Disable() {
  portEnabled = false;
  smTask.Kick();
  NoteWritten();
}

void StpPort::NoteWrittenFirst() { World()->NotePort(this); }

void StpPort::KickBridgePorts() {
  bridge->ForEachPort([](StpPort* p) {
    p->smTask.Kick();
    p->NoteWritten();
  });
}

std::int32_t StpPort::LanNumber() const { return SimLan::LanNumberOf(node); }

void StpPort::BeginPass() {
  if (v2004) return BeginPass2004();
  // begin stays true for this one pass through the machines and is cleared at the end. Unlike
  // RunPass, it goes through them all without looking at reselect.
  begin = true;
  PortTimers();
  PortInformation();
  PortRoleTransitions();
  PortStateTransition();
  TopologyChange();
  PortProtocolMigration();
  PortTransmit(nullptr);
  begin = false;
}

void StpPort::RunPass() {
  if (v2004) return RunPass2004();
  PortTimers();
  PortInformation();
  // Once reselect is set the roles may be out of date, so the machines that act on roles are not
  // run in this pass.
  if (bridge->reselect) return;
  PortRoleTransitions();
  PortStateTransition();
  TopologyChange();
  PortProtocolMigration();
  PortTransmit(nullptr);
  // A transmission still pending after the pass is left to txTask.
  if (txPending) txTask.Kick();
}

void PortSmTaskFn(CObject* subject, const void*, int) {
  StpPort* p = static_cast<StpPort*>(subject);
  for (int pass = 0; pass < StpPort::kPassesPerRun; ++pass) {
    // The count belongs to the bridge and is only compared for equality. If the first pass takes
    // it from 10 to 12 and the second leaves it at 12, the loop ends after the second.
    const std::uint32_t moves = p->bridge->machineMoves;
    p->RunPass();
    // Checked before the count, since a pass cut short by reselect did not try every machine.
    if (p->bridge->reselect) break;
    // Every machine found no transition: the next pass would find the same.
    if (p->bridge->machineMoves == moves) break;
  }
}
