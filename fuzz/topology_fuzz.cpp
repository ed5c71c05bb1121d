// The topology text of `rstpsim new --from`: any text is refused with its
// source and line, or read into a network whose every end names a bridge
// and a slot, with no slot carrying two things.
#include <cstddef>
#include <cstdint>
#include <string>

#include "apps/topology/topology.h"
#include "fuzz/fuzz_topology.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  rstpsim::Topology t;
  try {
    t = rstpsim::ParseTopology(text, "net.txt");
  } catch (const rstpsim::TopologyError& e) {
    if (e.message.rfind("net.txt", 0) != 0) fuzz::Fail("a refusal does not name the text", e.message);
    return 0;
  }
  fuzz::CheckTopology(t, text);
  return 0;
}
