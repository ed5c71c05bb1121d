// Builds small networks in code, runs them with the calculation loop and
// reads back roles, states and times, plus an independent check of the
// spanning tree that a converged world must hold.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "sim/calculate.h"
#include "sim/lan.h"
#include "sim/scenario.h"
#include "sim/world.h"
#include "stp/bridge.h"
#include "stp/network_builder.h"
#include "stp/port.h"
#include "stp/bpdu_listener.h"

namespace stptest {

// A port of the network: bridge number and port number.
struct PortRef {
  std::int32_t bridge;
  std::uint8_t port;
  friend bool operator<(const PortRef& a, const PortRef& b) {
    return std::pair(a.bridge, a.port) < std::pair(b.bridge, b.port);
  }
  friend bool operator==(const PortRef& a, const PortRef& b) = default;
  operator PortAt() const { return {bridge, port}; }
};

// A LAN and the ports on it (two for a point-to-point link).
struct LanPlan {
  std::int32_t number;
  std::vector<PortRef> ports;
};

struct Timers {
  std::int32_t txHoldCount = 4;
  std::int32_t maxAgeMs = 20000;
  std::int32_t helloTimeMs = 2000;
  std::int32_t forwardDelayMs = 15000;
  StpRevision revision = StpRevision::D8;
};

class Network {
 public:
  explicit Network(Timers timers = {});

  // Building, in the head world.
  StpBridge* AddBridge(std::int32_t number, std::int32_t forceVersion = 2);
  SimLan* AddLan(std::int32_t number);
  StpPort* Plug(PortRef ref, std::int32_t lanNumber);
  void AddLans(const std::vector<LanPlan>& lans);

  // Prepares the head, records step 1 and calculates.
  void Start();
  void Calculate(CalcInputs inputs);
  // Both runs end with Settle: the last kept step is the moment of the last
  // role or state change, and information that changes no role (a new root
  // path cost) may still be on its way then.
  void RunToStability(std::int32_t stabilitySecs = 16);
  // A run that applies `change` to the live world when it reaches atMs.
  void RunWithChangeAt(std::int32_t atMs, std::function<void(SimWorld&)> change, std::int32_t stabilitySecs = 16);

  // Advances a copy of the live world, appended as the last step.
  void Settle(std::int32_t ms = 6000);

  SimScenario& Scenario() { return *scenario_; }
  NetworkBuilder& Builder() { return builder_; }
  SimWorld& Live() { return *scenario_->tail; }
  std::string Trace() const { return trace_.str(); }

  // The time of the first recorded step from which a port forwards for good
  // (-1 when it does not forward in the last step).
  std::int32_t ForwardingSince(PortRef ref) const;

 private:
  Timers timers_;
  std::ostringstream trace_;
  std::unique_ptr<SimScenario> scenario_;
  ScopedBpduTrace tracing_;
  NetworkBuilder builder_;
};

StpBridge* FindBridge(const SimWorld& world, std::int32_t number);
StpPort* FindPort(const SimWorld& world, PortRef ref);

// Power a bridge off the way the topology merge does: detach and disable
// every port, then PowerOff; the ports left alone on their LANs are then
// disabled by the LAN pass.
void PowerOffBridge(SimWorld& world, std::int32_t number);
// Unplug one port: detach and disable it; its partners follow the LAN pass.
void Unplug(SimWorld& world, PortRef ref);

// The spanning tree the priority vectors give for the world's current
// attachments, computed independently of the machines: every enabled port's
// expected role, and each bridge's root path cost.
struct ExpectedTree {
  std::map<PortRef, std::int32_t> roles;
  std::map<std::int32_t, std::uint32_t> rootPathCost;
  std::int32_t rootBridge = 0;
};
ExpectedTree ComputeExpectedTree(const SimWorld& world);

// Checks a converged world: roles as the priority vectors give them, one
// designated port per LAN, and forwarding ports forming a loop-free tree
// that joins every bridge reached. Returns a list of faults, empty when
// the world passes.
std::vector<std::string> CheckConverged(const SimWorld& world);

}  // namespace stptest

namespace stptest {

// The time of the first trace line that contains `text` at or after
// `fromMs`, or -1.
std::int32_t FirstTraceTime(const std::string& trace, const std::string& text, std::int32_t fromMs = 0);

// Bridges 1..n joined by point-to-point links (port 2 of each bridge to
// port 1 of the next, LANs numbered from 1); a ring closes it back to 1.
std::vector<LanPlan> Line(int bridges);
std::vector<LanPlan> Ring(int bridges);

}  // namespace stptest
