// Text forms of the analysis: findings, metrics and the "why" of a port.
#include <cctype>
#include <iomanip>
#include <ostream>
#include <sstream>

#include "stp/analysis.h"
#include "stp/analysis_walk.h"

namespace analysis {

// Integer division and remainder keep the milliseconds exact, and the zero fill keeps the fraction
// three digits wide: 40003 gives 40 and 3, so "40.003 s". ms must not be negative, since the
// remainder would carry a sign of its own.
std::string TimeText(std::int32_t ms) {
  std::ostringstream s;
  s << ms / 1000 << '.' << std::setw(3) << std::setfill('0') << ms % 1000 << " s";
  return s.str();
}

std::string BridgeText(std::int32_t bridge) {
  std::ostringstream s;
  s << "0x" << std::hex << bridge;
  return s.str();
}

std::string LanText(std::int32_t lan) {
  std::ostringstream s;
  s << "LAN " << std::hex << lan;
  return s.str();
}

std::string PortText(const PortName& p) { return "port " + std::to_string(p.port) + " of bridge " + BridgeText(p.bridge); }

// Reads bytes 3 to 5 of the identifier's unique part as hexadecimal digit characters, not as raw
// values, most significant first. The characters '2', '2', '2' take n through 2, 34 and 546, which
// BridgeText shows as 0x222. Any other character, capital A to F included, counts as the digit 0.
std::int32_t BridgeNumberOf(const BridgeId& id) {
  std::int32_t n = 0;
  for (std::size_t i = 3; i < 6; ++i) {
    const char c = static_cast<char>(id.unique.bytes[i]);
    const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : 0;
    n = n * 16 + digit;
  }
  return n;
}

void WriteFindings(std::ostream& os, const std::vector<Finding>& findings) {
  if (findings.empty()) {
    os << "Findings: none\n";
    return;
  }
  os << "Findings (" << findings.size() << "):\n";
  for (const Finding& f : findings) {
    std::string text = f.text;
    // Works on a copy, as the finding is const. The cast to unsigned char is needed because
    // toupper is undefined for negative char values other than EOF.
    if (!text.empty()) text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    // setw covers only the next item, but left stays set on the caller's stream, hence the return
    // to right.
    os << "  " << std::left << std::setw(11) << FindingKindName(f.kind) << std::right << text << ".\n";
  }
}

namespace {

void WriteCounts(std::ostream& os, const BpduCounts& c) {
  os << "RST " << c.rst << ", Configuration " << c.config << ", TCN " << c.tcn;
}

// A stream of its own keeps fixed and the precision from leaking into the caller's output. The
// unit is left to the table's heading.
std::string Seconds(std::int32_t ms) {
  std::ostringstream s;
  s << std::fixed << std::setprecision(3) << ms / 1000.0;
  return s.str();
}

}  // namespace

void WriteMetrics(std::ostream& os, const Metrics& m) {
  os << "Metrics:\n";
  os << "  steps " << m.steps << "; last change at " << TimeText(m.lastChangeMs) << "; ";
  // stableAtMs is -1 in a run that did not settle, so that case prints endMs instead.
  if (m.settled)
    os << "settled: stable at " << TimeText(m.stableAtMs) << "\n";
  else
    os << "not settled: stopped at " << TimeText(m.endMs) << "\n";
  os << "  BPDUs sent from 0 to " << TimeText(m.endMs) << ": ";
  WriteCounts(os, m.sent);
  os << (m.bpduCountsComplete ? "" : " (only those of the recorded steps)") << "\n";
  // BPDUs sent while detached appear here as "LAN 0".
  for (const LanBpdus& lan : m.perLan) {
    os << "    " << LanText(lan.lan) << ": ";
    WriteCounts(os, lan.sent);
    os << "\n";
  }
  os << "  topology changes: " << m.topologyChanges << "\n";
  os << "  time per port, s (roles, then states):\n";
  for (const PortTimes& t : m.ports) {
    os << "    " << BridgeText(t.port.bridge) << '.' << t.port.port << ":";
    // Role values serve as indexes into roleMs, so this range must stay within its six entries.
    // Roles never held are left out.
    for (std::int32_t r = UnknownPort; r <= BackupPort; ++r)
      if (t.roleMs[r] > 0) os << ' ' << PortRoleName(r) << ' ' << Seconds(t.roleMs[r]);
    os << " |";
    if (t.discardingMs > 0) os << " discarding " << Seconds(t.discardingMs);
    if (t.learningMs > 0) os << " learning " << Seconds(t.learningMs);
    if (t.forwardingMs > 0) os << " forwarding " << Seconds(t.forwardingMs);
    if (t.unpoweredMs > 0) os << " switched off " << Seconds(t.unpoweredMs);
    os << "\n";
  }
}

void WriteExplanation(std::ostream& os, const RoleExplanation& why) {
  // Only the port and step asked for are printed here; the other fields hold nothing to explain.
  if (!why.found) {
    os << "No " << PortText(why.port) << " at step " << why.step << "\n";
    return;
  }
  os << "Why is " << PortText(why.port) << " " << why.selectedRole << " at step " << why.step << " ("
     << TimeText(why.timeMs) << ")?\n";
  // With the bridge switched off the vectors are skipped, but the rule below is still printed.
  if (why.powered) {
    os << "  infoIs " << why.infoIs << ", role " << why.role << "\n";
    auto line = [&](const char* name, const VectorView& v) { os << "  " << std::left << std::setw(28) << name << std::right << v.text << "\n"; };
    line("port priority vector", why.portPriority);
    line("designated priority vector", why.designatedPriority);
    if (why.hasRootPathVector) line("its root path vector", why.rootPathVector);
    line(why.bridgeIsRoot ? "root priority (bridge is root)" : "root priority vector", why.rootPriority);
    for (const RivalVector& r : why.rivals) {
      // A rival is another port of the same bridge, so its port number alone identifies it.
      const std::string name = "port " + std::to_string(r.port.port) + "'s root path vector";
      line(name.c_str(), r.rootPathVector);
    }
  }
  std::string rule = why.rule;
  if (!rule.empty()) rule[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(rule[0])));
  os << "  " << rule << "\n";
  if (!why.lingering.empty()) os << "  " << why.lingering << "\n";
}

}  // namespace analysis
