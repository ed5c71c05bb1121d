// The add-on's display name: what the host lists, what toolbar buttons and
// bridge action formulas run, and the caption of every message box.
#pragma once

inline constexpr const char* kAddonDisplayName = "RSTP Simulator";
