// A small network built in code: a ring of four bridges, with bridges 2 and 4
// and a fifth bridge on one shared LAN. It is calculated to stability, each
// recorded step is printed with every port's role and state, and the BPDU
// trace of the run goes to a file; last comes the activity list of the run.
//
// It shows the network builder: drawings are run by the rstpsim tool.
//
// Usage: demo [--trace FILE]
//   --trace FILE    where the BPDU trace goes (default demo_trace.results.txt)
#include <cerrno>
#include <string>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <iostream>

#include "sim/activity_log.h"
#include "sim/calculate.h"
#include "sim/scenario.h"
#include "sim/world.h"
#include "stp/bridge.h"
#include "stp/bpdu_listener.h"
#include "stp/network_builder.h"
#include "stp/port.h"

namespace {

struct Plug {
  std::int32_t bridge;
  int port;
  std::int32_t lan;
};

// Ring: LANs 1 to 4 join port 2 of each bridge to port 1 of the next.
// Shared LAN 5: port 3 of bridges 2 and 4 and port 1 of bridge 5.
constexpr Plug kPlugs[] = {{1, 2, 1}, {2, 1, 1}, {2, 2, 2}, {3, 1, 2}, {3, 2, 3}, {4, 1, 3},
                           {4, 2, 4}, {1, 1, 4}, {2, 3, 5}, {4, 3, 5}, {5, 1, 5}};

// Bridges and LANs are made first, in number order, with the page's
// default times; then the ports, in plug order.
void BuildNetwork(NetworkBuilder& net) {
  for (std::int32_t number = 1; number <= 5; ++number) net.AddBridge(number);
  for (std::int32_t number = 1; number <= 5; ++number) net.AddLan(number);
  for (const Plug& plug : kPlugs) net.Plug({plug.bridge, plug.port}, plug.lan);
}

const char* StateName(const StpPort& port) {
  if (port.forwarding) return "forwarding";
  if (port.learning) return "learning";
  return "discarding";
}

void PrintStep(std::ostream& os, const SimWorld& world) {
  os << "step " << world.step << " at " << std::fixed << std::setprecision(3) << world.Time() / 1000.0
     << " s\n";
  for (StpBridge* b : world.Bridges()) {
    os << "  bridge " << b->bridgeNumber << (b->IsPowered() ? "" : " (off)") << ":";
    b->ForEachPort([&](StpPort* p) {
      os << "  " << int(p->portNumber) << " " << PortRoleName(p->role) << " " << StateName(*p);
    });
    os << "\n";
  }
}

}  // namespace

int Usage() {
  std::cerr << "usage: demo [--trace FILE]\n";
  return 2;
}

int main(int argc, char** argv) {
  const char* tracePath = "demo_trace.results.txt";
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--trace" && hasValue)
      tracePath = argv[++i];
    else if (!arg.empty() && arg[0] != '-' && i == argc - 1 && argc == 2)
      tracePath = argv[i];  // the one positional argument names the trace file
    else
      return Usage();
  }

  std::ofstream trace(tracePath);
  if (!trace) {
    std::cerr << "demo: cannot write the trace file " << tracePath << ": " << std::strerror(errno) << "\n";
    return 1;
  }
  SimScenario scenario("RSTP demo: a ring of four bridges and a shared LAN");
  ScopedBpduTrace tracing(scenario, trace);
  NetworkBuilder net(scenario);
  BuildNetwork(net);
  net.Start();

  CalcInputs in;
  in.mode = ToStability;
  const CalcResult result = Calculate(scenario, in);

  std::cout << scenario.title.c_str() << "\n";
  for (const SimWorld* w : scenario.Steps()) PrintStep(std::cout, *w);
  std::cout << result.steps << " steps; BPDU trace written to " << tracePath << "\n\n";

  // The activity list: per step, every port's role and state character, and
  // the BPDUs sent and received in that step's last millisecond.
  BuildActivityList(scenario, true, true, nullptr);
  std::cout << "Activity list\n";
  WriteActivityList(scenario, std::cout);
  trace.close();
  if (!trace) {
    std::cerr << "demo: writing the trace file " << tracePath << " failed\n";
    return 1;
  }
  return 0;
}
