// "Why this role?": the priority vectors that Port Role Selection compared
// for a port at a step, and the rule that decided its role.
#include <sstream>

#include "stp/analysis.h"
#include "stp/analysis_walk.h"

namespace analysis {
namespace {

// Explains a port's role by rebuilding the simulated world at a step and reading the vectors and
// flags that role selection left there. ExplainRole finds the bridge and port, copies the vectors
// into a RoleExplanation as text, and then has Rule put the decision into words. Rule takes its
// cases from infoIs and selectedRole, and WhereBetter names the component that decided a
// comparison. Rule also reads fields of the explanation, so these must be filled in before it is
// called. StepAtTime turns a time into a step number for such a query.
template <class T>
std::string Text(const T& value) {
  std::ostringstream s;
  s << value;
  return s.str();
}

VectorView View(const StpPriVect& v) {
  VectorView view;
  view.text = Text(v) + "  " + Text(v.bridgePortId);
  view.rootId = Text(v.rootId);
  view.rootPathCost = v.rootPathCost;
  view.designatedBridgeId = Text(v.designatedBridgeId);
  view.designatedPortId = Text(v.designatedPortId);
  view.bridgePortId = Text(v.bridgePortId);
  return view;
}

// The first component in which a is better than b, in words: "the root
// path cost (10 before 20)"; empty when a is not better.
std::string WhereBetter(const StpPriVect& a, const StpPriVect& b) {
  // Without this test, the first difference found below could be one in which a is the worse, and
  // the sentence would be the wrong way round.
  if (!IsBetterThan(a, b)) return "";
  auto says = [](const char* what, const std::string& x, const std::string& y) {
    return std::string("the ") + what + " (" + x + " before " + y + ")";
  };
  if (!(a.rootId == b.rootId)) return says("root bridge identifier", Text(a.rootId), Text(b.rootId));
  if (a.rootPathCost != b.rootPathCost)
    return says("root path cost", std::to_string(a.rootPathCost), std::to_string(b.rootPathCost));
  if (!(a.designatedBridgeId == b.designatedBridgeId))
    return says("designated bridge identifier", Text(a.designatedBridgeId), Text(b.designatedBridgeId));
  if (!(a.designatedPortId == b.designatedPortId))
    return says("designated port identifier", Text(a.designatedPortId), Text(b.designatedPortId));
  // Reached when the other four components are equal, so the difference must lie here.
  return says("bridge port identifier", Text(a.bridgePortId), Text(b.bridgePortId));
}

const StpPort* FindPort(const StpBridge& b, std::int32_t number) {
  const StpPort* found = nullptr;
  b.ForEachPort([&](const StpPort* p) {
    // The walk goes on after a match, so the test on found keeps the first one; the result is null
    // when no port has the number.
    if (!found && p->portNumber == number) found = p;
  });
  return found;
}

std::string LanText(const StpPort& p) {
  const std::int32_t lan = p.LanNumber();
  // LAN number 0 means there is none to name. The qualifier is needed because the plain name would
  // find this function, which takes a port, and not the one that takes a number.
  return lan ? analysis::LanText(lan) : "its LAN";
}

// The rule of role selection that gave the port its selected role.
std::string Rule(const StpBridge& b, const StpPort& p, const RoleExplanation& why) {
  std::ostringstream s;
  // Selection is still pending in these cases, so the text is marked as describing the last
  // result, and the explanation goes on from there.
  if (!b.selected || b.reselect || p.updtInfo)
    s << "Role selection has not yet taken in the port's latest information; as last selected: ";
  // Disabled, Aged and Mine settle the role without comparing a received vector, so they return
  // here. Received information goes on to the comparisons below.
  switch (p.infoIs) {
    case Disabled:
      s << "the port is not enabled (it is unplugged, or alone on its LAN), so it is a disabled port.";
      return s.str();
    case Aged:
      s << "the information the port held has aged out (rcvdInfoWhile ran out), so it becomes designated port "
           "to send the bridge's own information on "
        << LanText(p) << ".";
      return s.str();
    case Mine:
      s << "the port holds the bridge's own information (infoIs Mine): nothing better than its designated "
           "priority vector has been received on "
        << LanText(p) << ", so it is designated port.";
      return s.str();
    default:
      break;
  }
  // Role selection makes a port with received information designated when its designated vector is
  // strictly better. With the same root and costs 10 and 20, the text names the root path cost (10
  // before 20).
  if (p.selectedRole == DesignatedPort) {
    s << "its designated priority vector is better than the port priority vector received on " << LanText(p)
      << ", in " << WhereBetter(p.designatedPriority, p.portPriority)
      << ", so it is designated port and sends its own information there.";
    return s.str();
  }
  // The best rival: the bridge's own vector, or another port's root path
  // vector, whichever role selection would have kept.
  const StpPriVect own = MakeBridgeVector(b.bridgeNumber, b.bridgePriority);
  if (p.selectedRole == RootPort) {
    // Starts from the bridge's own vector, which a port must beat to become root port at all. If
    // ports 2 and 3 both beat it, with costs 20 and 30 to the same root, port 2 ends as the
    // runner-up.
    StpPriVect runnerUp = own;
    std::string runnerName = "the bridge's own vector";
    b.ForEachPort([&](const StpPort* q) {
      // Ports without received information took no part in the contest for root port.
      if (q == &p || q->infoIs != Received) return;
      if (IsBetterThan(q->rootPriority, runnerUp)) {
        runnerUp = q->rootPriority;
        runnerName = "port " + std::to_string(q->portNumber) + "'s root path vector";
      }
    });
    s << "its root path vector is the best the bridge has: it beats " << runnerName << " in "
      << WhereBetter(p.rootPriority, runnerUp) << ", so it is root port.";
    return s.str();
  }
  // Equal vectors need their own wording, since WhereBetter returns an empty text for them.
  const std::string notWorse = IsSameAs(p.designatedPriority, p.portPriority)
                                   ? "the same as the bridge's designated priority vector"
                                   : "better than the bridge's designated priority vector, in " +
                                         WhereBetter(p.portPriority, p.designatedPriority);
  s << "the port priority vector received on " << LanText(p) << " is " << notWorse
    << ", so the port is not designated; its root path vector loses to ";
  // When the bridge is root, rootPort points to the bridge's own entry, so there is no port number
  // to give.
  if (why.bridgeIsRoot)
    s << "the bridge's own vector";
  else
    s << "root port " << why.rootPort.port << "'s in " << WhereBetter(b.rootPort->rootPriority, p.rootPriority);
  // Both roles lose in the same way; what separates them is whether the designated bridge in the
  // received vector is this one.
  if (p.selectedRole == BackupPort)
    s << ". The information came from this bridge itself (designated bridge " << why.portPriority.designatedBridgeId
      << "), so it is a backup port.";
  else
    s << ". The information came from another bridge (designated bridge " << why.portPriority.designatedBridgeId
      << "), so it is an alternate port.";
  return s.str();
}

// A port that could take DESIGNATED_LISTEN and waits for a kick.
std::string Lingering(const StpBridge& b, const StpPort& p, std::int32_t nowMs) {
  std::ostringstream s;
  s << "DESIGNATED_LISTEN could fire: REROOT";
  // The root port is named unless rootPort is the bridge's own entry, which is not a real port.
  if (b.rootPort != b.ports) s << " of root port " << static_cast<int>(b.rootPort->portNumber);
  s << " set reRoot on every port of the bridge without running this one, so the port goes on "
    << (p.forwarding ? "forwarding" : "learning")
    << " until its task is kicked: at the latest the bridge's next tick runs it, at " << TimeText(TickRunMs(b, nowMs))
    << ".";
  return s.str();
}

}  // namespace

// Gives the last step not later than timeMs. With steps at 0, 1000, 1000 and 2000, time 1500 gives
// step 3, the later of the two at 1000. A time before the first step gives 1, as does a scenario
// without steps, and ExplainRole then turns that step down.
std::int32_t StepAtTime(const SimScenario& scenario, std::int32_t timeMs) {
  std::int32_t step = 1;
  for (std::int32_t n = 1; n <= scenario.StepCount(); ++n)
    if (scenario.StepTime(n) <= timeMs) step = n;
  return step;
}

RoleExplanation ExplainRole(const SimScenario& scenario, std::int32_t step, PortName port) {
  RoleExplanation why;
  why.port = port;
  why.step = step;
  // Steps count from 1. Outside the range, the result carries just the port and step asked for,
  // without found being set.
  if (step < 1 || step > scenario.StepCount()) return why;
  // Owns the world for the length of this call. The bridge and port pointers below lead into it,
  // so the explanation takes names, numbers and texts from them and not the pointers.
  const std::unique_ptr<SimWorld> shown = scenario.StepWorld(step);
  const SimWorld* world = shown.get();
  const StpBridge* bridge = nullptr;
  ForEachBridge(*world, [&](const StpBridge* b) {
    if (!bridge && b->bridgeNumber == port.bridge) bridge = b;
  });
  const StpPort* p = bridge ? FindPort(*bridge, port.port) : nullptr;
  if (!p) return why;
  why.found = true;
  why.timeMs = world->Time();
  why.powered = bridge->IsPowered();
  why.selectedRole = PortRoleName(p->selectedRole);
  why.role = PortRoleName(p->role);
  why.infoIs = InfoIsName(p->infoIs);
  why.portPriority = View(p->portPriority);
  why.designatedPriority = View(p->designatedPriority);
  why.rootPriority = View(bridge->rootPort->rootPriority);
  // The entry at ports stands for the bridge itself and holds its own vector; when rootPort points
  // there, no real port offered a better path.
  why.bridgeIsRoot = bridge->rootPort == bridge->ports;
  if (!why.bridgeIsRoot) why.rootPort = NameOf(*bridge->rootPort);
  // The draft's role selection computes rootPriority for ports with received information and skips
  // the rest, whose value could be left from an earlier selection.
  if (p->infoIs == Received) {
    why.hasRootPathVector = true;
    why.rootPathVector = View(p->rootPriority);
  }
  bridge->ForEachPort([&](const StpPort* q) {
    if (q != p && q->infoIs == Received) why.rivals.push_back({NameOf(*q), View(q->rootPriority)});
  });
  // Tested before Rule, because the vectors of a bridge without power would explain a role that is
  // not in use.
  if (!why.powered)
    why.rule = "Bridge " + BridgeText(port.bridge) + " is switched off: its ports take no part.";
  else
    why.rule = Rule(*bridge, *p, why);
  // A port whose task is already requested is about to run, so it is not reported as lingering.
  if (OwesListenForReRoot(*p) && !p->smTask.Has(Task::Requested)) why.lingering = Lingering(*bridge, *p, why.timeMs);
  return why;
}

}  // namespace analysis
