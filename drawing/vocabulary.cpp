/*
 * Finds named sub-shapes in a bridge group and turns status codes into messages. The two public
 * lookups are FindSubShape with a fixed name prefix, and ErrorText searches a constant table,
 * falling back on a text with the bare number.
 */
#include "drawing/vocabulary.h"

#include <cstdio>

namespace drawing {
namespace {

// Codes are kept unsigned as in the header's enum, so ErrorText converts them with AsStatus before
// comparing. A new code needs a row here, or it is shown as unknown.
struct Message {
  std::uint32_t code;
  const char* text;
};

// Ends at the row with code 0.
constexpr Message kMessages[] = {
    {kErrNoVersion, "An RST page must have a  '.Vsl version number'  object"},
    {kErrTwoVersions, "An RST page must have ONLY one  '.Vsl version Number'  object"},
    {kErrNoTime, "An RST page must have a  'TIME'  object"},
    {kErrTwoTimes, "An RST page must have ONLY one  'TIME'  object"},
    {kErrNoStep, "An RST page must have a  'Step of N'  object"},
    {kErrTwoSteps, "An RST page must have ONLY one  'Step of N'  object"},
    {kErrNoChangeList, "An RST page must have a  'Change List'  object"},
    {kErrTwoChangeLists, "An RST page must have ONLY one  'Change List'  object"},
    {kErrNoActivityList, "An RST page must have an  'Activity List'  object"},
    {kErrTwoActivityLists, "An RST page must have ONLY one  'Activity List'  object"},
    {kErrTwoProbes, "An RST page must have ONLY one  'Port Probe'  object"},
    {kErrNoBridge, "An RST page must have at least one  'Bridge'  object"},
    {kErrTwoSegmentsOnPort, "There is a port with TWO!!!! LAN segments plugged into it"},
    {kErrPortNumbMissing, "Sys err, Bridge shape is damaged - a 'PortNumb' is missing"},
    {kErrLanNotAllocated, "Sys err, LAN Number is not allocted by time needed"},
    {kErrBridgeNumberNotAllocated, "Sys err, Bridge Number is not allocted by time needed"},
    {kErrNoIBridge, "Sys err, Bridge shape is invalid, no internal IBridge found"},
    {kErrBridgeNotCreated, "Sys err, the StpBridge was not created!"},
    {kErrPortNumbOutOfRange, "Sys err found an out of range PortNumb object"},
    {kErrPortObjectMissing, "Sys err PortNumb object missing or damaged"},
    {0, nullptr},
};

// A group without a match still returns a success status, so callers must test found as well as
// the status.
Status FindSubShape(const host::Ref<host::Shape>& group, std::string_view prefix, host::Ref<host::Shape>& found) {
  found.Reset();
  if (!group) return host::kMissing;
  host::Ref<host::Shapes> shapes;
  Status status = group->GetShapes(shapes);
  if (host::Failed(status)) return status;
  int count = 0;
  status = shapes->GetCount(count);
  if (host::Failed(status)) return status;
  // The host's collections count from 1, so the last index is count itself.
  for (int i = 1; i <= count; ++i) {
    host::Ref<host::Shape> shape;
    status = shapes->GetItem(i, shape);
    // One shape that cannot be read ends the search, even if a later one would have matched.
    if (host::Failed(status)) return status;
    std::string name;
    status = shape->GetName(name);
    if (host::Failed(status)) return status;
    // The first match in collection order wins; further shapes with the prefix are not looked at.
    if (NameHasPrefix(name, prefix)) {
      found = shape;
      return status;
    }
  }
  return status;
}

}  // namespace

Status FindIBridgeShape(const host::Ref<host::Shape>& group, host::Ref<host::Shape>& found) {
  return FindSubShape(group, kIBridgePrefix, found);
}

Status FindIdOfBridgeShape(const host::Ref<host::Shape>& group, host::Ref<host::Shape>& found) {
  return FindSubShape(group, kIdOfBridgePrefix, found);
}

std::string ErrorText(Status status) {
  // The end row is never compared, so status 0 has no message and gets the fallback text.
  for (const Message* m = kMessages; m->code != 0; ++m)
    if (AsStatus(m->code) == status) return m->text;
  char buf[96];
  // Shows the status both as a signed decimal and as eight hexadecimal digits: -1 appears as "-1"
  // and "ffffffff". The hexadecimal form is the one to look up in the header's enum.
  std::snprintf(buf, sizeof buf, "RST Error - code unknown,   %d   %08x", status, static_cast<std::uint32_t>(status));
  return buf;
}

}  // namespace drawing
