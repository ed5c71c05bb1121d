// What the fuzz targets of network descriptions share: a network that was
// read has every end on a bridge's slot, no slot carrying two things, and
// hubs of a size the stencil draws.
#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <utility>

#include "apps/topology/topology.h"
#include "fuzz/fuzz_page_run.h"

namespace fuzz {

inline void CheckEnd(const rstpsim::Topology& t, const rstpsim::PortEnd& end, std::set<std::pair<int, int>>& used) {
  if (end.bridge < 0 || static_cast<std::size_t>(end.bridge) >= t.bridges.size())
    Fail("an end names no bridge", std::to_string(end.bridge));
  if (end.slot < 1 || end.slot > rstpsim::kSlots) Fail("an end names no slot", std::to_string(end.slot));
  if (!used.insert({end.bridge, end.slot}).second) Fail("a slot carries two things", std::to_string(end.slot));
}

inline void CheckTopology(const rstpsim::Topology& t, const std::string& text) {
  if (t.bridges.size() > static_cast<std::size_t>(rstpsim::kMaxBridges)) Fail("too many bridges accepted", text);
  std::set<std::pair<int, int>> used;
  for (const auto& [a, b] : t.links) {
    CheckEnd(t, a, used);
    CheckEnd(t, b, used);
  }
  for (const auto& hub : t.hubs) {
    if (hub.ends.size() < 2 || hub.ends.size() > static_cast<std::size_t>(rstpsim::kMaxHubEnds))
      Fail("a hub of the wrong size accepted", hub.name);
    for (const auto& end : hub.ends) CheckEnd(t, end, used);
  }
  for (std::size_t b = 0; b < t.bridges.size(); ++b) {
    for (int slot = 1; slot <= rstpsim::kSlots; ++slot) {
      if (t.bridges[b].ports[slot].edge) CheckEnd(t, {static_cast<int>(b), slot}, used);
    }
  }
}

}  // namespace fuzz
