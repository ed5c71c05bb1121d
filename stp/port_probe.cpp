/*
 * Builds the text report of one port's variables, reading the port without changing it.
 * ProbeReportText writes a heading, a table in three columns and three lines that pair a priority
 * vector with a set of times. The table comes from a list of items, one list per revision: Cells
 * finds each item's field by name, VisitPortField hands over the typed value, a Show overload
 * turns it into text and Cell pads it to a fixed width. The order of the items therefore decides
 * where each one appears.
 */
#include "stp/port_probe.h"

#include <cstdio>
#include <span>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "stp/bridge.h"
#include "stp/identifiers.h"
#include "stp/port.h"
#include "stp/port_fields.h"

namespace {

// Three cells and two gaps of six blanks make a table line of 99 characters.
constexpr std::size_t kCellWidth = 29;

std::string Int(long v) { return std::to_string(v); }
std::string Hex(unsigned v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%x", v);
  return buf;
}
std::string Bool(long v) { return v ? "true" : "false"; }
// Whole seconds, cut off and not rounded: 1999 ms shows as 1, and a timer with 999 ms still to run
// shows as 0.
std::string Timer(std::int32_t ms) { return std::to_string(ms / 1000); }
// Roles and infoIs values outside their names show as empty values.
std::string Role(std::int32_t role) { return role >= UnknownPort && role <= BackupPort ? PortRoleName(role) : ""; }
std::string Info(std::int32_t infoIs) { return infoIs >= Mine && infoIs <= Disabled ? InfoIsName(infoIs) : ""; }

// Name and value in 29 characters, the value right-aligned; a value too long
// pushes the name out.
std::string Cell(const std::string& name, const std::string& value) {
  // For txCount and 3, the left part takes 9 characters and the right part 2, so 18 blanks go
  // between them.
  std::string left = name + " =";
  const std::string right = " " + value;
  if (left.size() + right.size() <= kCellWidth)
    return left + std::string(kCellWidth - left.size() - right.size(), ' ') + right;
  // The value wins over the name: one of 25 characters takes 26 with its blank, which leaves the
  // first 3 characters of the name.
  left.resize(right.size() >= kCellWidth ? 0 : kCellWidth - right.size());
  std::string cell = left + right;
  // A value that is too long by itself loses its beginning and keeps its last 29 characters.
  return cell.size() > kCellWidth ? cell.substr(cell.size() - kCellWidth) : cell;
}

// How the probe shows a variable.
enum class Form { Int, Priority, Role, Info, Bool, Timer };

// The label is what the report prints and the field is what it reads. They can differ:
// ownPortPriority prints the priority part of portId.
struct ProbeItem {
  const char* label;
  const char* field;  // in kPortFields
  Form form;
};

// The probe's items in column order (down the first column, then the
// second, then the third); each reads its variable through the port's
// field list.
constexpr ProbeItem kProbeItems[] = {
    {"ownPortCost", "ownPortCost", Form::Int},
    {"ownPortPriority", "portId", Form::Priority},
    {"selectedRole", "selectedRole", Form::Role},
    {"role", "role", Form::Role},
    {"updtInfo", "updtInfo", Form::Bool},
    {"infoIs", "infoIs", Form::Info},
    {"txCount", "txCount", Form::Int},
    {"learn", "learn", Form::Bool},
    {"forward", "forward", Form::Bool},
    {"learning", "learning", Form::Bool},
    {"forwarding", "forwarding", Form::Bool},
    {"rcvdInfoWhile", "rcvdInfoWhile", Form::Timer},
    {"helloWhen", "helloWhen", Form::Timer},
    {"tcWhile", "tcWhile", Form::Timer},
    {"fdWhile", "fdWhile", Form::Timer},
    {"rrWhile", "rrWhile", Form::Timer},
    {"rbWhile", "rbWhile", Form::Timer},
    {"mdelayWhile", "mdelayWhile", Form::Timer},
    {"newInfo", "newInfo", Form::Bool},
    {"rcvdBpdu", "rcvdBpdu", Form::Bool},
    {"proposed", "proposed", Form::Bool},
    {"proposing", "proposing", Form::Bool},
    {"sync", "sync", Form::Bool},
    {"synced", "synced", Form::Bool},
    {"agreed", "agreed", Form::Bool},
    {"reRoot", "reRoot", Form::Bool},
    {"rcvdTc", "rcvdTc", Form::Bool},
    {"rcvdTcAck", "rcvdTcAck", Form::Bool},
    {"rcvdTcn", "rcvdTcn", Form::Bool},
    {"tc", "tc", Form::Bool},
    {"tcProp", "tcProp", Form::Bool},
    {"mcheck", "mcheck", Form::Bool},
    {"sendRSTP", "sendRSTP", Form::Bool},
    {"rcvdRSTP", "rcvdRSTP", Form::Bool},
    {"rcvdSTP", "rcvdSTP", Form::Bool},
    {"portEnabled", "portEnabled", Form::Bool},
    {"operEdge", "operEdge", Form::Bool},
    {"operPointToPointMAC", "operPointToPointMAC", Form::Bool},
};

// 802.1D-2004's variables: it has no tc, and agree, disputed, rcvdMsg and
// edgeDelayWhile besides.
constexpr ProbeItem kProbeItems2004[] = {
    {"ownPortCost", "ownPortCost", Form::Int},
    {"ownPortPriority", "portId", Form::Priority},
    {"selectedRole", "selectedRole", Form::Role},
    {"role", "role", Form::Role},
    {"updtInfo", "updtInfo", Form::Bool},
    {"infoIs", "infoIs", Form::Info},
    {"txCount", "txCount", Form::Int},
    {"learn", "learn", Form::Bool},
    {"forward", "forward", Form::Bool},
    {"learning", "learning", Form::Bool},
    {"forwarding", "forwarding", Form::Bool},
    {"rcvdInfoWhile", "rcvdInfoWhile", Form::Timer},
    {"helloWhen", "helloWhen", Form::Timer},
    {"tcWhile", "tcWhile", Form::Timer},
    {"fdWhile", "fdWhile", Form::Timer},
    {"rrWhile", "rrWhile", Form::Timer},
    {"rbWhile", "rbWhile", Form::Timer},
    {"mdelayWhile", "mdelayWhile", Form::Timer},
    {"edgeDelayWhile", "edgeDelayWhile", Form::Timer},
    {"newInfo", "newInfo", Form::Bool},
    {"rcvdBpdu", "rcvdBpdu", Form::Bool},
    {"rcvdMsg", "rcvdMsg", Form::Bool},
    {"proposed", "proposed", Form::Bool},
    {"proposing", "proposing", Form::Bool},
    {"sync", "sync", Form::Bool},
    {"synced", "synced", Form::Bool},
    {"agreed", "agreed", Form::Bool},
    {"agree", "agree", Form::Bool},
    {"reRoot", "reRoot", Form::Bool},
    {"disputed", "disputed", Form::Bool},
    {"rcvdTc", "rcvdTc", Form::Bool},
    {"rcvdTcAck", "rcvdTcAck", Form::Bool},
    {"rcvdTcn", "rcvdTcn", Form::Bool},
    {"tcProp", "tcProp", Form::Bool},
    {"mcheck", "mcheck", Form::Bool},
    {"sendRSTP", "sendRSTP", Form::Bool},
    {"rcvdRSTP", "rcvdRSTP", Form::Bool},
    {"rcvdSTP", "rcvdSTP", Form::Bool},
    {"portEnabled", "portEnabled", Form::Bool},
    {"operEdge", "operEdge", Form::Bool},
    {"operPointToPointMAC", "operPointToPointMAC", Form::Bool},
};

// The overload is picked by the field's type and the form then has to suit it; a form that does
// not fit the type gives an empty value, not an error.
std::string Show(Form form, const bool& v) { return form == Form::Bool ? Bool(v) : std::string(); }
std::string Show(Form form, const std::int32_t& v) {
  switch (form) {
    case Form::Int:
      return Int(v);
    case Form::Role:
      return Role(v);
    case Form::Info:
      return Info(v);
    case Form::Timer:
      return Timer(v);
    case Form::Priority:
    case Form::Bool:
      break;
  }
  return std::string();
}
// Shows the priority in hexadecimal and leaves out the rest of the port identifier.
std::string Show(Form form, const PortId& v) { return form == Form::Priority ? Hex(v.priority) : std::string(); }
// VisitPortField compiles its callback for every kind of field, so kinds that no form shows need
// an overload too. For std::uint8_t this exact match is chosen ahead of the std::int32_t overload,
// so such a field would show as empty.
template <class T>
std::string Show(Form, const T&) {
  return std::string();
}

std::vector<std::string> Cells(const StpPort& p) {
  std::vector<std::string> cells;
  const std::span<const ProbeItem> items = p.v2004 ? std::span<const ProbeItem>(kProbeItems2004) : kProbeItems;
  for (const ProbeItem& item : items) {
    const PortField* field = FindPortField(item.field);
    // Names are looked up at run time, so a misspelt field in an item list comes to light only
    // when a port of that revision is probed.
    if (!field) throw std::logic_error(std::string("port probe: no port field ") + item.field);
    std::string value;
    // The callback is generic because the type of the field is known only inside the visit.
    VisitPortField(p, *field, [&](const auto& v) { value = Show(item.form, v); });
    cells.push_back(Cell(item.label, value));
  }
  return cells;
}

void VectorLine(std::ostream& os, const StpPriVect& v, const StpTimes& t) {
  os << v << "  " << v.bridgePortId << "      " << t;
}

}  // namespace

