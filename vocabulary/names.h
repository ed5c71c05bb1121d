// The names the drawing and the add-on agree on: shape-name prefixes, the
// cells read and written, and the command texts. Each is spelled here once;
// every layer and the editor's page take it from here.
#pragma once

#include <string_view>

// X(constant, text) for each shape-name prefix. A shape is of a kind when
// its name begins with the prefix.
#define RSTPSIM_SHAPE_PREFIXES(X)                         \
  X(kVersionPrefix, "RSTVersionNumberHopefulyUni")        \
  X(kTimePrefix, "Time")                                  \
  X(kStepPrefix, "StepNumb")                              \
  X(kChangeListPrefix, "ChangeList")                      \
  X(kActivityListPrefix, "ActivityList")                  \
  X(kPortProbePrefix, "MorvanePortProbe")                 \
  X(kProbeOutputPrefix, "ProbeOutput")                    \
  X(kActivationIconPrefix, "MorvaneActivationIcon")       \
  X(kBridgePrefix, "Bridge")                              \
  X(kIBridgePrefix, "IBridge")                            \
  X(kIdOfBridgePrefix, "IdOfBridge")                      \
  X(kRootIdPrefix, "RootId_PathCost")                     \
  X(kPortNumbPrefix, "PortNumb")                          \
  X(kSegPrefix, "Seg")                                    \
  X(kHubPrefix, "Hub")                                    \
  X(kHubletPrefix, "HubletRound")                         \
  X(kWalkFromPrefix, "WalkFrom")                          \
  X(kConnectionXPrefix, "Connections.X")

// X(constant, text) for each cell the system reads or writes by name.
#define RSTPSIM_CELL_NAMES(X)            \
  X(kLineWeight, "LineWeight")           \
  X(kLinePattern, "LinePattern")         \
  X(kLineColor, "LineColor")             \
  X(kBridgePriorityCell, "BridgePriority") \
  X(kBeginArrow, "BeginArrow")           \
  X(kEndArrow, "EndArrow")               \
  X(kBeginArrowSize, "BeginArrowSize")   \
  X(kEndArrowSize, "EndArrowSize")       \
  X(kBeginX, "BeginX")                   \
  X(kEndX, "EndX")

// X(command) for each command text the add-on's run entry takes; the
// constant bears the command's own name.
#define RSTPSIM_COMMAND_NAMES(X)                                                                    \
  X(CmdDoc_Open) X(CmdDoc_Create) X(CmdDoc_Close)                                                   \
  X(CmdPlay_GotoStart) X(CmdPlay_BackOneStep) X(CmdPlay_ShowTime) X(CmdPlay_ShowStep)               \
  X(CmdPlay_FwdOneStep) X(CmdPlay_FwdToEnd)                                                         \
  X(CmdReCa_GotoStart) X(CmdReCa_ToTime) X(CmdReCa_ToStep) X(CmdReCa_ToEnd)                         \
  X(CmdCalc_GotoStart) X(CmdCalc_BackOneStep) X(CmdCalc_ToTime) X(CmdCalc_ToStep)                   \
  X(CmdCalc_FwdOneStep) X(CmdCalc_FwdToEnd)                                                         \
  X(CmdRec_OnOff) X(CmdRec_ClearChList)                                                             \
  X(CmdBridge_TogPower) X(CmdBridge_StpRstp)

namespace vocabulary {

#define RSTPSIM_PREFIX_CONSTANT(id, text) inline constexpr std::string_view id = text;
#define RSTPSIM_CELL_CONSTANT(id, text) inline constexpr const char* id = text;
#define RSTPSIM_COMMAND_CONSTANT(id) inline constexpr const char* id = #id;
RSTPSIM_SHAPE_PREFIXES(RSTPSIM_PREFIX_CONSTANT)
RSTPSIM_CELL_NAMES(RSTPSIM_CELL_CONSTANT)
RSTPSIM_COMMAND_NAMES(RSTPSIM_COMMAND_CONSTANT)
#undef RSTPSIM_PREFIX_CONSTANT
#undef RSTPSIM_CELL_CONSTANT
#undef RSTPSIM_COMMAND_CONSTANT

// Every name above by its constant's name, for the editor's page, which
// reads them as `vocabulary.kTimePrefix`, `vocabulary.CmdReCa_ToEnd`.
struct Name {
  std::string_view constant;
  std::string_view text;
};

#define RSTPSIM_NAME_ROW(id, text) Name{#id, text},
#define RSTPSIM_COMMAND_ROW(id) Name{#id, #id},
inline constexpr Name kNames[] = {
    RSTPSIM_SHAPE_PREFIXES(RSTPSIM_NAME_ROW) RSTPSIM_CELL_NAMES(RSTPSIM_NAME_ROW)
        RSTPSIM_COMMAND_NAMES(RSTPSIM_COMMAND_ROW)};
#undef RSTPSIM_NAME_ROW
#undef RSTPSIM_COMMAND_ROW

// Whether a shape name is of a kind: it begins with the prefix, byte for
// byte and case-sensitively.
constexpr bool NameHasPrefix(std::string_view name, std::string_view prefix) { return name.starts_with(prefix); }

}  // namespace vocabulary
