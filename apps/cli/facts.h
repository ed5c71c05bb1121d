// What the tool prints about one step of a run: each bridge with the root it
// believes in and its root path cost, each port with its role and state in
// the activity list's letters (so the printout and the listing agree), and
// the time the network took to settle.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

class SimScenario;
class SimWorld;

namespace rstpsim {

struct PortFacts {
  int slot = 0;
  int number = 0;
  char role = '?';   // as the activity list shows it
  char state = '?';
  bool edge = false;
  int lan = 0;       // 0: on no LAN
  int pathCost = 0;
  int priority = 0;
  std::string segment;  // the segment plugged into the port, if any
  // A segment between two bridge ports: the link's name, its two ends
  // (B1.4-B2.8) or the name the segment carries (Seg.uplink is uplink).
  std::string link;
};

struct BridgeFacts {
  std::string shape;
  int number = 0;
  std::string power;  // "on", "starting", "off"
  int forceVersion = 2;
  int priority = 0;
  // The timers the bridge was made with, in milliseconds.
  std::int32_t maxAgeMs = 0, helloTimeMs = 0, forwardDelayMs = 0;
  int txHoldCount = 0;
  int rootNumber = 0;   // 0 while the bridge is not powered
  std::int64_t rootPathCost = 0;
  std::vector<PortFacts> ports;
};

struct StepFacts {
  int step = 0;
  int steps = 0;
  std::int32_t timeMs = 0;
  // Time of the last role, state or power change up to this step.
  std::int32_t lastChangeMs = 0;
  std::vector<BridgeFacts> bridges;
};

StepFacts FactsOf(const SimScenario& scenario, const SimWorld& world);

// "Root", "Designated", ... for the activity list's role letters.
const char* RoleWord(char role);
// "forwarding", "learning", "discarding", "disabled", "off".
const char* StateWord(char state);

std::string FormatFacts(const StepFacts& facts);
nlohmann::json FactsJson(const StepFacts& facts);

// A count with its noun: "1 bridge", "2 bridges" (the plural adds an s).
template <class Number>
std::string Counted(Number n, const std::string& noun) {
  return std::to_string(n) + " " + noun + (n == 1 ? "" : "s");
}

// Milliseconds as the page shows them: "12.345".
std::string Seconds(std::int32_t ms);

}  // namespace rstpsim
