// Carrying a replayed drawing change into the running simulation: the
// drawing is extracted afresh into a scratch scenario and its wiring and
// power states are moved into the live world, whose bridges keep their
// protocol state. Bridges and ports of the two worlds are matched by the
// bridge group they are bound to and by slot.
#pragma once

#include "drawing/page_data.h"
#include "drawing/vocabulary.h"
#include "host/host.h"

class SimScenario;
class StpPort;

namespace drawing {

// Rewires the tail of the live scenario after the page's drawing. A failed
// extraction leaves the live world untouched and returns its status.
Status MergeTopology(PageData& page, SimScenario& live, host::Application& app);

// Copies the four arrow cell bindings and farShowsTx from `from`; with no
// `from`, clears them so that the port drives no segment end.
void CopyPortDisplay(StpPort& port, const StpPort* from);

}  // namespace drawing
