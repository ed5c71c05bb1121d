/*
 * Checks a page as the add-on would meet it and names the shape behind a failure. CheckPage counts
 * what the page holds, then reports on the activation icon, the page scan and the network
 * extraction in that order. A failed scan or extraction passes its status to LocateFault, which
 * picks a search by error code; LocateMessageFault reaches the same searches from the text of a
 * message. The searches read the page's shapes and connections again and return an empty string
 * when nothing fits, which the report then leaves out.
 */
#include "apps/cli/check.h"

#include <map>
#include <ostream>
#include <sstream>

#include "addon/library_entry.h"
#include "apps/cli/facts.h"
#include "apps/topology/page_advice.h"
#include "drawing/extract.h"
#include "drawing/vocabulary.h"
#include "vocabulary/names.h"

namespace rstpsim {

namespace {

using host::MemPage;
using host::MemShape;
using host::Ref;

bool Prefixed(const std::string& name, std::string_view prefix) { return vocabulary::NameHasPrefix(name, prefix); }

// The slot of a connection point cell "Connections.X<hex>"; -1 for any other cell.
int SlotOfCell(const std::string& cell) {
  // The -1 lets DamagedPort treat a cell that is no connection point like an unreadable slot. For
  // a connection point the rest of the name is read as hexadecimal, so "Connections.X8" gives 8.
  if (!Prefixed(cell, vocabulary::kConnectionXPrefix)) return -1;
  return drawing::ReadHex(cell.substr(vocabulary::kConnectionXPrefix.size()));
}

// Names the second shape with the prefix in page order, taking the first as the one that belongs.
// Only top-level shapes are looked at; with none or one the result is empty.
std::string SecondOf(const MemPage& page, std::string_view prefix) {
  int seen = 0;
  for (const auto& s : page.shapes()) {
    if (Prefixed(s->name(), prefix) && ++seen == 2) return "the second one is shape '" + s->name() + "'";
  }
  return {};
}

// The user knows a bridge by its group, which is the body's parent; a body outside a group is
// named by itself.
std::string BridgeOf(const MemShape* body) {
  const MemShape* group = body->parent();
  return "bridge " + (group ? group->name() : body->name());
}

// The slot is the hexadecimal text after the first eight characters of the label's name, so this
// depends on the label prefix having that length.
bool HasLabel(const MemShape& group, int slot) {
  for (const auto& child : group.children()) {
    if (Prefixed(child->name(), vocabulary::kPortNumbPrefix) && drawing::ReadHex(child->name().substr(8)) == slot) return true;
  }
  return false;
}

std::string SegmentsOnOnePort(const MemPage& page) {
  // Keyed by the cell object itself, so two ends share a port only when they are glued to the very
  // same cell. The search stops at the second end found on one cell.
  std::map<const host::MemCell*, std::vector<std::string>> glued;
  for (const auto& c : page.connects()) {
    if (Prefixed(c->to()->name(), vocabulary::kIBridgePrefix) && Prefixed(c->from()->name(), vocabulary::kSegPrefix)) {
      auto& ends = glued[c->to_cell().Get()];
      ends.push_back(c->from()->name() + (c->from_cell()->name() == vocabulary::kBeginX ? " begin" : " end"));
      if (ends.size() == 2) {
        return BridgeOf(c->to().Get()) + ", port slot " + std::to_string(SlotOfCell(c->to_cell()->name())) +
               ": segment ends " + ends[0] + " and " + ends[1];
      }
    }
  }
  return {};
}

// Serves two errors: with out_of_range it looks for a slot of 9 or more, without it for a port
// whose number label is missing.
std::string DamagedPort(const MemPage& page, bool out_of_range) {
  for (const auto& c : page.connects()) {
    if (!Prefixed(c->to()->name(), vocabulary::kIBridgePrefix) || !Prefixed(c->from()->name(), vocabulary::kSegPrefix)) continue;
    const int slot = SlotOfCell(c->to_cell()->name());
    const MemShape* group = c->to()->parent();
    const std::string where = BridgeOf(c->to().Get()) + ": segment " + c->from()->name() + " is glued to " +
                              c->to_cell()->name();
    // Without out_of_range, a negative slot fits, and so does a slot 1 to 8 whose group has no
    // label for it: a segment on slot 3 of a bridge with labels 1 and 2 is reported. A body
    // without a group is passed over there, since it has no labels to compare.
    if (out_of_range ? slot >= 9 : slot < 0 || (slot >= 1 && slot <= 8 && group && !HasLabel(*group, slot))) {
      return where;
    }
  }
  // A label can be out of range with no segment glued to its port, so the labels are searched too.
  // This pass yields something only for out_of_range.
  for (const auto& s : page.shapes()) {
    if (!Prefixed(s->name(), vocabulary::kBridgePrefix)) continue;
    for (const auto& child : s->children()) {
      if (!Prefixed(child->name(), vocabulary::kPortNumbPrefix)) continue;
      const int slot = drawing::ReadHex(child->name().substr(8));
      if (out_of_range && (slot >= 9 || slot < 0)) return "bridge " + s->name() + ": port label " + child->name();
    }
  }
  return {};
}

std::string BridgeWithout(const MemPage& page) {
  for (const auto& s : page.shapes()) {
    if (!Prefixed(s->name(), vocabulary::kBridgePrefix)) continue;
    bool body = false;
    // Only direct children are looked at; a single body among them is enough.
    for (const auto& child : s->children()) body = body || Prefixed(child->name(), vocabulary::kIBridgePrefix);
    if (!body) return "bridge " + s->name() + " has no IBridge body";
  }
  return {};
}

std::string NegativeNumber(const MemPage& page) {
  for (const auto& s : page.shapes()) {
    if (!Prefixed(s->name(), vocabulary::kBridgePrefix)) continue;
    for (const auto& child : s->children()) {
      // The number asked for is kept in the label's data field 1 and read as hexadecimal.
      if (Prefixed(child->name(), vocabulary::kIdOfBridgePrefix) && drawing::ReadHex(child->data(1)) < 0) {
        return "bridge " + s->name() + ": its number label asks for " + child->data(1);
      }
    }
  }
  return {};
}

std::size_t Count(const MemPage& page, std::string_view prefix) {
  std::size_t n = 0;
  for (const auto& s : page.shapes()) n += Prefixed(s->name(), prefix) ? 1 : 0;
  return n;
}

}  // namespace

std::string LocateFault(const MemPage& page, host::Status status) {
  // The error codes are unsigned 32-bit constants, so the status is cast before it is compared. A
  // code without a search here gives an empty string.
  switch (static_cast<std::uint32_t>(status)) {
    case drawing::kErrTwoVersions: return SecondOf(page, vocabulary::kVersionPrefix);
    case drawing::kErrTwoTimes: return SecondOf(page, vocabulary::kTimePrefix);
    case drawing::kErrTwoSteps: return SecondOf(page, vocabulary::kStepPrefix);
    case drawing::kErrTwoChangeLists: return SecondOf(page, vocabulary::kChangeListPrefix);
    case drawing::kErrTwoActivityLists: return SecondOf(page, vocabulary::kActivityListPrefix);
    case drawing::kErrTwoProbes: return SecondOf(page, vocabulary::kPortProbePrefix);
    case drawing::kErrTwoSegmentsOnPort: return SegmentsOnOnePort(page);
    case drawing::kErrPortNumbMissing: return DamagedPort(page, false);
    case drawing::kErrPortNumbOutOfRange: return DamagedPort(page, true);
    case drawing::kErrNoIBridge: return BridgeWithout(page);
    case drawing::kErrBridgeNumberNotAllocated: return NegativeNumber(page);
    default: return {};
  }
}

std::string LocateMessageFault(const MemPage& page, const std::string& text) {
  // Has to hold the same codes as the cases of LocateFault: a case missing here cannot be found
  // from a message text.
  static constexpr std::uint32_t kLocatable[] = {
      drawing::kErrTwoVersions,  drawing::kErrTwoTimes,          drawing::kErrTwoSteps,
      drawing::kErrTwoChangeLists, drawing::kErrTwoActivityLists, drawing::kErrTwoProbes,
      drawing::kErrTwoSegmentsOnPort, drawing::kErrPortNumbMissing, drawing::kErrPortNumbOutOfRange,
      drawing::kErrNoIBridge,    drawing::kErrBridgeNumberNotAllocated,
  };
  for (std::uint32_t code : kLocatable) {
    // The whole text has to be equal; a message with a file name or other words around it finds
    // nothing.
    if (drawing::ErrorText(drawing::AsStatus(code)) == text) return LocateFault(page, drawing::AsStatus(code));
  }
  return {};
}

std::string ActivationIconProblem(host::MemApplication& app, MemPage& page) {
  // The add-on decides, as it does when the user turns to the page: it
  // takes the page, or shows why not, or ignores a page without an icon.
  const std::size_t seen = app.messages().size();
  if (host::Failed(app.LoadLibrary(AddonLibMain))) return "the add-on library did not load";
  Ref<host::MemWindow> window = app.OpenWindow(Ref<MemPage>(&page));
  // Read while the window is still open, since closing it and unloading the library end the state
  // the question is about.
  const std::optional<PageView> current = AddonCurrentPage();
  const bool taken = current && current->page() == &page;
  // Runs whether or not the page was taken, so each way out below leaves the library unloaded.
  app.CloseWindow(window);
  app.UnloadLibrary(AddonLibMain);
  if (taken) return {};
  std::string problem;
  // Starts at the count taken before loading, so messages from a page checked earlier are not
  // blamed on this one. Several messages are joined with "; ".
  for (std::size_t i = seen; i < app.messages().size(); ++i) {
    problem += (problem.empty() ? "" : "; ") + app.messages()[i].text;
  }
  if (!problem.empty()) return problem;
  if (Count(page, vocabulary::kActivationIconPrefix) == 0) {
    return "the page has no activation icon (a shape named MorvaneActivationIcon), so the add-on ignores it";
  }
  return "the add-on does not take the page";
}

bool CheckPage(host::MemApplication& app, MemPage& page, const std::string& path, std::string& report) {
  std::ostringstream os;
  os << path << ": page '" << page.name() << "': " << Counted(page.shapes().size(), "shape") << " ("
     << page.AllShapes().size() << " with sub-shapes), " << Counted(page.connects().size(), "connection") << "\n";
  int changes = 0;
  if (Ref<MemShape> list = page.FindByName(std::string(vocabulary::kChangeListPrefix))) {
    auto it = list->sections().find(host::kSectionUser);
    // Each row of the list's user section counts as one recorded change; without the list or the
    // section the count stays 0.
    if (it != list->sections().end()) changes = static_cast<int>(it->second.size());
  }
  os << "  " << Counted(Count(page, vocabulary::kBridgePrefix), "bridge") << ", "
     << Counted(Count(page, vocabulary::kSegPrefix), "segment") << ", " << Counted(Count(page, vocabulary::kHubPrefix), "hub")
     << ", " << Counted(Count(page, vocabulary::kWalkFromPrefix), "free-end marker") << ", "
     << Counted(Count(page, vocabulary::kPortProbePrefix), "port probe") << ", " << Counted(changes, "recorded change")
     << "\n";

  bool passes = true;
  // Marks the page as failed but does not end the check, so later stages can still be reported.
  auto fail = [&](const char* stage, const std::string& message, const std::string& where) {
    os << "  " << stage << ": fails: " << message << "\n";
    if (!where.empty()) os << "    " << where << "\n";
    if (const std::string advice = PageAdvice(message); !advice.empty()) os << "    " << advice << "\n";
    passes = false;
  };
  if (std::string problem = ActivationIconProblem(app, page); !problem.empty()) {
    fail("activation icon", problem, {});
  } else {
    os << "  activation icon: passes\n";
  }

  // Runs even when the icon test failed, so that one check shows both kinds of fault.
  const PageCheck check = AddonCheckPage(page, app);
  if (host::Failed(check.scan)) {
    fail("page scan", drawing::ErrorText(check.scan), LocateFault(page, check.scan));
  } else {
    os << "  page scan: passes\n";
    // Looked at only after a scan that passed; otherwise the report has no extraction line.
    if (host::Failed(check.extraction)) {
      fail("extraction", drawing::ErrorText(check.extraction), LocateFault(page, check.extraction));
    } else {
      os << "  extraction: passes: " << Counted(check.bridges, "bridge") << ", " << Counted(check.lans, "LAN") << ", "
         << Counted(check.pluggedPorts, "port") << " on segments (" << Counted(check.edgePorts, "edge port") << ")\n";
    }
  }
  os << (passes ? "  passes\n" : "  does not pass: run would refuse this page\n");
  report = os.str();
  return passes;
}

}  // namespace rstpsim
