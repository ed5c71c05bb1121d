// One moment of a simulated network: its clock and timers, LANs and bridges.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "host/host_ref.h"
#include "sim/archive.h"
#include "sim/object.h"
#include "sim/ring.h"

class Archive;
class CObject;
class SimLan;
class SimScenario;
class SimWorld;
class StpBridge;
class StpPort;
class SysTimer;
class SysTmrSrv;

// What the change test compares of a world, kept apart from it: each
// bridge's power and each port's selected role, forwarding and learning
// flags, in ring order.
struct DiffMarks {
  struct Port {
    std::int32_t selectedRole;
    bool forwarding;
    bool learning;
  };
  struct Bridge {
    std::int32_t power;
    std::uint32_t portCount;
    std::uint32_t firstPort;
  };
  std::vector<Bridge> bridges;
  std::vector<Port> ports;
  // The world the marks were taken of, its marks epoch then, and which
  // taking of that world's marks they hold (see SimWorld::ChangedSince).
  const SimWorld* of = nullptr;
  std::uint32_t epoch = 0;
  std::uint32_t taken = 0;
};

class SimWorld : public CObject {
  SIM_DECLARE_SERIAL(SimWorld)
 public:
  // Change-test bits of Differs.
  enum DiffMask : int { kDiffRole = 1, kDiffState = 2, kDiffTx = 4, kDiffRx = 8 };

  SimWorld();  // loading
  explicit SimWorld(SimScenario* scenario);
  ~SimWorld() override;
  void Serialize(Archive& ar) override;
  // What Serialize carries, from a world being copied (see ObjectCopy).
  void CopyFrom(const SimWorld& from, ObjectCopy& copy);
  void MoveRefs(BlockCopy& copy);

  // A deep copy with no scenario and no successor; the caller owns it.
  SimWorld* Clone();
  // The world an archive of ArchiveBytes describes; the caller owns it.
  static SimWorld* FromArchive(const std::vector<std::uint8_t>& bytes);
  // What a clone is made from: the world archived without its scenario and
  // successor. Two worlds with equal bytes are equal field by field. A
  // packed step's archive comes from its scenario.
  std::vector<std::uint8_t> ArchiveBytes();
  // The same, saying in `table` where each object's record lies.
  std::vector<std::uint8_t> ArchiveBytes(RecordTable* table);
  // Appends the records of the table's objects, as the world archived
  // detached would write them now, each record's end after it, and their
  // references, each record's last after it; false when the world's graph
  // no longer matches the table (the records are all written still, their
  // references to be mended).
  bool WriteRecords(const RecordTable& table, const std::vector<std::uint32_t>& records, Archive& out,
                    std::vector<std::uint32_t>& ends, std::vector<RecordTable::Ref>& refs,
                    std::vector<std::uint32_t>& refEnds);
  std::int32_t Time() const { return timerService ? TimerTime() : packedTime; }
  // A recorded step kept only as its archive in the scenario's step store:
  // it has no timer service, LANs or bridges until the scenario turns it
  // back into a world.
  bool IsPacked() const { return timerService == nullptr; }

  void AddLan(SimLan* lan);
  void RemoveLan(SimLan* lan);
  void AddBridge(StpBridge* bridge);
  void RemoveBridge(StpBridge* bridge);
  SimLan* FindLan(std::int32_t number) const;
  // The first bridge in ring order with that number, or null.
  StpBridge* FindBridge(std::int32_t number) const;
  StpBridge* FindBridgeByShape(const host::HostRef& shape) const;

  RingMembers<SimLan> Lans() const { return MembersOf(lans); }
  RingMembers<StpBridge> Bridges() const { return MembersOf(bridges); }

  void StartBridges();
  // Takes the activity list's columns (which ports are listed) from
  // another world of the scenario; they are not archived.
  void ShareColumnsOf(const SimWorld& other);
  // Calls fn with every host reference the world's bridges and ports hold.
  void ForEachHostRef(const std::function<void(const host::HostRef&)>& fn) const;
  // The per-millisecond port work of the reference loop: every port's logs
  // cleared, then every port's queue delivered in world order, each port's
  // transmit queue flag switching as it is.
  void ClearBpduLogs();
  void DeliverQueuedBpdus();

  // The same work for the event-driven loop, on the listed ports only: those
  // that logged a BPDU in the millisecond before, which every port with a
  // BPDU queued did. Their logs are cleared and their queues delivered in
  // world order; the queue flags switch for the whole world at once and are
  // owed to the ports until SettleTxQueues.
  void DeliverListedBpdus();
  // Whether no port has a BPDU queued or logged since DeliverListedBpdus:
  // the millisecond after changes nothing then, unless a timer falls due in
  // it, but the time and the queue flags (see OweTxQueueSwitch).
  bool NoListedBpdus() const { return listValid_ && listedPorts_.empty(); }
  // What a millisecond without work does to the ports' queue flags.
  void OweTxQueueSwitch() {
    txQueuesOwed_ = !txQueuesOwed_;
    ++txQueueFlips_;
  }
  // How many times every port's queue flag has switched in the
  // event-driven loop, for the step recorder.
  std::uint32_t TxQueueFlips() const { return txQueueFlips_; }

