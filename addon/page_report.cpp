/*
 * Writes two texts that go with the drawing: the activity window and the report on the port the
 * probe touches. Both entry points read the page's scenario afresh on each call and write nothing
 * when it or their shape is missing. The port is found by following the probe's glue to a
 * connection point, from that point's shape to its parent group, and from the group to a bridge.
 */
#include "addon/page_report.h"

#include <string>

#include "addon/page.h"
#include "drawing/vocabulary.h"
#include "sim/activity_log.h"
#include "sim/scenario.h"
#include "sim/world.h"
#include "stp/bridge.h"
#include "stp/port.h"
#include "stp/port_probe.h"

namespace {

// The value of the hexadecimal digits at the start of a text; no digits give 0.
long LeadingHex(const std::string& text) {
  long value = 0;
  for (char c : text) {
    int digit;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    else
      break;
    // Each digit moves the value up one hex place: "1F" gives 1, then 1 * 16 + 15 = 31.
    value = value * 16 + digit;
    if (value > 0xFFFF) break;  // far out of range already
  }
  return value;
}

// The port the probe is glued to, in the world shown; a host call that fails
// or yields nothing means there is none.
const StpPort* FindProbedPort(CZelPage& page) {
  host::Ref<host::Connects> connects;
  host::Ref<host::Connect> connect;
  // Connections count from 1, and only the probe's first one is looked at.
  if (host::Failed(page.m_probeShape->GetOutgoingConnects(connects)) || !connects ||
      host::Failed(connects->GetItem(1, connect)) || !connect)
    return nullptr;
  host::Ref<host::Shape> body;
  host::Ref<host::Cell> point;
  if (host::Failed(connect->GetToSheet(body)) || !body || host::Failed(connect->GetToCell(point)) || !point)
    return nullptr;
  std::string bodyName;
  if (host::Failed(body->GetName(bodyName)) || !drawing::NameHasPrefix(bodyName, drawing::kIBridgePrefix))
    return nullptr;
  host::Ref<host::Shape> group;
  if (host::Failed(body->GetParent(group)) || !group) return nullptr;
  // Looked up in currentWorld, so the same glue reports the port as it is at the step shown.
  const StpBridge* b = page.scenario()->currentWorld->FindBridgeByShape(group.Untyped());
  if (!b) return nullptr;
  std::string cellName;
  if (host::Failed(point->GetName(cellName)) || !drawing::NameHasPrefix(cellName, drawing::kConnectionXPrefix))
    return nullptr;
  const long slot = LeadingHex(cellName.substr(drawing::kConnectionXPrefix.size()));
  if (slot < 0 || slot > StpBridge::kMaxPorts) return nullptr;
  return b->portSlots[slot];
}

}  // namespace

void ShowActivityList(CZelPage& page) {
  if (!page.scenario() || !page.m_activityListShape) return;
  (void)page.m_activityListShape->SetText(
      ActivityWindowText(*page.scenario(), page.m_actListHeight, page.m_actListWidth));
}

void ReportProbe(CZelPage& page) {
  if (!page.m_probeShape || !page.scenario()) return;
  (void)page.m_probeShape->BringForward();
  if (!page.m_probeOutputShape) return;
  // A null port is passed on too, so a probe taken off its port does not keep the old report.
  const StpPort* port = FindProbedPort(page);
  (void)page.m_probeOutputShape->SetText(ProbeReportText(port ? port->bridge : nullptr, port));
}
