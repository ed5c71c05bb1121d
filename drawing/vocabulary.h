// The drawing's vocabulary: shape kinds by name prefix, the bridge group
// lookups, and the status codes of the drawing model with their messages.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "host/host.h"

namespace drawing {

using host::Status;

// Shape-name prefixes.
inline constexpr std::string_view kVersionPrefix = "RSTVersionNumberHopefulyUni";
inline constexpr std::string_view kTimePrefix = "Time";
inline constexpr std::string_view kStepPrefix = "StepNumb";
inline constexpr std::string_view kChangeListPrefix = "ChangeList";
inline constexpr std::string_view kActivityListPrefix = "ActivityList";
inline constexpr std::string_view kPortProbePrefix = "MorvanePortProbe";
inline constexpr std::string_view kProbeOutputPrefix = "ProbeOutput";
inline constexpr std::string_view kActivationIconPrefix = "MorvaneActivationIcon";
inline constexpr std::string_view kBridgePrefix = "Bridge";
inline constexpr std::string_view kIBridgePrefix = "IBridge";
inline constexpr std::string_view kIdOfBridgePrefix = "IdOfBridge";
inline constexpr std::string_view kRootIdPrefix = "RootId_PathCost";
inline constexpr std::string_view kPortNumbPrefix = "PortNumb";
inline constexpr std::string_view kSegPrefix = "Seg";
inline constexpr std::string_view kHubPrefix = "Hub";
inline constexpr std::string_view kHubletPrefix = "HubletRound";
inline constexpr std::string_view kWalkFromPrefix = "WalkFrom";

// Cell names.
inline constexpr const char* kLineWeight = "LineWeight";
inline constexpr const char* kLinePattern = "LinePattern";
inline constexpr const char* kLineColor = "LineColor";
inline constexpr std::string_view kConnectionXPrefix = "Connections.X";
inline constexpr const char* kBeginArrow = "BeginArrow";
inline constexpr const char* kEndArrow = "EndArrow";
inline constexpr const char* kBeginArrowSize = "BeginArrowSize";
inline constexpr const char* kEndArrowSize = "EndArrowSize";
inline constexpr const char* kBeginX = "BeginX";

inline constexpr const char* kDefaultResultsName = "results.txt";
inline constexpr const char* kStpLineColor = "4";
// The bridge body's LinePattern by power state, and LineColor of a rapid bridge.
inline constexpr const char* kPatternOn = "1";
inline constexpr const char* kPatternStarting = "2";
inline constexpr const char* kPatternOff = "3";
inline constexpr const char* kLineColorRstp = "0";
inline const std::string kBlankRun(61, ' ');

// Status codes of the drawing model; all have the sign bit set.
enum : std::uint32_t {
  kErrNoVersion = 0xB0007703,
  kErrTwoVersions = 0xB0007704,
  kErrNoTime = 0xB0007701,
  kErrTwoTimes = 0xB0007702,
  kErrNoStep = 0xB0007705,
  kErrTwoSteps = 0xB0007706,
  kErrNoChangeList = 0xB0007707,
  kErrTwoChangeLists = 0xB0007708,
  kErrNoActivityList = 0xB0007709,
  kErrTwoActivityLists = 0xB000770A,
  kErrTwoProbes = 0xB000770B,
  kErrNoBridge = 0xB000770C,
  kErrTwoSegmentsOnPort = 0xB000770D,
  kErrPortNumbMissing = 0xB0007801,
  kErrLanNotAllocated = 0xB0007802,
  kErrBridgeNumberNotAllocated = 0xB0007803,
  kErrNoIBridge = 0xB0007804,
  kErrBridgeNotCreated = 0xB0007805,
  kErrPortNumbOutOfRange = 0xB0007806,
  kErrPortObjectMissing = 0xB0007807,
};

inline constexpr Status AsStatus(std::uint32_t code) { return static_cast<Status>(code); }

// Whether a shape name is of a kind: it begins with the prefix, byte for
// byte and case-sensitively.
bool NameHasPrefix(std::string_view name, std::string_view prefix);

// The first sub-shape of a bridge group whose name begins with IBridge
// (IdOfBridge). The shape is cleared first and stays empty when there is
// none; the status is that of the last host call.
Status FindIBridgeShape(const host::Ref<host::Shape>& group, host::Ref<host::Shape>& found);
Status FindIdOfBridgeShape(const host::Ref<host::Shape>& group, host::Ref<host::Shape>& found);

// The message shown for a status.
std::string ErrorText(Status status);

}  // namespace drawing
