// What the fuzz targets of other tools' files share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "apps/topology/import/import.h"
#include "apps/topology/layout.h"
#include "fuzz/fuzz_topology.h"

namespace fuzz {

// One input of a reader of another tool's file: refused naming the file, or
// read into a sound network that every mapping line describes; a small
// one placed by the file is drawn.
inline int FuzzImported(rstpsim::ImportFormat format, const char* source, const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  rstpsim::Imported in;
  try {
    in = rstpsim::ReadImported(format, text, source);
  } catch (const rstpsim::TopologyError& e) {
    if (e.message.rfind(std::string(source) + ":", 0) != 0) Fail("a refusal does not name the file", e.message);
    return 0;
  }
  CheckTopology(in.topology, text);
  for (const std::string& line : in.mapping)
    if (line.find(" -> ") == std::string::npos) Fail("a mapping line maps nothing", line);
  if (!in.topology.cells.empty() && in.topology.cells.size() != in.topology.bridges.size() + in.topology.hubs.size())
    Fail("places for some of the bridges and hubs only", text);
  // The file's own places are drawn as given; the layout of a network
  // without them is no part of reading it.
  if (!in.topology.cells.empty() && in.topology.bridges.size() <= 40) (void)rstpsim::DrawTopology(in.topology, "fuzz");
  return 0;
}

}  // namespace fuzz
