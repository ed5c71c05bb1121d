// The port probe report: every 802.1w variable of one port at the shown
// step, in three columns, as the probe output shape shows it.
#pragma once

#include <string>

class StpBridge;
class StpPort;

// The text for a port (its bridge given); without a port, the text that says
// the probe is not on one.
std::string ProbeReportText(const StpBridge* bridge, const StpPort* port);
