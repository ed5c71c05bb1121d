// Draws a topology on a new page with the stencil: the page objects and
// settings with their defaults, the activation icon, the bridges where the
// topology places them (or, without places, where Graphviz lays them out:
// see placement.h), and every segment glued to its ports.
#pragma once

#include <string>

#include "apps/topology/topology.h"
#include "host/memory_host.h"

namespace rstpsim {

// A new document named `name` with one page "Page-1"; the scenario title is
// the name followed by ".txt".
host::Ref<host::MemDocument> DrawTopology(const Topology& topology, const std::string& name);

}  // namespace rstpsim
