// One moment of a simulated network: its clock and timers, LANs and bridges.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/host_ref.h"
#include "sim/object.h"
#include "sim/ring.h"

class SimLan;
class SimScenario;
class StpBridge;
class SysTmrSrv;

class SimWorld : public CObject {
  SIM_DECLARE_SERIAL(SimWorld)
 public:
  // Change-test bits of Differs.
  enum DiffMask : int { kDiffRole = 1, kDiffState = 2, kDiffTx = 4, kDiffRx = 8 };

  SimWorld();  // loading
  explicit SimWorld(SimScenario* scenario);
  ~SimWorld() override;
  void Serialize(Archive& ar) override;

  // A deep copy with no scenario and no successor; the caller owns it.
  SimWorld* Clone();
  // What a clone is made from: the world archived without its scenario and
  // successor. Two worlds with equal bytes are equal field by field.
  std::vector<std::uint8_t> ArchiveBytes();
  std::int32_t Time() const;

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
  void ClearBpduLogs();
  void DeliverQueuedBpdus();
  // Whether no port has a BPDU queued or logged: the millisecond after
  // changes nothing then, unless a timer falls due in it, but the time and
  // every port's transmit queue flag (DeliverQueue switches it each time).
  bool NoBpdus() const;
  // What DeliverQueuedBpdus does to the queue flags when nothing is queued.
  void SwitchTxQueues();
  // Whether this world differs from `other`, a world of the same scenario.
  bool Differs(const SimWorld& other, int mask) const;

  Owned<SysTmrSrv> timerService = nullptr;
  Owned<SimLan> lans = nullptr;        // sentinel of the LAN ring
  Owned<StpBridge> bridges = nullptr;  // sentinel of the bridge ring
  SimScenario* scenario = nullptr;
  SimWorld* next = nullptr;
  std::int32_t step = 0;

  // Set while the world is being destroyed: ring members then skip walking
  // their rings to unlink, which would cost the square of the ring length.
  bool destroying = false;
  // The size of this world's last archive, handed on to its clones, so that
  // the next archive is written into a buffer of the right size at once.
  std::size_t archiveSizeHint = 0;
};
