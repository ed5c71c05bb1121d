/*
 * Reads one step of a simulated run out of the world into plain structs, then writes those as text
 * or JSON. FactsOf goes through the world's bridges and their slots, and once all ports are in
 * place NameLinks names the segments that join two of them. FormatFacts and FactsJson take only
 * the finished StepFacts, so both outputs come from the same values. Both test for the power word
 * "on" to decide whether a bridge's root is shown.
 */
#include "apps/cli/facts.h"

#include <cstdio>
#include <map>
#include <sstream>

#include "host/memory_host.h"
#include "sim/activity_log.h"
#include "sim/scenario.h"
#include "sim/world.h"
#include "stp/analysis.h"
#include "stp/bridge.h"
#include "stp/port.h"

namespace rstpsim {

namespace {

// Reads bytes 3 to 5 as hexadecimal digits, high digit first: '0', '1', 'a' give (0 * 16 + 1) * 16
// + 10 = 26. Only lowercase letters count as digits above 9; a capital adds 0.
int NumberOf(const BridgeUnique& unique) {
  int n = 0;
  for (std::size_t i = 3; i < 6; ++i) {
    const char c = static_cast<char>(unique.bytes[i]);
    n = n * 16 + (c >= 'a' ? c - 'a' + 10 : c >= '0' && c <= '9' ? c - '0' : 0);
  }
  return n;
}

std::string ShapeName(const host::HostRef& ref) {
  host::Ref<host::Shape> shape(ref);
  std::string name;
  if (shape) (void)shape->GetName(name);
  return name;
}

// The segment whose arrow cell shows the port's near end.
std::string SegmentOf(const StpPort& port) {
  // A port without a cell or a shape yields an empty name, which keeps it out of NameLinks.
  host::Ref<host::MemCell> cell(port.hostCells[StpPort::kNearArrow]);
  return cell && cell->shape() ? cell->shape()->name() : std::string();
}

// Other values read as "on", the word the formatters test for, so a change of wording here has to
// be made there too.
const char* PowerWord(std::int32_t power) {
  switch (power) {
    case pow_OFF: return "off";
    case pow_Starting: return "starting";
    default: return "on";
  }
}

std::string Hex(int n) {
  char text[16];
  std::snprintf(text, sizeof text, "%x", static_cast<unsigned>(n));
  return text;
}

}  // namespace

// The sign is printed apart because -500 / 1000 is 0 and would lose it: -500 gives "-0.500".
std::string Seconds(std::int32_t ms) {
  char text[32];
  std::snprintf(text, sizeof text, "%s%d.%03d", ms < 0 ? "-" : "", std::abs(ms / 1000), std::abs(ms % 1000));
  return text;
}

const char* RoleWord(char role) {
  switch (role) {
    case 'R': return "Root";
    case 'D': return "Designated";
    case 'A': return "Alternate";
    case 'B': return "Backup";
    case '.': return "Disabled";
    case 'u': return "Unknown";
    case ',': return "-";
    default: return "?";
  }
}

const char* StateWord(char state) {
  switch (state) {
    case 'f': return "forwarding";
    case 'l': return "learning";
    case '-': return "discarding";
    case '.': return "disabled";
    case ',': return "off";
    default: return "?";
  }
}

namespace {

// A segment that two bridge ports share is a link, named by its ends in
// bridge order, or by the name its shape carries after "Seg.".
void NameLinks(StepFacts& f) {
  std::map<std::string, std::vector<PortFacts*>> bySegment;
  std::map<const PortFacts*, std::string> endOf;
  for (BridgeFacts& b : f.bridges) {
    const std::string bridge = b.shape.rfind("Bridge.", 0) == 0 ? b.shape.substr(7) : b.shape;
    for (PortFacts& p : b.ports) {
      if (p.segment.empty()) continue;
      bySegment[p.segment].push_back(&p);
      endOf[&p] = bridge + "." + std::to_string(p.slot);
    }
  }
  for (auto& [segment, ports] : bySegment) {
    // A segment seen at one port only, or at three or more, gets no link name.
    if (ports.size() != 2) continue;
    const std::string given = segment.rfind("Seg.", 0) == 0 ? segment.substr(4) : "";
    // Digits alone do not count as a name: "Seg.12" between Bridge.B1 slot 4 and Bridge.B2 slot 8
    // becomes "B1.4-B2.8".
    const bool named = !given.empty() && given.find_first_not_of("0123456789") != std::string::npos;
    const std::string link = named ? given : endOf[ports[0]] + "-" + endOf[ports[1]];
    for (PortFacts* p : ports) p->link = link;
  }
}

}  // namespace

StepFacts FactsOf(const SimScenario& scenario, const SimWorld& world) {
  StepFacts f;
  f.step = world.step;
  f.steps = scenario.StepCount();
  f.timeMs = world.Time();
  // The last step that changed a role, a state or a power, as the run's
  // analysis found it.
  f.lastChangeMs = analysis::LastChangeMs(scenario, world.step);
  // The list is a ring, and its head, world.bridges, is not reported as a bridge: the walk starts
  // behind it and ends on coming back to it.
  for (const StpBridge* b = world.bridges->next; b != world.bridges; b = b->next) {
    BridgeFacts bf;
    bf.shape = ShapeName(b->hostShapes[StpBridge::kGroupShape]);
    bf.number = b->bridgeNumber;
    bf.power = PowerWord(b->power);
    bf.forceVersion = b->forceVersion;
    bf.priority = b->bridgePriority;
    bf.maxAgeMs = b->maxAgeMs;
    bf.helloTimeMs = b->helloTimeMs;
    bf.forwardDelayMs = b->forwardDelayMs;
    bf.txHoldCount = b->txHoldCount;
    // Without power or a root port, both root fields keep their 0. The port's own cost is added to
    // the cost in its priority, which is widened first so that the sum is made in 64 bits.
    if (b->IsPowered() && b->rootPort) {
      bf.rootNumber = NumberOf(b->rootPort->portPriority.rootId.unique);
      bf.rootPathCost = static_cast<std::int64_t>(b->rootPort->portPriority.rootPathCost) + b->rootPort->ownPortCost;
    }
    for (int slot = 1; slot <= StpBridge::kMaxPorts; ++slot) {
      const StpPort* p = b->PortAt(slot);
      // Slots count from 1. An empty slot, or a port neither plugged nor listed, is left out, so a
      // port's index in the vector need not follow from its slot.
      if (!p || !(p->plugged || p->listed)) continue;
      PortFacts pf;
      pf.slot = slot;
      pf.number = p->portNumber;
      pf.role = ActivityRoleChar(p);
      pf.state = ActivityStateChar(p);
      pf.edge = p->operEdge;
      pf.lan = p->LanNumber();
      pf.pathCost = p->ownPortCost;
      pf.priority = p->portId.priority;
      pf.segment = SegmentOf(*p);
      bf.ports.push_back(pf);
    }
    f.bridges.push_back(bf);
  }
  // Has to come last: a link needs both its ends, and NameLinks keeps pointers into the port
  // vectors that a later push_back could make invalid.
  NameLinks(f);
  return f;
}

std::string FormatFacts(const StepFacts& f) {
  std::ostringstream os;
  os << "step " << f.step << " of " << f.steps << " at " << Seconds(f.timeMs) << " s\n";
  for (const auto& b : f.bridges) {
    os << "bridge " << Hex(b.number) << " (" << b.shape << ")";
    // A bridge that is not on shows its power word in place of a root, but its ports are still
    // listed.
    if (b.power != "on") {
      os << ": " << b.power << "\n";
    } else {
      os << ": root " << Hex(b.rootNumber) << ", root path cost " << b.rootPathCost
         << (b.rootNumber == b.number ? " (the root bridge)" : "") << (b.forceVersion < 2 ? ", STP compatible" : "")
         << "\n";
    }
    for (const auto& p : b.ports) {
      char columns[160];
      std::snprintf(columns, sizeof columns, "  port %x (slot %d): %-10s %-10s", static_cast<unsigned>(p.number),
                    p.slot, RoleWord(p.role), StateWord(p.state));
      std::string line = columns;
      if (p.lan) line += "  LAN " + Hex(p.lan);
      if (!p.segment.empty()) line += "  " + p.segment;
      if (p.edge) line += "  edge";
      // The columns' padding ends no line: a port on no LAN stops at its state.
      line.erase(line.find_last_not_of(' ') + 1);
      os << line << "\n";
    }
  }
  return os.str();
}

nlohmann::json FactsJson(const StepFacts& f) {
  nlohmann::json j;
  j["step"] = f.step;
  j["steps"] = f.steps;
  j["timeMs"] = f.timeMs;
  j["lastChangeMs"] = f.lastChangeMs;
  // Set up front so that a world without bridges gives [] rather than no key at all; the same
  // holds for each bridge's ports.
  j["bridges"] = nlohmann::json::array();
  for (const auto& b : f.bridges) {
    nlohmann::json jb;
    jb["shape"] = b.shape;
    jb["number"] = b.number;
    jb["power"] = b.power;
    jb["forceVersion"] = b.forceVersion;
    jb["priority"] = b.priority;
    jb["maxAgeMs"] = b.maxAgeMs;
    jb["helloTimeMs"] = b.helloTimeMs;
    jb["forwardDelayMs"] = b.forwardDelayMs;
    jb["txHoldCount"] = b.txHoldCount;
    if (b.power == "on") {
      jb["root"] = b.rootNumber;
      jb["rootPathCost"] = b.rootPathCost;
    }
    jb["ports"] = nlohmann::json::array();
    for (const auto& p : b.ports) {
      nlohmann::json jp;
      jp["slot"] = p.slot;
      jp["number"] = p.number;
      jp["role"] = RoleWord(p.role);
      jp["state"] = StateWord(p.state);
      // The braces matter: std::string(p.role, p.state) would be a count and a character, so 'R'
      // (82) would give 82 copies of the state letter.
      jp["listing"] = std::string{p.role, p.state};
      jp["edge"] = p.edge;
      jp["lan"] = p.lan;
      jp["pathCost"] = p.pathCost;
      jp["priority"] = p.priority;
      if (!p.segment.empty()) jp["segment"] = p.segment;
      if (!p.link.empty()) jp["link"] = p.link;
      jb["ports"].push_back(jp);
    }
    j["bridges"].push_back(jb);
  }
  return j;
}

}  // namespace rstpsim
