// The analysis of a calculated run: what went wrong and when (findings), how
// the run went (metrics), and why a port has its role at a step. It only
// reads the recorded steps; the calculation never sees it.
//
// Every result is a plain struct of numbers, strings and vectors, so that a
// front end can print it or serialise it field by field.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "stp/bpdu_listener.h"

class SimScenario;
class SimWorld;
struct CalcInputs;
struct CalcResult;

namespace analysis {

// A port by its bridge's number and its own number.
struct PortName {
  std::int32_t bridge = 0;
  std::int32_t port = 0;
  friend bool operator==(const PortName&, const PortName&) = default;
  friend auto operator<=>(const PortName&, const PortName&) = default;
};

// How the calculation ended, which the steps alone do not tell: after the
// last recorded step the run went on unchanged up to its end.
struct RunInfo {
  std::int32_t endMs = -1;  // -1: the time of the last step
  bool settled = false;     // stopped on stability rather than the backstop
  // Whether every transmitted BPDU made a step of its own (the run listed
  // transmitted BPDUs); otherwise the counts hold only the BPDUs that fell
  // into steps recorded for other reasons.
  bool everyBpduRecorded = false;
  // A settled run without endMs: it stopped this long after its last change.
  std::int32_t stabilityMs = 0;
  friend bool operator==(const RunInfo&, const RunInfo&) = default;
};

// What a calculation's result and inputs say about its end. A settled run
// stopped a stability time after its last change, past its kept steps.
RunInfo RunInfoOf(const CalcResult& result, const CalcInputs& inputs);

enum class FindingKind : std::int32_t {
  ForwardingLoop = 0,    // a cycle through forwarding ports and LANs
  RootDisagreement = 1,  // a partition: bridges of one part believe different or absent roots
  CutOff = 2,            // a partition: a part is cut off from its root by a discarding root port
  StuckPort = 3,         // a root or designated port discards and no transition can fire
  RepeatedAgeing = 4,    // a bridge's received information keeps ageing out
  LingeringPort = 5,     // a designated port goes on learning or forwarding while DESIGNATED_LISTEN could fire
};
const char* FindingKindName(FindingKind kind);

struct Finding {
  FindingKind kind = FindingKind::ForwardingLoop;
  std::int32_t fromMs = 0;
  std::int32_t toMs = 0;  // when it ended, or the end of the run
  // Still so at the end. In a settled run that is for good: such a
  // condition is a finding however long the run watched it.
  bool lastsToEnd = false;
  std::int32_t fromStep = 0;
  std::int32_t toStep = 0;
  std::vector<std::int32_t> bridges;  // ascending
  std::vector<PortName> ports;        // ascending
  std::vector<std::int32_t> lans;     // ascending
  // Stuck ports: the variables that keep each transition from firing.
  std::vector<std::string> blockedBy;
  std::string text;  // one sentence a student can read
};

struct BpduCounts {
  std::int32_t rst = 0;
  std::int32_t config = 0;
  std::int32_t tcn = 0;
  std::int32_t Total() const { return rst + config + tcn; }
  friend bool operator==(const BpduCounts&, const BpduCounts&) = default;
};

struct LanBpdus {
  std::int32_t lan = 0;  // 0: sent while detached
  BpduCounts sent;
};

// Milliseconds a port spent in each selected role and each state, from step
// to step and on to the end of the run.
struct PortTimes {
  PortName port;
  std::int32_t roleMs[6] = {};  // by PortRole value
  std::int32_t discardingMs = 0;
  std::int32_t learningMs = 0;
  std::int32_t forwardingMs = 0;
  std::int32_t unpoweredMs = 0;  // its bridge was switched off
};

struct Metrics {
  std::int32_t steps = 0;
  std::int32_t lastChangeMs = 0;  // the last change of a role, a state or a bridge's power
  std::int32_t endMs = 0;
  bool settled = false;
  std::int32_t stableAtMs = -1;  // when the run found the network stable; -1 at the backstop
  BpduCounts sent;
  bool bpduCountsComplete = false;
  std::vector<LanBpdus> perLan;  // ascending LAN number
  // The counts are of the BPDUs sent from 0 to endMs.
  // Ports that started a topology change by going to forwarding (DETECTED).
  std::int32_t topologyChanges = 0;
  std::vector<PortTimes> ports;  // ring order; ports disabled throughout are left out
};

struct Analysis {
  std::vector<Finding> findings;  // ordered by start time, then kind
  Metrics metrics;
};

// Every BPDU the calculation of one run sends while it is installed, by
// kind and by LAN, whether or not a recorded step holds it: a run to
// stability keeps no steps of its last stability time, but its ports go on
// sending, and a capture or a trace of the run holds all of them. A
// calculation that goes on from an earlier step sends again from there;
// what it sends replaces what was counted from that time on.
class SentBpdus : public BpduListener {
 public:
  void OnBpduSent(const StpPort& port, const Bpdu& b, std::int32_t timeMs, std::int32_t lanNumber) override;

