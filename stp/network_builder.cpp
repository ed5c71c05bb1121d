/*
 * Assembles a scenario's head world from bridges, LANs and plugged ports, then starts it. Adding
 * is by number and finds before it creates, so Plug can name bridges, ports and LANs that do not
 * exist yet. Building comes first and Start last, once per scenario.
 */
#include "stp/network_builder.h"

#include <stdexcept>
#include <string>

#include "sim/lan.h"
#include "sim/scenario.h"
#include "sim/world.h"
#include "stp/bridge.h"
#include "stp/port.h"

NetworkBuilder::NetworkBuilder(SimScenario& scenario, BridgeSettings defaults, std::int32_t pathCost)
    : scenario_(scenario), defaults_(defaults), pathCost_(pathCost) {}

SimWorld& NetworkBuilder::Head() const { return *scenario_.head; }

StpBridge& NetworkBuilder::AddBridge(std::int32_t number, const BridgeSettings& settings) {
  // An existing bridge is returned as it is; the settings passed are then ignored.
  if (StpBridge* b = FindBridge(number)) return *b;
  auto* b = new StpBridge(&Head(), number, settings.txHoldCount, settings.maxAgeMs, settings.helloTimeMs,
                          settings.forwardDelayMs, settings.revision);  // owned by the world's bridge ring
  b->forceVersion = settings.forceVersion;
  return *b;
}

SimLan& NetworkBuilder::AddLan(std::int32_t number) {
  if (SimLan* lan = Head().FindLan(number)) return *lan;
  return *new SimLan(&Head(), number);  // owned by the world's LAN ring
}

StpPort& NetworkBuilder::Plug(PortAt at, std::int32_t lanNumber) {
  // Checked before anything is created, so a bad port number leaves no new bridge behind.
  if (at.port < 1 || at.port > StpBridge::kMaxPorts)
    throw std::out_of_range("no port " + std::to_string(at.port) + " on a bridge; ports are 1 to " +
                            std::to_string(StpBridge::kMaxPorts));
  // A bridge first made here gets the default settings; one that needs others must be added before
  // it is plugged.
  StpBridge& bridge = AddBridge(at.bridge);
  StpPort* port = bridge.PortAt(at.port);
  if (!port) port = bridge.AddPort(at.port, static_cast<std::uint8_t>(at.port), pathCost_);
  if (port->node->IsAttached()) DetachFromLan(port);
  AttachToLan(port, &AddLan(lanNumber));
  return *port;
}

SimLan& NetworkBuilder::Join(PortAt a, PortAt b) {
  // Starts at 0, so the first LAN of an empty network is number 1. Gaps are not filled: after LANs
  // 1, 2 and 7 the next is 8.
  std::int32_t highest = 0;
  for (SimLan* lan : Head().Lans())
    if (lan->number > highest) highest = lan->number;
  Plug(a, highest + 1);
  Plug(b, highest + 1);
  return *Head().FindLan(highest + 1);
}

StpBridge* NetworkBuilder::FindBridge(std::int32_t number) const { return Head().FindBridge(number); }

StpPort* NetworkBuilder::FindPort(PortAt at) const {
  StpBridge* b = FindBridge(at.bridge);
  return b ? b->PortAt(at.port) : nullptr;
}

void NetworkBuilder::Start() {
  // A tail other than the head means that a step has already been appended.
  if (scenario_.tail != scenario_.head) throw std::logic_error("the network has been started already");
  // The ports take their states from the LANs before the bridges start, and the step is appended
  // only after that, so that it follows a started head.
  SetPortsFromLans(&Head());
  Head().StartBridges();
  scenario_.AppendStep();
  scenario_.GotoStep(1);
}
