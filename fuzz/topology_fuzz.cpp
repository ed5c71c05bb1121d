// The topology text of `rstpsim new --from`: any text is refused with its
// source and line, or read into a network whose every end names a bridge
// and a slot, with no slot carrying two things.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <utility>

#include "apps/topology/topology.h"
#include "fuzz/fuzz_page_run.h"

namespace {

void CheckEnd(const rstpsim::Topology& t, const rstpsim::PortEnd& end, std::set<std::pair<int, int>>& used) {
  if (end.bridge < 0 || static_cast<std::size_t>(end.bridge) >= t.bridges.size())
    fuzz::Fail("an end names no bridge", std::to_string(end.bridge));
  if (end.slot < 1 || end.slot > rstpsim::kSlots) fuzz::Fail("an end names no slot", std::to_string(end.slot));
  if (!used.insert({end.bridge, end.slot}).second) fuzz::Fail("a slot carries two things", std::to_string(end.slot));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  rstpsim::Topology t;
  try {
    t = rstpsim::ParseTopology(text, "net.txt");
  } catch (const rstpsim::TopologyError& e) {
    if (e.message.rfind("net.txt", 0) != 0) fuzz::Fail("a refusal does not name the text", e.message);
    return 0;
  }
  if (t.bridges.size() > static_cast<std::size_t>(rstpsim::kMaxBridges)) fuzz::Fail("too many bridges accepted", text);
  std::set<std::pair<int, int>> used;
  for (const auto& [a, b] : t.links) {
    CheckEnd(t, a, used);
    CheckEnd(t, b, used);
  }
  for (const auto& hub : t.hubs) {
    if (hub.ends.size() < 2 || hub.ends.size() > static_cast<std::size_t>(rstpsim::kMaxHubEnds))
      fuzz::Fail("a hub of the wrong size accepted", hub.name);
    for (const auto& end : hub.ends) CheckEnd(t, end, used);
  }
  for (std::size_t b = 0; b < t.bridges.size(); ++b) {
    for (int slot = 1; slot <= rstpsim::kSlots; ++slot) {
      if (t.bridges[b].ports[slot].edge) CheckEnd(t, {static_cast<int>(b), slot}, used);
    }
  }
  return 0;
}
