// Where a topology's bridges and hubs go on the page and which points their
// segments join: the topology's own places where it has them, else a
// Graphviz spring layout, nudged until no segment runs through a bridge or
// a hub, with free slots turned to face the far end of their link.
#pragma once

#include <utility>
#include <vector>

#include "apps/topology/topology.h"
#include "host/memory_host.h"

namespace rstpsim {

// The length of an edge port's segment, whose far end hangs free.
inline constexpr double kEdgeStub = 0.45;

struct PagePoint {
  double x, y;
};

// Where connection point `point` of `shape`, and its centre, lie on the page.
PagePoint ConnectionPoint(const host::Ref<host::MemShape>& shape, int point);
PagePoint CentreOnPage(const host::Ref<host::MemShape>& shape);

struct Placement {
  // Centres of the bridges, then the hubs, in inches, y downwards.
  std::vector<std::pair<double, double>> places;
  // For each hub, the connection point (1 to kMaxHubEnds) each of its ends
  // joins, in the order of its ends.
  std::vector<std::vector<int>> hubPoints;
};

// Moves the ends of `topology` with free slots (`slotsFree`) to the slots
// the placement chooses.
Placement PlaceNetwork(Topology& topology);

}  // namespace rstpsim