std::string ProbeReportText(const StpBridge* bridge, const StpPort* port) {
  // Either pointer may be null, and the message then stands in for the whole report.
  if (!bridge || !port) return "\n  Probe not on a Port";
  std::ostringstream os;
  os << "Bridge,port =   ";
  // The heading repeats the same pair nine times, in hexadecimal: port 2 of bridge 10 reads a,2
  // each time.
  for (int i = 0; i < 9; ++i) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%x,%x   ", static_cast<unsigned>(bridge->bridgeNumber),
                  static_cast<unsigned>(port->portNumber));
    os << buf;
  }
  os << "\n\n";
  // Without power the report ends after the heading, and none of the port's variables are shown.
  if (!bridge->IsPowered()) {
    os << "\n\n" << std::string(30, ' ') << "No power";
    return os.str();
  }
  std::vector<std::string> cells = Cells(*port);
  // The row arithmetic below needs a multiple of three, which two fillers at most can reach. The
  // draft's 38 items get one filler and make 13 rows; the 41 items of 802.1D-2004 get one and make
  // 14.
  for (int filler = 0; filler < 2 && cells.size() % 3 != 0; ++filler) cells.push_back(std::string(28, ' ') + ".");
  const std::size_t rows = cells.size() / 3;
  // Cells run down the columns, so a line takes every rows-th cell. With 13 rows the first line
  // shows items 0, 13 and 26: ownPortCost, tcWhile and rcvdTc.
  for (std::size_t i = 0; i < rows; ++i)
    os << cells[i] << "      " << cells[rows + i] << "      " << cells[2 * rows + i] << "\n";
  os << "\n";
  // The three labels are padded to 24 characters each, so that the vectors line up below one
  // another.
  os << "designatedPriority/Times" << " =   ";
  VectorLine(os, port->designatedPriority, port->designatedTimes);
  os << "\n" << "portPriority/Times      " << " =   ";
  VectorLine(os, port->portPriority, port->portTimes);
  os << "\n" << "rootPriority/bridgeTimes" << " =   ";
  VectorLine(os, port->rootPriority, port->bridgeTimes);
  return os.str();
}
