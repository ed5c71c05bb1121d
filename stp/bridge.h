// One simulated 802.1w bridge: bridge-wide parameters, the ring of its
// ports, a one-second tick and the task that runs Port Role Selection.
#pragma once

#include <cstdint>

#include "host/host_ref.h"
#include "sim/object.h"
#include "sim/ring.h"
#include "sim/task.h"
#include "stp/identifiers.h"

class SimLan;
class SimWorld;
class StpPort;
class SysTimer;

enum PowerState : std::int32_t { pow_notused = 0, pow_ON = 1, pow_Starting = 2, pow_OFF = 3 };

// The texts the change recorder shows for the power states.
const char* PowerStateName(std::int32_t power);

// The protocol revision whose machines a bridge runs: the 802.1w draft D8,
// or 802.1D-2004 clause 17.
enum class StpRevision : std::int32_t { D8 = 0, Rev2004 = 1 };

class StpBridge : public CObject {
  SIM_DECLARE_SERIAL(StpBridge)
 public:
  static constexpr int kMaxPorts = 8;
  static constexpr std::int32_t kTickDelayMs = 999;
  static constexpr std::int32_t kMigrateTimeMs = 3000;

  // What each of hostShapes holds.
  enum HostShape : int { kGroupShape = 0, kBodyShape = 1, kRootLabel = 2, kNumberLabel = 3, kHostShapeCount = 4 };

  StpBridge();  // loading
  explicit StpBridge(SimWorld* world);  // a world's sentinel
  StpBridge(SimWorld* world, std::int32_t bridgeNumber, std::int32_t txHoldCount, std::int32_t maxAgeMs,
            std::int32_t helloTimeMs, std::int32_t forwardDelayMs, StpRevision revision = StpRevision::D8);
  ~StpBridge() override;
  StpBridge(const StpBridge&) = delete;
  StpBridge& operator=(const StpBridge&) = delete;
  void Serialize(Archive& ar) override;
  void CopyFrom(const StpBridge& from, ObjectCopy& copy);
  void MoveRefs(BlockCopy& copy);

  // Before the bridge starts: its identifier's priority, in the vectors its
  // ports (and the sentinel, which holds the bridge's own) begin with.
  void SetPriority(std::uint16_t priority);
  void PowerOn();
  void PowerOff();
  // The BEGIN pass of every real port, in ring order.
  void InitPorts();
  void UpdtRoleSelection();
  // 802.1D-2004's role selection (stp/v2004/role_selection.cpp).
  void updtRolesTree();
  // The revision, which the sentinel port's class carries.
  bool Is2004() const;
  StpRevision Revision() const { return Is2004() ? StpRevision::Rev2004 : StpRevision::D8; }
  StpPriVect RootPathVector(const StpPort& port) const;
  StpPriVect DesignatedVector(const StpPort& port) const;

  // Sets reselect and kicks the task: every port's way of asking for a
  // role selection.
  void SetReselect();
  // Marks the bridge's own record written for the step recorder.
  void NoteWritten();

  bool IsWorldSentinel() const;
  bool IsPowered() const { return power == pow_ON; }

  // Makes a port in an empty slot (1 to kMaxPorts) with its number and
  // path cost, not yet attached. Null when the slot is out of range or taken.
  StpPort* AddPort(int slot, std::uint8_t portNumber, std::int32_t pathCost);
  StpPort* PortAt(int slot) const { return slot >= 0 && slot <= kMaxPorts ? portSlots[slot] : nullptr; }

  // The real ports, from the sentinel's successor up to it (walking them
  // needs stp/port.h).
  RingMembers<StpPort> Ports() const { return MembersOf(ports); }
  template <class Fn>
  void ForEachPort(Fn fn) const;

  std::int32_t bridgeNumber = 0;
  // The bridge identifier is this priority and the number's unique part.
  std::uint16_t bridgePriority = kBridgePriority;
  SimWorld* world = nullptr;
  StpBridge* next = nullptr;
  Owned<StpPort> ports = nullptr;  // sentinel of the port ring
  StpPort* rootPort = nullptr;
  bool reselect = false;
  bool selected = false;
  bool tickPending = false;
  std::int32_t forceVersion = 2;
  std::int32_t migrateTime = 0;
  std::int32_t txHoldCount = 0;
  std::int32_t maxAgeMs = 0;
  std::int32_t helloTimeMs = 0;
  std::int32_t forwardDelayMs = 0;
  Owned<SysTimer> tickTimer = nullptr;
  Task task;
  std::int32_t power = pow_ON;
  std::int32_t listedPortCount = 0;  // activity listing only; not archived
  bool applied = false;              // drawing model only; not archived
  bool touched = false;              // the world's change marks of its own record; not archived
  std::uint32_t marksIndex = 0;      // its place in the change test's marks; not archived
  // Counts the state entries of its ports' machines, so that a
  // port's task can tell a pass that changed nothing; not archived.
  std::uint32_t machineMoves = 0;
  host::HostRef hostShapes[kHostShapeCount];
  StpPort* portSlots[kMaxPorts + 1] = {};
};

void BridgeTickFn(CObject* bridge, const void* frame, int flag);
void BridgeTaskFn(CObject* bridge, const void* frame, int flag);
