// The names the drawing and the add-on agree on: shape-name prefixes, the
// cells read and written, the page's settings, and the command texts. Each is spelled here once;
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

// X(constant, name, label, initial) for each page setting, in the order a
// new page shows them: the shape's name, its canonical line up to the value
// (empty where the whole text is the value), and the value a new page holds.
#define RSTPSIM_PAGE_SETTINGS(X)                                                                                     \
  X(kShowLanIDsSetting, "ShowLanIDs", "Show  Lan IDs  (Yes, No)   =   ", "No")                                       \
  X(kListTxBpdusSetting, "ListTxBpdus", "List  tx bpdus  (Yes, No)   =   ", "Yes")                                   \
  X(kListRxBpdusSetting, "ListRxBpdus", "List  rx bpdus  (Yes, No)   =   ", "Yes")                                   \
  X(kShowTxBpdusSetting, "ShowTxBpdus", "Show tx bpdus  (All, P/A_only, None)   =   ", "All")                        \
  X(kShowPortIDsSetting, "ShowPortIDs", "Show  Ports IDs  (None, Used, All)   =   ", "Used")                         \
  X(kShowRootBridgePathCostSetting, "ShowRootBridgePathCost", "Show  Root Port, Path Cost  (Yes, No)   =   ", "Yes") \
  X(kLineEndSizeSetting, "LineEndSize", "Segment Ending  Size & Weight  (0-5)   =   ", "2")                          \
  X(kDefaultPathCostSetting, "DefaultPathCost", "Default Path Cost   (default for every port)   =   ", "10")         \
  X(kActListHeightSetting, "ActListHeight", "Activity List  Height  (lines)   =   ", "40")                           \
  X(kActListWidthSetting, "ActListWidth", "Activity List  Width  (chars)   =   ", "96")                              \
  X(kRandomSeedSetting, "RandomSeed", "Rand Seed,  32767 - 0  (0 is no rand)   =   ", "0")                           \
  X(kTxHoldCountSetting, "TxHoldCount", "TxHoldCount (for all ports)    =   ", "4")                                  \
  X(kMaxAgeSetting, "MaxAge", "MaxAge (for all ports)    =   ", "20")                                                \
  X(kHelloTimeSetting, "HelloTime", "HelloTime (for all ports)    =   ", "2")                                        \
  X(kFwdDelaySetting, "FwdDelay", "FwdDelay (for all ports)    =   ", "15")                                          \
  X(kStabilitySecsSetting, "StabilitySecs", "Stability is, no change for (secs)   =   ", "16")                       \
  X(kBackstopSecsSetting, "BackstopSecs", "Backstop, always stop at (secs)   =   ", "99")                            \
  X(kScenarioTitleSetting, "ScenarioTitle", "", "results.txt")                                                       \
  X(kResultsPathSetting, "ResultsPath", "Path to Results file   =   ", "")

// The same for the settings a new page leaves out: a page without the shape
// runs as pages always have, and a page that wants another value gets the
// shape when it is set.
#define RSTPSIM_OPTIONAL_PAGE_SETTINGS(X) \
  X(kProtocolSetting, "Protocol", "Protocol  (802.1w D8, 802.1D-2004)   =   ", "802.1w D8")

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

// A setting shape of the page. Its text is the label followed by the value.
struct PageSetting {
  const char* name;
  const char* label;
  const char* initial;
};

#define RSTPSIM_SETTING_CONSTANT(id, name, label, initial) inline constexpr PageSetting id{name, label, initial};
#define RSTPSIM_SETTING_ROW(id, name, label, initial) id,
RSTPSIM_PAGE_SETTINGS(RSTPSIM_SETTING_CONSTANT)
RSTPSIM_OPTIONAL_PAGE_SETTINGS(RSTPSIM_SETTING_CONSTANT)
inline constexpr PageSetting kPageSettings[] = {RSTPSIM_PAGE_SETTINGS(RSTPSIM_SETTING_ROW)};
inline constexpr PageSetting kOptionalPageSettings[] = {RSTPSIM_OPTIONAL_PAGE_SETTINGS(RSTPSIM_SETTING_ROW)};
#undef RSTPSIM_SETTING_CONSTANT
#undef RSTPSIM_SETTING_ROW

// The setting of a shape name, matched whole, of either list; none for any
// other name.
constexpr const PageSetting* SettingNamed(std::string_view name) {
  for (const PageSetting& s : kPageSettings)
    if (name == s.name) return &s;
  for (const PageSetting& s : kOptionalPageSettings)
    if (name == s.name) return &s;
  return nullptr;
}

// Every name above by its constant's name, for the editor's page, which
// reads them as `vocabulary.kTimePrefix`, `vocabulary.CmdReCa_ToEnd`.
struct Name {
  std::string_view constant;
  std::string_view text;
};

#define RSTPSIM_NAME_ROW(id, text) Name{#id, text},
#define RSTPSIM_COMMAND_ROW(id) Name{#id, #id},
#define RSTPSIM_SETTING_NAME_ROW(id, name, label, initial) Name{#id, name},
inline constexpr Name kNames[] = {
    RSTPSIM_SHAPE_PREFIXES(RSTPSIM_NAME_ROW) RSTPSIM_CELL_NAMES(RSTPSIM_NAME_ROW)
        RSTPSIM_PAGE_SETTINGS(RSTPSIM_SETTING_NAME_ROW) RSTPSIM_OPTIONAL_PAGE_SETTINGS(RSTPSIM_SETTING_NAME_ROW)
            RSTPSIM_COMMAND_NAMES(RSTPSIM_COMMAND_ROW)};
#undef RSTPSIM_NAME_ROW
#undef RSTPSIM_COMMAND_ROW
#undef RSTPSIM_SETTING_NAME_ROW

// Whether a shape name is of a kind: it begins with the prefix, byte for
// byte and case-sensitively.
constexpr bool NameHasPrefix(std::string_view name, std::string_view prefix) { return name.starts_with(prefix); }

}  // namespace vocabulary
