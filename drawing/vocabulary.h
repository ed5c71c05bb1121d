// The drawing's vocabulary: the names of vocabulary/names.h, the bridge
// group lookups, and the status codes of the drawing model with their
// messages.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "host/host.h"
#include "vocabulary/names.h"

namespace drawing {

using host::Status;

// The shape, cell and command names, spelled once below every layer.
using namespace ::vocabulary;

inline constexpr const char* kDefaultResultsName = kScenarioTitleSetting.initial;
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

// The first sub-shape of a bridge group whose name begins with IBridge
// (IdOfBridge). The shape is cleared first and stays empty when there is
// none; the status is that of the last host call.
Status FindIBridgeShape(const host::Ref<host::Shape>& group, host::Ref<host::Shape>& found);
Status FindIdOfBridgeShape(const host::Ref<host::Shape>& group, host::Ref<host::Shape>& found);

// The message shown for a status.
std::string ErrorText(Status status);

}  // namespace drawing
