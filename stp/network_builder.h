// Builds a network in code: bridges by number, LANs, ports plugged into
// LANs, into a scenario's head world; then starts it, which makes the first
// live step so that Calculate has something to run.
//
//   SimScenario scenario("ring", &trace);
//   NetworkBuilder net(scenario);
//   for (int b = 1; b <= 4; ++b) net.AddBridge(b);
//   for (int b = 1; b <= 4; ++b) net.Join({b, 2}, {b % 4 + 1, 1});
//   net.Start();
//   CalcResult r = Calculate(scenario, CalcInputs{});
#pragma once

#include <cstdint>

#include "stp/bridge.h"
#include "stp/path_cost.h"

class SimLan;
class SimScenario;
class SimWorld;
class StpBridge;
class StpPort;

// A bridge's own settings, those of the page by default.
struct BridgeSettings {
  std::int32_t txHoldCount = 4;
  std::int32_t maxAgeMs = 20000;
  std::int32_t helloTimeMs = 2000;
  std::int32_t forwardDelayMs = 15000;
  std::int32_t forceVersion = 2;  // 0: STP-compatible
  StpRevision revision = StpRevision::D8;
};

// A port by its bridge's number and its slot (which is also its number).
struct PortAt {
  std::int32_t bridge;
  int port;
};

class NetworkBuilder {
 public:
  // Builds into the scenario's head, which must not have been started.
  explicit NetworkBuilder(SimScenario& scenario, BridgeSettings defaults = {},
                          std::int32_t pathCost = kInitialDefaultPathCost);

  // The bridge with that number, made with `settings` when it is new.
  StpBridge& AddBridge(std::int32_t number, const BridgeSettings& settings);
  StpBridge& AddBridge(std::int32_t number) { return AddBridge(number, defaults_); }
  // The LAN with that number, made when it is new.
  SimLan& AddLan(std::int32_t number);
  // Attaches the port to the LAN, making the bridge (with the default
  // settings), the port and the LAN as needed. A port already attached
  // moves to that LAN.
  StpPort& Plug(PortAt port, std::int32_t lanNumber);
  // Joins two ports by a point-to-point LAN of their own, numbered one above
  // the highest LAN so far; returns it.
  SimLan& Join(PortAt a, PortAt b);

  StpBridge* FindBridge(std::int32_t number) const;
  StpPort* FindPort(PortAt port) const;
  SimWorld& Head() const;

  // Sets every attached port's point-to-point and enabled states from its
  // LAN, starts every bridge and makes step 1, the first live world, current.
  void Start();

 private:
  SimScenario& scenario_;
  BridgeSettings defaults_;
  std::int32_t pathCost_;
};
