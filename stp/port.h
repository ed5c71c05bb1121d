// One port of a simulated bridge: every per-port variable of the 802.1w
// state machines, its attachment to a LAN, its BPDU queues and logs, and the
// two tasks that run its machines and its transmissions.
#pragma once

#include <cstdint>

#include "host/host_ref.h"
#include "sim/object.h"
#include "sim/task.h"
#include "stp/bpdu.h"
#include "stp/bridge.h"
#include "stp/identifiers.h"

class Node;
class SimLan;
class SimWorld;

enum PortRole : std::int32_t {
  UnknownPort = 0,
  DisabledPort = 1,
  RootPort = 2,
  DesignatedPort = 3,
  AlternatePort = 4,
  BackupPort = 5,
};

enum InfoIs : std::int32_t { Mine = 0, Received = 1, Aged = 2, Disabled = 3 };

const char* PortRoleName(std::int32_t role);
const char* InfoIsName(std::int32_t infoIs);

// What rcvBpdu makes of the BPDU in msg.
enum RcvdMsg { SuperiorDesignatedMsg, RepeatedDesignatedMsg, ConfirmedRootMsg, OtherMsg };

// What rcvInfo makes of the BPDU in msg, under 802.1D-2004.
enum RcvdInfo : std::int32_t {
  SuperiorDesignatedInfo = 0,
  RepeatedDesignatedInfo = 1,
  InferiorDesignatedInfo = 2,
  InferiorRootAlternateInfo = 3,
  OtherInfo = 4,
};
const char* RcvdInfoName(std::int32_t rcvdInfo);
// A Message Age after one more hop as 802.1D-2004 counts it: a second more,
// rounded to the nearest whole second; in 1/256 s.
std::int32_t AgeAfterHop(std::uint16_t messageAge);

class StpPort : public CObject {
  // Its run-time class names the revision (stp/port.cpp).
  SIM_DECLARE_SERIAL(StpPort)
 public:
  // Passes of PortSmTaskFn per run.
  static constexpr int kPassesPerRun = 4;

  // What each of hostCells holds: the arrowhead and its size at the end of
  // the port's segment on the port, and at the segment's other end.
  enum HostCell : int { kNearArrow = 0, kNearArrowSize = 1, kFarArrow = 2, kFarArrowSize = 3, kHostCellCount = 4 };

  StpPort();  // loading
  StpPort(StpBridge* bridge, bool revision2004);  // the sentinel of a new bridge
  // A real port; lan may be null, to be attached later. Without a path
  // cost it takes the add-on wide default.
  StpPort(std::uint8_t portNumber, StpBridge* bridge, SimLan* lan, bool enable);
  StpPort(std::uint8_t portNumber, StpBridge* bridge, SimLan* lan, bool enable, std::int32_t pathCost);
  ~StpPort() override;
  StpPort(const StpPort&) = delete;
  StpPort& operator=(const StpPort&) = delete;
  void Serialize(Archive& ar) override;
  void CopyFrom(const StpPort& from, ObjectCopy& copy);
  void MoveRefs(BlockCopy& copy);
  void SettleMoved(const StpPort& from, BlockCopy& copy);

  bool IsSentinel() const { return bridge && bridge->ports == this; }

  void Enable();
  void Disable();
  void BeginPass();
  void RunPass();
  void KickBridgePorts();
  std::int32_t LanNumber() const;
  SimWorld* World() const { return bridge->world; }

  // Reception.
  void ReceiveBpdu(const Bpdu& b);

  // The 802.1D-2004 machines that differ from the draft's, or that it
  // lacks, in the order a pass runs them (stp/v2004/). Port Timers and Port
  // State Transition are shared.
  void BeginPass2004();
  void RunPass2004();
  void ReceiveBpdu2004(const Bpdu& b);
  void PortReceive();
  void PortProtocolMigration2004();
  void BridgeDetection();
  void PortInformation2004();
  void PortRoleTransitions2004();
  void TopologyChange2004();
  bool PortTransmit2004(Bpdu* buffer);

