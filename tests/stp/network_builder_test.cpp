// Driving the model from code: the network builder, what Calculate says it
// did, its progress and cancel callback, and a quiet scenario.
#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "sim/activity_log.h"
#include "sim/calculate.h"
#include "sim/lan.h"
#include "sim/scenario.h"
#include "sim/world.h"
#include "stp/bridge.h"
#include "stp/network_builder.h"
#include "stp/port.h"
#include "stp/bpdu_listener.h"

namespace {

// Members are built in this order and destroyed in reverse: the trace stream and the scenario
// exist before the tracing that refers to both, and they outlive it.
class BuilderTest : public ::testing::Test {
 protected:
  std::ostringstream trace;
  SimScenario scenario{"builder"};
  ScopedBpduTrace tracing{scenario, trace};
  NetworkBuilder net{scenario};
};

TEST_F(BuilderTest, PlugMakesBridgePortAndLanOnceAndJoinNumbersANewLan) {
  BridgeSettings stp;
  stp.forceVersion = 0;
  stp.helloTimeMs = 1000;
  StpBridge& b7 = net.AddBridge(7, stp);
  // The second call passes default settings, yet the bridge keeps the version and hello time it
  // was made with.
  EXPECT_EQ(&net.AddBridge(7), &b7) << "a bridge number is made once";
  EXPECT_EQ(b7.forceVersion, 0);
  EXPECT_EQ(b7.helloTimeMs, 1000);

  StpPort& p = net.Plug({3, 2}, 5);
  EXPECT_EQ(p.portNumber, 2);
  EXPECT_EQ(p.slotIndex, 2);
  EXPECT_EQ(p.ownPortCost, kInitialDefaultPathCost);
  EXPECT_EQ(net.FindPort({3, 2}), &p);
  EXPECT_EQ(p.LanNumber(), 5);
  EXPECT_EQ(net.FindBridge(3)->helloTimeMs, 2000) << "a bridge made by Plug takes the defaults";
  EXPECT_EQ(&net.Plug({3, 2}, 6), &p) << "plugging again moves the port";
  EXPECT_EQ(p.LanNumber(), 6);
  // An empty LAN is a hub node whose ring closes on itself, so next leads back to the hub.
  EXPECT_EQ(net.Head().FindLan(5)->node->next, net.Head().FindLan(5)->node) << "LAN 5 is left empty";

  // LANs 5 and 6 both exist, although 5 is empty, so the new LAN becomes 7 and not the unused
  // number 1.
  SimLan& joined = net.Join({7, 1}, {3, 1});
  EXPECT_EQ(joined.number, 7);
  EXPECT_EQ(net.FindPort({7, 1})->LanNumber(), 7);
  EXPECT_EQ(net.FindPort({3, 1})->LanNumber(), 7);
  EXPECT_THROW(net.Plug({3, 9}, 1), std::out_of_range);
  EXPECT_EQ(net.FindPort({3, 9}), nullptr);
}

// A port is enabled if its LAN has another port to talk to; two ports on a LAN make the link
// point-to-point.
TEST_F(BuilderTest, StartSetsPortsFromLansAndMakesStepOneCurrent) {
  net.Join({1, 1}, {2, 1});
  net.Plug({1, 2}, 9);  // alone on its LAN
  net.Start();
  EXPECT_EQ(scenario.StepCount(), 1);
  EXPECT_EQ(scenario.currentWorld, scenario.tail);
  EXPECT_TRUE(net.FindPort({1, 1})->portEnabled);
  EXPECT_TRUE(net.FindPort({1, 1})->operPointToPointMAC);
  EXPECT_FALSE(net.FindPort({1, 2})->portEnabled);
  EXPECT_THROW(net.Start(), std::logic_error);
}

TEST_F(BuilderTest, CalculateSaysHowItEnded) {
  // Nothing has called Start yet, so there is no step to run from.
  EXPECT_EQ(Calculate(scenario, CalcInputs{}).outcome, CalcOutcome::NothingToRun);

  // A ring of three: port 2 of each bridge meets port 1 of the next, and 3 % 3 + 1 leads back to
  // bridge 1.
  for (int b = 1; b <= 3; ++b) net.Join({b, 2}, {b % 3 + 1, 1});
  net.Start();
  CalcInputs in;
  in.mode = ToTime;
  in.targetTimeMs = 1500;
  CalcResult r = Calculate(scenario, in);
  EXPECT_EQ(r.outcome, CalcOutcome::AtTarget);
  EXPECT_EQ(r.timeMs, 1500);
  EXPECT_EQ(r.steps, scenario.StepCount());

  in.mode = ToStability;
  r = Calculate(scenario, in);
  EXPECT_EQ(r.outcome, CalcOutcome::Settled);
  // The kept steps end 10 ms after the last change, the settling time.
  EXPECT_LE(scenario.tail->Time(), r.timeMs + 10);
  EXPECT_GT(r.timeMs, 0);
  EXPECT_EQ(r.steps, scenario.StepCount());

  // The network has already settled and the target step is out of reach, so the time limit ends
  // the run.
  in.mode = ToStep;
  in.targetStep = 1000;
  in.backstopSecs = 50;
  r = Calculate(scenario, in);
  EXPECT_EQ(r.outcome, CalcOutcome::AtBackstop);
  EXPECT_EQ(r.timeMs, 100001);
  EXPECT_STREQ(CalcOutcomeName(r.outcome), "stopped at the backstop");
}

TEST_F(BuilderTest, ACancelledRunKeepsItsStepsAndCanGoOn) {
  for (int b = 1; b <= 4; ++b) net.Join({b, 2}, {b % 4 + 1, 1});
  net.Start();
  std::vector<CalcProgress> seen;
  CalcInputs in;
  in.progressEveryMs = 500;
  in.progress = [&](const CalcProgress& p) {
    seen.push_back(p);
    // Returning false cancels. With a call each 500 ms, the calls at 500, 1000 and 1500 return
    // true and the one at 2000 returns false, hence four entries.
    return p.timeMs < 2000;
  };
  const CalcResult r = Calculate(scenario, in);
  EXPECT_EQ(r.outcome, CalcOutcome::Cancelled);
  EXPECT_EQ(r.timeMs, 2000);
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].timeMs, 500);
  EXPECT_EQ(seen[0].limitMs, 99000);
  EXPECT_EQ(seen.back().steps, r.steps);
  EXPECT_GT(r.steps, 1);
  // Consistent: the live world is the tail, and a new run resumes from it
  // to the same end as a run never cancelled.
  EXPECT_EQ(scenario.tail->Time(), 2000);
  EXPECT_EQ(scenario.tail->step, scenario.StepCount());
  // Left in place, the callback would return false again at its next call, since the time is
  // already past 2000.
  in.progress = nullptr;
  const CalcResult resumed = Calculate(scenario, in);

  SimScenario whole("whole");
  NetworkBuilder again(whole);
  for (int b = 1; b <= 4; ++b) again.Join({b, 2}, {b % 4 + 1, 1});
  again.Start();
  const CalcResult straight = Calculate(whole, CalcInputs{});
  EXPECT_EQ(resumed.outcome, CalcOutcome::Settled);
  EXPECT_EQ(resumed.timeMs, straight.timeMs);
}

TEST(QuietScenarioTest, WithoutATraceNothingGoesToStandardOutput) {
  std::ostringstream captured;
  // The buffer must be put back before captured goes out of scope, or std::cout would keep a
  // dangling pointer. The inner block ends first, so output from the scenario's destructor would
  // be caught too.
  std::streambuf* saved = std::cout.rdbuf(captured.rdbuf());
  {
    SimScenario scenario("quiet");
    NetworkBuilder net(scenario);
    net.Join({1, 1}, {2, 1});
    net.Start();
    Calculate(scenario, CalcInputs{});
    BuildActivityList(scenario, true, true, nullptr);
  }
  std::cout.rdbuf(saved);
  EXPECT_EQ(captured.str(), "");
}

}  // namespace
