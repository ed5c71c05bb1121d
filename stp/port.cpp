#include "stp/port.h"

#include <stdexcept>
#include <string>

#include "sim/archive.h"
#include "sim/lan.h"
#include "sim/timer.h"
#include "sim/world.h"
#include "stp/machine.h"
#include "stp/path_cost.h"

SIM_IMPLEMENT_SERIAL(StpPort, CObject)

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
  throw std::logic_error(std::string(machine) + ": no end to the transitions of port " +
                         std::to_string(port.portNumber) + " of bridge " +
                         std::to_string(port.bridge ? port.bridge->bridgeNumber : 0));
}

StpPort::StpPort() = default;

StpPort::StpPort(StpBridge* bridge_) : next(this), bridge(bridge_) {
  ResetVariables();
  ownPortCost = 0;
  portId = PortId(0, 0);
  designatedPriority = portPriority = MakeBridgeVector(bridge->bridgeNumber);
  role = DisabledPort;
  rcvdInfoWhile = 6000;
  infoIs = Mine;
  portNumber = 0;
  bridge->ports = this;
}

StpPort::StpPort(std::uint8_t portNumber_, StpBridge* bridge_, SimLan* lan, bool enable)
    : StpPort(portNumber_, bridge_, lan, enable, DefaultPathCost()) {}

StpPort::StpPort(std::uint8_t portNumber_, StpBridge* bridge_, SimLan* lan, bool enable, std::int32_t pathCost)
    : next(this), bridge(bridge_) {
  ResetVariables();
  ownPortCost = pathCost;
  designatedPriority = bridge->ports->designatedPriority;
  node = new Node(this, PortRxFn);
  portNumber = portNumber_;
  portId.number = portNumber_;
  // After the last port whose number is less or equal.
  RingInsertOrdered(bridge->ports, this, [this](const StpPort* p) { return p->portNumber <= portNumber; });
  BeginPass();
  SysTmrSrv* service = World()->timerService;
  smTask.Init(service, kTaskRunLimit, kTaskWindowMs, PortSmTaskFn, this);
  txTask.Init(service, kTaskRunLimit, kTaskWindowMs, PortTxTaskFn, this);
  if (lan) {
    AttachToLan(this, lan);
    enable ? Enable() : Disable();
  }
}

StpPort::~StpPort() {
  if (!bridge || IsSentinel()) return;
  const bool worldGoes = World() && World()->destroying;
  // A world going away takes its LANs too; their rings need no repair.
  if (node && !worldGoes) DetachFromLan(this);
  delete node;
  if (next && next != this) {
    RingUnlink(this);
    next = this;
  }
}

void StpPort::ResetVariables() {
  portId = PortId(kPortPriority, portNumber);
  rootPriority = MakeWorstVector();
  bridgeTimes = StpTimes{0, MsToTime(bridge->maxAgeMs), MsToTime(bridge->helloTimeMs),
                         MsToTime(bridge->forwardDelayMs)};
  portTimes = designatedTimes = bridgeTimes;
  role = selectedRole = DisabledPort;
  infoIs = Disabled;
  updtInfo = initPm = portEnabled = rcvdBpdu = rcvdRSTP = rcvdSTP = false;
  synced = true;
  agreed = proposed = proposing = newInfo = false;
  sendRSTP = true;
  rcvdTc = rcvdTcAck = rcvdTcn = false;
  sync = reRoot = operPointToPointMAC = adminEdge = operEdge = false;
  learn = forward = forwarding = learning = begin = false;
  tcActive = tc = tcProp = mcheck = txPending = false;
  blockedEntered = true;
  tcAck = txCount = 0;
  helloWhen = tcWhile = fdWhile = rrWhile = rbWhile = mdelayWhile = rcvdInfoWhile = 0;
  msg = Bpdu{};
  txQueueIsB = false;
  listed = false;
  slotIndex = 0;
  plugged = farShowsTx = edgePort = false;
}

void StpPort::Serialize(Archive& ar) {
  designatedPriority.Serialize(ar);
  portPriority.Serialize(ar);
  rootPriority.Serialize(ar);
  portId.Serialize(ar);
  ar.Io8(portNumber);
  ar.IoRef(next);
  ar.IoRef(bridge);
  ar.Io32(ownPortCost);
  ar.Io32(role);
  ar.Io32(selectedRole);
  ar.Io32(infoIs);
  for (bool* b : {&updtInfo, &initPm, &portEnabled, &rcvdBpdu, &rcvdRSTP, &rcvdSTP, &synced, &agreed, &proposed,
                  &proposing, &newInfo})
    ar.IoBool(*b);
  ar.Io32(helloWhen);
  ar.Io32(txCount);
  ar.IoBool(sendRSTP);
  for (std::int32_t* t : {&tcWhile, &fdWhile, &rrWhile, &rbWhile, &mdelayWhile, &rcvdInfoWhile}) ar.Io32(*t);
  ar.Io32(tcAck);
  for (bool* b : {&rcvdTc, &rcvdTcAck, &rcvdTcn, &tick, &sync, &reRoot, &operPointToPointMAC, &adminEdge,
                  &operEdge, &learn, &forward, &forwarding, &learning, &begin, &tcActive, &tc, &tcProp, &mcheck})
    ar.IoBool(*b);
  bridgeTimes.Serialize(ar);
  portTimes.Serialize(ar);
  designatedTimes.Serialize(ar);
  ar.IoBool(txPending);
  ar.IoBool(blockedEntered);
  ar.IoRef(node);
  smTask.Serialize(ar);
  if (ar.IsLoading()) smTask.Relink(this);
  txTask.Serialize(ar);
  if (ar.IsLoading()) txTask.Relink(this);
  msg.Serialize(ar, true);
  ar.IoBool(txQueueIsB);
  txQueueA.Serialize(ar);
  txQueueB.Serialize(ar);
  txLog.Serialize(ar);
  rxLog.Serialize(ar);
  ar.Io32(slotIndex);
  ar.IoBool(farShowsTx);
  ar.IoBool(edgePort);
  ar.IoBool(plugged);
  ar.IoHostRef(hostShape);
  for (auto& cell : hostCells) ar.IoHostRef(cell);
}

void StpPort::Enable() {
  portEnabled = true;
  smTask.Kick();
}

void StpPort::Disable() {
  portEnabled = false;
  smTask.Kick();
}

void StpPort::KickBridgePorts() {
  bridge->ForEachPort([](StpPort* p) { p->smTask.Kick(); });
}

std::int32_t StpPort::LanNumber() const { return SimLan::LanNumberOf(node); }

void StpPort::BeginPass() {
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
  PortTimers();
  PortInformation();
  if (bridge->reselect) return;
  PortRoleTransitions();
  PortStateTransition();
  TopologyChange();
  PortProtocolMigration();
  PortTransmit(nullptr);
  if (txPending) txTask.Kick();
}

void PortSmTaskFn(CObject* subject, const void*, int) {
  StpPort* p = static_cast<StpPort*>(subject);
  for (int pass = 0; pass < StpPort::kPassesPerRun; ++pass) {
    p->RunPass();
    if (p->bridge->reselect) break;
  }
}
