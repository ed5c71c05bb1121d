#include "stp/port_probe.h"

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "stp/bridge.h"
#include "stp/identifiers.h"
#include "stp/port.h"

namespace {

constexpr std::size_t kCellWidth = 29;

std::string Int(long v) { return std::to_string(v); }
std::string Hex(unsigned v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%x", v);
  return buf;
}
std::string Bool(long v) { return v ? "true" : "false"; }
std::string Timer(std::int32_t ms) { return std::to_string(ms / 1000); }
// Roles and infoIs values outside their names show as empty values.
std::string Role(std::int32_t role) { return role >= UnknownPort && role <= BackupPort ? PortRoleName(role) : ""; }
std::string Info(std::int32_t infoIs) { return infoIs >= Mine && infoIs <= Disabled ? InfoIsName(infoIs) : ""; }

// Name and value in 29 characters, the value right-aligned; a value too long
// pushes the name out.
std::string Cell(const std::string& name, const std::string& value) {
  std::string left = name + " =";
  const std::string right = " " + value;
  if (left.size() + right.size() <= kCellWidth)
    return left + std::string(kCellWidth - left.size() - right.size(), ' ') + right;
  left.resize(right.size() >= kCellWidth ? 0 : kCellWidth - right.size());
  std::string cell = left + right;
  return cell.size() > kCellWidth ? cell.substr(cell.size() - kCellWidth) : cell;
}

std::vector<std::string> Cells(const StpPort& p) {
  return {
      Cell("ownPortCost", Int(p.ownPortCost)),
      Cell("ownPortPriority", Hex(p.portId.priority)),
      Cell("selectedRole", Role(p.selectedRole)),
      Cell("role", Role(p.role)),
      Cell("updtInfo", Bool(p.updtInfo)),
      Cell("infoIs", Info(p.infoIs)),
      Cell("txCount", Int(p.txCount)),
      Cell("learn", Bool(p.learn)),
      Cell("forward", Bool(p.forward)),
      Cell("learning", Bool(p.learning)),
      Cell("forwarding", Bool(p.forwarding)),
      Cell("rcvdInfoWhile", Timer(p.rcvdInfoWhile)),
      Cell("helloWhen", Timer(p.helloWhen)),
      Cell("tcWhile", Timer(p.tcWhile)),
      Cell("fdWhile", Timer(p.fdWhile)),
      Cell("rrWhile", Timer(p.rrWhile)),
      Cell("rbWhile", Timer(p.rbWhile)),
      Cell("mdelayWhile", Timer(p.mdelayWhile)),
      Cell("newInfo", Bool(p.newInfo)),
      Cell("rcvdBpdu", Bool(p.rcvdBpdu)),
      Cell("proposed", Bool(p.proposed)),
      Cell("proposing", Bool(p.proposing)),
      Cell("sync", Bool(p.sync)),
      Cell("synced", Bool(p.synced)),
      Cell("agreed", Bool(p.agreed)),
      Cell("reRoot", Bool(p.reRoot)),
      Cell("rcvdTc", Bool(p.rcvdTc)),
      Cell("rcvdTcAck", Bool(p.rcvdTcAck)),
      Cell("rcvdTcn", Bool(p.rcvdTcn)),
      Cell("tc", Bool(p.tc)),
      Cell("tcProp", Bool(p.tcProp)),
      Cell("mcheck", Bool(p.mcheck)),
      Cell("sendRSTP", Bool(p.sendRSTP)),
      Cell("rcvdRSTP", Bool(p.rcvdRSTP)),
      Cell("rcvdSTP", Bool(p.rcvdSTP)),
      Cell("portEnabled", Bool(p.portEnabled)),
      Cell("operEdge", Bool(p.operEdge)),
      Cell("operPointToPointMAC", Bool(p.operPointToPointMAC)),
  };
}

void VectorLine(std::ostream& os, const StpPriVect& v, const StpTimes& t) {
  os << v << "  " << v.bridgePortId << "      " << t;
}

}  // namespace

std::string ProbeReportText(const StpBridge* bridge, const StpPort* port) {
  if (!bridge || !port) return "\n  Probe not on a Port";
  std::ostringstream os;
  os << "Bridge,port =   ";
  for (int i = 0; i < 9; ++i) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%x,%x   ", static_cast<unsigned>(bridge->bridgeNumber),
                  static_cast<unsigned>(port->portNumber));
    os << buf;
  }
  os << "\n\n";
  if (!bridge->IsPowered()) {
    os << "\n\n" << std::string(30, ' ') << "No power";
    return os.str();
  }
  std::vector<std::string> cells = Cells(*port);
  for (int filler = 0; filler < 2 && cells.size() % 3 != 0; ++filler) cells.push_back(std::string(28, ' ') + ".");
  const std::size_t rows = cells.size() / 3;
  for (std::size_t i = 0; i < rows; ++i)
    os << cells[i] << "      " << cells[rows + i] << "      " << cells[2 * rows + i] << "\n";
  os << "\n";
  os << "designatedPriority/Times" << " =   ";
  VectorLine(os, port->designatedPriority, port->designatedTimes);
  os << "\n" << "portPriority/Times      " << " =   ";
  VectorLine(os, port->portPriority, port->portTimes);
  os << "\n" << "rootPriority/bridgeTimes" << " =   ";
  VectorLine(os, port->rootPriority, port->bridgeTimes);
  return os.str();
}
