// The bridge's shortcut menu rows and what a power change knows of its
// bridge. The operations themselves are CZelPage's (addon/page.h).
#pragma once

#include <string>

#include "addon/change_list.h"
#include "host/host.h"
#include "vocabulary/names.h"

using vocabulary::CmdBridge_StpRstp;
using vocabulary::CmdBridge_TogPower;

inline constexpr const char* kPowerMenuText = "Toggle Power, On/Off";
inline constexpr const char* kPowerPrompt = "Toggle the Bridge's Power, On/Off";
inline constexpr const char* kVersionMenuText = "Toggle 'forceVersion', Two/Zero";
inline constexpr const char* kVersionPrompt = "Toggle the Bridge's use of RAPID (Spanning Tree Protocol)";

// The action formula that runs the add-on with `command`.
std::string RunAddonFormula(const std::string& command);

// The bridge's body, its first sub-shape named IBridge...; empty when none.
host::Ref<host::Shape> InnerShapeOf(const host::Ref<host::Shape>& bridge);
// The bridge's name, two blanks, and the text of its IdOfBridge sub-shape.
std::string BridgeLabel(const host::Ref<host::Shape>& bridge);
// Binds a power change to its bridge: the group, its body and the body's
// unique ID (made when it has none), and the label.
void DescribeBridge(const host::Ref<host::Shape>& bridge, CPowChg& change);