  BpduCounts Total() const;
  // Puts these counts in place of what the recorded steps held: the
  // metrics then count every BPDU from 0 to their end.
  void Into(Metrics& metrics) const;

 private:
  struct Sent {
    std::int32_t timeMs;
    std::int32_t lan;
    std::uint8_t type;
  };
  std::vector<Sent> sent_;  // in time order
};

Analysis Analyse(const SimScenario& scenario, const RunInfo& run = {});

struct Gathered;
// Gathers the analysis in a walk of the steps made for something else (the
// activity list's), so that AnalysisOf needs no walk of its own: give it
// every step from 1 to the tail in order, then Keep what it gathered with
// the steps, until they change. A walk that missed a step keeps nothing.
class StepsGatherer {
 public:
  explicit StepsGatherer(const SimScenario& scenario);
  ~StepsGatherer();
  StepsGatherer(const StepsGatherer&) = delete;
  StepsGatherer& operator=(const StepsGatherer&) = delete;
  void Visit(const SimWorld& w);
  void Keep();

 private:
  const SimScenario& scenario_;
  std::unique_ptr<Gathered> walk_;
};

// The same, made once for the scenario's recorded steps as they are and
// kept with them: asked again before the steps change, it costs nothing,
// and asked of another run only finishes the walk kept (or gathered)
// again. Good until the scenario's steps change.
const Analysis& AnalysisOf(const SimScenario& scenario, const RunInfo& run = {});
// The time of the last step up to `step` whose roles, states or powers
// differ from the step before's (0 when none does). Kept with the steps as
// any analysis of them finds it; made by a walk of its own otherwise.
std::int32_t LastChangeMs(const SimScenario& scenario, std::int32_t step);

// Whether the forwarding ports join every powered bridge to each other one
// that its enabled ports reach: no physical part of the network is cut in
// two by the spanning tree.
bool EveryPartJoined(const SimWorld& w);

// One priority vector, whole and by component, in the system's text forms.
struct VectorView {
  std::string text;  // vector text, then the bridge port identifier
  std::string rootId;
  std::uint32_t rootPathCost = 0;
  std::string designatedBridgeId;
  std::string designatedPortId;
  std::string bridgePortId;
};

// A root path vector of another port of the bridge that role selection
// compared with this port's.
struct RivalVector {
  PortName port;
  VectorView rootPathVector;
};

// "Why this role?": what role selection compared for a port at a step, and
// the rule that decided.
struct RoleExplanation {
  bool found = false;  // the step and the port exist
  PortName port;
  std::int32_t step = 0;
  std::int32_t timeMs = 0;
  bool powered = true;
  std::string selectedRole;
  std::string role;
  std::string infoIs;
  VectorView portPriority;        // the information the port holds
  VectorView designatedPriority;  // what the bridge would send on it
  VectorView rootPriority;        // the bridge's root priority vector (its root port's root path vector)
  bool hasRootPathVector = false;  // only received information gives one
  VectorView rootPathVector;       // this port's: portPriority plus its path cost
  bool bridgeIsRoot = false;
  PortName rootPort;               // when the bridge is not root
  std::vector<RivalVector> rivals;  // the other ports with received information
  std::string rule;  // the deciding rule, in plain words
  // When DESIGNATED_LISTEN could fire at the step but the port's machines
  // wait for a kick: why, in plain words; empty otherwise.
  std::string lingering;
};

RoleExplanation ExplainRole(const SimScenario& scenario, std::int32_t step, PortName port);
// The step shown at a time: the last step at or before it.
std::int32_t StepAtTime(const SimScenario& scenario, std::int32_t timeMs);

// Text forms.
std::string TimeText(std::int32_t ms);  // "40.003 s"
std::string BridgeText(std::int32_t bridge);  // "0x222"
std::string LanText(std::int32_t lan);        // "LAN a": in hexadecimal, as the drawing shows it
void WriteFindings(std::ostream& os, const std::vector<Finding>& findings);
void WriteMetrics(std::ostream& os, const Metrics& metrics);
void WriteExplanation(std::ostream& os, const RoleExplanation& why);

}  // namespace analysis