  // 802.1D-2004 procedures.
  bool betterorsameInfo(std::int32_t newInfoIs) const;
  RcvdInfo rcvInfo() const;
  void recordAgreement();
  void recordDispute();
  void recordProposal();
  void recordPriority();
  void recordTimes();
  void setTcFlags2004();
  void updtRcvdInfoWhile2004();
  void newTcWhile2004();
  void txRstp2004(Bpdu& b) const;
  void txConfig2004(Bpdu& b) const;
  // The values the 2004 machines time with, in ms: the root's times as
  // designatedTimes carries them.
  std::int32_t FwdDelay2004() const { return TimeToMs(designatedTimes.forwardDelay); }
  std::int32_t HelloTime2004() const { return TimeToMs(designatedTimes.helloTime); }
  std::int32_t MaxAge2004() const { return TimeToMs(designatedTimes.maxAge); }
  std::int32_t forwardDelay() const { return sendRSTP ? HelloTime2004() : FwdDelay2004(); }
  std::int32_t EdgeDelay() const { return operPointToPointMAC ? bridge->migrateTime : MaxAge2004(); }
  bool allSynced2004() const;

  // The machines, in the order a pass runs them.
  void PortTimers();
  void PortInformation();
  void PortRoleTransitions();
  void PortStateTransition();
  void TopologyChange();
  void PortProtocolMigration();
  // Fills buffer (if given) and returns whether it wrote a BPDU.
  bool PortTransmit(Bpdu* buffer);

  // 802.1w procedures of Port Information.
  RcvdMsg rcvBpdu() const;
  std::int32_t updtRcvdInfoWhile() const;
  bool recordProposed() const;
  void updtBPDUVersion();
  void setTcFlags();

  // 802.1w procedures of Port Role Transitions.
  void setSyncBridge();
  void setReRootBridge();
  bool reRooted() const;
  bool allSynced() const;

  // 802.1w procedures of Topology Change.
  std::int32_t newTcWhile() const;
  // What tcWhile holds right after the port detected a topology change, in
  // the port's revision.
  std::int32_t DetectedTcWhile() const {
    if (!v2004) return newTcWhile();
    return sendRSTP ? HelloTime2004() + 1000 : MaxAge2004() + FwdDelay2004();
  }
  void setTcPropBridge();

  void txRstp(Bpdu& b) const;
  void txConfig(Bpdu& b) const;
  void txTcn(Bpdu& b) const;

  // Delivers the queue filled in the previous millisecond to the LAN.
  void DeliverQueue();
  // The queue that takes what the port transmits now, and the other one;
  // the flag that tells them apart may be owed a switch by the world.
  StpBpduTsAy& CurrentTxQueue();
  StpBpduTsAy& LastTxQueue();
  // Sends a queue's BPDUs to the LAN, or drops them on a disabled port.
  void SendQueue(StpBpduTsAy& queue);
  // Logs a BPDU sent or received, listing the port with the world.
  void LogBpdu(StpBpduTsAy& log, const StpBpduTs& entry);

  // Bridge-wide values the machines read.
  std::int32_t FwdDelay() const { return TimeToMs(bridgeTimes.forwardDelay); }
  std::int32_t HelloTime() const { return TimeToMs(bridgeTimes.helloTime); }
  std::int32_t MaxAge() const { return TimeToMs(bridgeTimes.maxAge); }
  bool rstpVersion() const { return bridge->forceVersion >= 2; }

  // The port's variables, declared in archive order: stp/port_fields.h
  // lists them once, and the archive, the probe and the layout check all
  // walk that list. A new variable goes in both places.
  StpPriVect designatedPriority;
  StpPriVect portPriority;
  StpPriVect rootPriority;
  PortId portId;
  std::uint8_t portNumber = 0;
  StpPort* next = nullptr;
  StpBridge* bridge = nullptr;
  std::int32_t ownPortCost = 0;

  std::int32_t role = DisabledPort;
  std::int32_t selectedRole = DisabledPort;
  std::int32_t infoIs = Disabled;