  // Change marks of the event-driven loop, read by the step recorder and the
  // change test: the objects the calculation's own work may have written
  // since the last recorded step. A port is marked alone, a bridge with its
  // own record and its sentinel port, a timer whenever its expiry changes;
  // whatever the marks cannot follow marks the whole world. NoteTouched
  // marks a bridge and every port of it.
  void NoteTouched(StpBridge* bridge);
  void NoteBridge(StpBridge* bridge);
  void NotePort(StpPort* port);
  void NoteTimer(SysTimer* timer);
  void NoteFired(SysTimer& timer);
  void TouchAll() { TouchAllNow(); }
  bool AllTouched() const { return allTouched_; }
  // Appends every object the marks say may have changed, the world and its
  // timer service first (nulls among them); the marks are left as they are.
  void TouchedObjects(std::vector<const CObject*>& out) const;
  void ClearTouched();
  bool TxQueuesOwed() const { return txQueuesOwed_; }
  // Switches every port's queue flag if a switch is owed: before anything
  // archives, clones, shows or walks the ports.
  void SettleTxQueues();
  // Called by a port before its first log entry since its logs were last
  // cleared, so that the list holds every port with something logged.
  void NoteBpduLogged(StpPort* port) {
    if (listValid_) listedPorts_.push_back(port);
  }
  // Forgets the list, to be rebuilt from a walk of the ports when next
  // needed: whenever something other than the calculation's own timers and
  // deliveries may have changed the world.
  void DropBpduList();
  // Whether this world differs from `other`, a world of the same scenario.
  bool Differs(const SimWorld& other, int mask) const;
  // The same against the marks of a world; bits 4 and 8 look at this world.
  bool Differs(const DiffMarks& other, int mask) const;
  void TakeMarks(DiffMarks& marks) const;
  // The event-driven loop's change test, as Differs and TakeMarks, on marks
  // taken of this world at its last recorded step or matching it then:
  // while the change marks follow the world, only the marked ports and
  // bridges are compared, or taken again; otherwise the whole world is.
  // After a test that found no change, the next one with the same marks
  // and mask compares only the ports marked since.
  bool ChangedSince(const DiffMarks& marks, int mask);
  void RetakeMarks(DiffMarks& marks) const;

  Owned<SysTmrSrv> timerService = nullptr;
  Owned<SimLan> lans = nullptr;        // sentinel of the LAN ring
  Owned<StpBridge> bridges = nullptr;  // sentinel of the bridge ring
  SimScenario* scenario = nullptr;
  SimWorld* next = nullptr;
  std::int32_t step = 0;
  std::int32_t packedTime = 0;  // a packed step's time

  // Set while the world is being destroyed: ring members then skip walking
  // their rings to unlink, which would cost the square of the ring length.
  bool destroying = false;
  // The size of this world's last archive, handed on to its clones, so that
  // the next archive is written into a buffer of the right size at once.
  std::size_t archiveSizeHint = 0;
  // What the objects of its last clone took, likewise.
  std::size_t cloneSizeHint = 0;

 private:
  // Whether the world heads the arena block that its clone or its reading
  // made, so that it may go with its block at once; never archived.
  bool headsBlock_ = false;

  // The event-driven loop's derived state, never archived: a clone or a
  // loaded world starts without it and rebuilds the list on first use.
  void ListBpduPorts();
  std::vector<StpPort*> listedPorts_;
  // The ports with a queue to send and their walk order, sorted by it
  // without reading the ports again; kept for its storage.
  std::vector<std::pair<std::uint32_t, StpPort*>> delivering_;
  bool listValid_ = false;
  bool txQueuesOwed_ = false;
  std::uint32_t txQueueFlips_ = 0;
  std::vector<StpBridge*> touched_;
  std::vector<StpPort*> touchedPorts_;
  std::vector<SysTimer*> touchedTimers_;
  // The ports marked since the last change test that found none, and the
  // marks and mask it compared with (taken 0: none).
  std::vector<StpPort*> unchecked_;
  std::uint32_t checkedTaken_ = 0;
  int checkedMask_ = 0;
  // Counts the times marks were taken of this world, from 1.
  mutable std::uint32_t marksTaken_ = 0;
  void ForgetChecked();
  bool allTouched_ = true;
  // Counts the times the whole world was marked: marks of the change test
  // taken in an earlier epoch may no longer match the world's rings.
  std::uint32_t marksEpoch_ = 0;
  void TouchAllNow() {
    allTouched_ = true;
    ++marksEpoch_;
  }
  // Whether the change marks name every bridge that can differ from marks
  // taken of this world.
  bool MarksFollow(const DiffMarks& marks) const {
    return marks.of == this && marks.epoch == marksEpoch_ && !allTouched_;
  }

  std::int32_t TimerTime() const;

  // The last member of each ring as the last append left it, so that a
  // world built of many LANs and bridges in order is not walked for each;
  // never archived, dropped when that member leaves, and trusted only while
  // it is still last.
  SimLan* lastLan_ = nullptr;
  StpBridge* lastBridge_ = nullptr;
};
