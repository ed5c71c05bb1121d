// What the editor's fuzz targets share: the small drawing they edit, made
// afresh for each input, quick to calculate and writing no results file,
// and the simulated time past which its calculations stop.
#pragma once

#include <cstdint>

#include "apps/topology/layout.h"
#include "apps/topology/topology.h"
#include "fuzz/fuzz_page_run.h"
#include "host/memory_host.h"

namespace fuzz {

// A calculation past this stops as the page's cancel stops it: beyond
// twice the page's backstop, the furthest a run to a step goes.
constexpr std::int32_t kEditorBudgetMs = 110'000;

inline host::Ref<host::MemDocument> EditorDrawing() {
  ResetProcessState();
  static const rstpsim::Topology topology =
      rstpsim::ParseTopology("bridge A\nbridge B\nbridge C\nlink A.1 B.1\nhub H A.2 C.2\nport B.4 edge\n", "net.txt");
  host::Ref<host::MemDocument> doc = rstpsim::DrawTopology(topology, "fuzz");
  QuickAndWritingNothing(*doc->pages().front());
  return doc;
}

}  // namespace fuzz