  bool updtInfo = false;
  bool initPm = false;
  bool portEnabled = false;
  bool rcvdBpdu = false;
  bool rcvdRSTP = false;
  bool rcvdSTP = false;
  bool synced = true;
  bool agreed = false;
  bool proposed = false;
  bool proposing = false;
  bool newInfo = false;
  std::int32_t helloWhen = 0;
  std::int32_t txCount = 0;
  bool sendRSTP = true;
  std::int32_t tcWhile = 0;
  std::int32_t fdWhile = 0;
  std::int32_t rrWhile = 0;
  std::int32_t rbWhile = 0;
  std::int32_t mdelayWhile = 0;
  std::int32_t rcvdInfoWhile = 0;
  std::int32_t tcAck = 0;
  bool rcvdTc = false;
  bool rcvdTcAck = false;
  bool rcvdTcn = false;
  bool tick = false;
  bool sync = false;
  bool reRoot = false;
  bool operPointToPointMAC = false;
  bool adminEdge = false;
  bool operEdge = false;
  bool learn = false;
  bool forward = false;
  bool forwarding = false;
  bool learning = false;
  bool begin = false;
  bool tcActive = false;
  bool tc = false;
  bool tcProp = false;
  bool mcheck = false;

  StpTimes bridgeTimes;
  StpTimes portTimes;
  StpTimes designatedTimes;
  bool txPending = false;
  bool blockedEntered = true;

  Owned<Node> node = nullptr;
  Task smTask;
  Task txTask;
  Bpdu msg;
  bool txQueueIsB = false;  // which queue txQueue designates
  StpBpduTsAy txQueueA;
  StpBpduTsAy txQueueB;
  StpBpduTsAy txLog;
  StpBpduTsAy rxLog;

  // Drawing bindings.
  std::int32_t slotIndex = 0;
  bool farShowsTx = false;
  bool edgePort = false;
  bool plugged = false;
  host::HostRef hostShape;
  host::HostRef hostCells[kHostCellCount];

  // A member that is not archived is reset by SettleMoved too.
  bool listed = false;     // activity listing only; not archived
  bool touched = false;    // the world's change marks; not archived
  bool unchecked = false;  // marked since the last change test; not archived
  // The port's place in the world's walk of its ports, set with the world's
  // list of ports with BPDUs; not archived.
  std::uint32_t walkOrder = 0;
  std::uint32_t marksIndex = 0;  // its place in the change test's marks; not archived

  // Whether the port runs the 802.1D-2004 machines. Not archived: the
  // port's run-time class says it, so that a draft port's record stays as
  // it always was.
  bool v2004 = false;
  // The variables only 802.1D-2004 has, and the states of its machines that
  // no variable shows, archived after the rest by 2004 ports only
  // (stp/port_fields.h lists them too).
  bool agree = false;
  bool disputed = false;
  bool fdbFlush = false;
  bool rcvdMsg = false;
  bool autoEdge = true;
  std::int32_t rcvdInfo = OtherInfo;
  std::int32_t edgeDelayWhile = 0;
  std::int32_t tcmState = 0;
  std::int32_t ppmState = 0;

  // Marks the port written for the step recorder: every write of the
  // calculation to a port outside its own machines' pass or reception
  // (another port's procedures, kicks) marks it.
  void NoteWritten() {
    if (!touched || !unchecked) NoteWrittenFirst();
  }

  // The bridge-wide flags the machines share.
  void SetReselect() { bridge->SetReselect(); }
  void SetSelected(bool value) {
    if (bridge->selected == value) return;
    bridge->selected = value;
    bridge->NoteWritten();
  }
  bool Selected() const { return bridge->selected; }

 private:
  void ResetVariables();
  void NoteWrittenFirst();
};

// Node callbacks and task bodies of a port.
void PortRxFn(CObject* node, const void* frame, int flag);
void PortRxLoggedFn(CObject* node, const void* frame, int flag);
void PortTxLoggedFn(CObject* node, const void* frame, int flag);
void PortSmTaskFn(CObject* port, const void* frame, int flag);
void PortTxTaskFn(CObject* port, const void* frame, int flag);

// Attaching a port to a LAN and detaching it, with the traced callbacks.
void AttachToLan(StpPort* port, SimLan* lan);
void DetachFromLan(StpPort* port);
// Point-to-point and enabled states of every attached port from its LAN.
void SetPortsFromLans(SimWorld* world);

template <class Fn>
void StpBridge::ForEachPort(Fn fn) const {
  for (StpPort* p : Ports()) fn(p);
}

