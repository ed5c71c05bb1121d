// Walks over the recorded steps of a scenario and the bridges and ports of
// a world, shared by the parts of the analysis.
#pragma once

#include <string>
#include <vector>

#include "sim/scenario.h"
#include "sim/world.h"
#include "stp/analysis.h"
#include "stp/bridge.h"
#include "stp/port.h"

namespace analysis {

template <class Fn>
void ForEachBridge(const SimWorld& w, Fn fn) {
  for (const StpBridge* b = w.bridges->next; b != w.bridges; b = b->next) fn(b);
}

template <class Fn>
void ForEachPortOf(const SimWorld& w, Fn fn) {
  ForEachBridge(w, [&](const StpBridge* b) { b->ForEachPort([&](const StpPort* p) { fn(b, p); }); });
}

inline PortName NameOf(const StpPort& p) { return {p.bridge->bridgeNumber, p.portNumber}; }

// The bridge number a bridge identifier stands for (its low twelve bits).
std::int32_t BridgeNumberOf(const BridgeId& id);
// "port 3 of bridge 0x222"
std::string PortText(const PortName& p);

// Whether a draft designated port that learns or forwards could take
// DESIGNATED_LISTEN now, for the reRoot that a root port's REROOT set on
// it: REROOT sets reRoot on every port of the bridge and runs none of
// them, so the port goes on until its task is next kicked.
bool OwesListenForReRoot(const StpPort& p);
// When a port of the bridge runs for certain: the bridge's next tick
// kicks the bridge task, whose run kicks every port a millisecond later.
std::int32_t TickRunMs(const StpBridge& b, std::int32_t nowMs);

}  // namespace analysis
