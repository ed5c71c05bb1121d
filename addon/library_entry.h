// The library's one entry: the host sends every add-on message here, as it
// would to a loaded add-on library. Front ends load it with
//   app->LoadLibrary(AddonLibMain);
// and from then on reach the add-on only through the host (buttons, shape
// action rows, RunAddon and the drawing's events) and through the page
// operations below.
#pragma once

#include <filesystem>
#include <optional>

#include "addon/page_view.h"
#include "host/addon_entry.h"

host::Status AddonLibMain(host::AddonMessage& message);

// The page operations: what the host's window shows of the add-on's current
// page, and the questions a front end asks before it runs a page.

// The current page, as the active window shows it; none while the add-on
// is idle or not loaded.
std::optional<PageView> AddonCurrentPage();

// How the current page's calculations are watched from now on; false, and
// nothing changed, while there is no current page.
bool AddonWatchCalculations(CalcWatch watch);

// What a page comes to when the add-on reads it, without taking it: the
// page scan, then, when that passes, the network extraction into a scenario
// of its own. Both write to the drawing as a rebuild does.
struct PageCheck {
  host::Status scan = host::kOk;
  host::Status extraction = host::kOk;  // kOk unless the scan passed and extraction failed
  int bridges = 0;
  int lans = 0;
  int pluggedPorts = 0;  // ports on segments
  int edgePorts = 0;     // of those, the edge ports
};
PageCheck AddonCheckPage(host::Page& page, host::Application& app);

// The results file a recalculation of the page would write, as the page's
// settings name it under `rule`; no path when the page scan fails.
ResultsPlace AddonResultsFile(host::Page& page, const ResultsRule& rule = {});
