// "Why this role?" for every port of the worked example, against the
// comparison worked out by hand.
#include <filesystem>
#include <memory>
#include <sstream>

#include <gtest/gtest.h>

#include "addon/page.h"
#include "addon/page_run.h"
#include "host/memory_host.h"
#include "sim/scenario.h"
#include "stp/analysis.h"
#include "stp/path_cost.h"

namespace {

using analysis::RoleExplanation;
using analysis::VectorView;

// A drawing is opened from the examples folder, found relative to this source file, then rebuilt
// into a scenario and calculated until it is stable. Each test asks for the explanation of one
// port at the last step and compares its priority vectors and the sentence naming the deciding
// rule. The vectors build on each other: what a port received, plus the port's cost, gives its
// root path vector; the best of these becomes the bridge's root priority vector; and from that
// follows what the port would send itself.
const std::filesystem::path kExamples = std::filesystem::path(__FILE__).parent_path() / ".." / ".." / "examples";

// The worked example: bridge 0x111 is root; its port 1 and bridge 0x222's
// port 1 share LAN 2, a point-to-point segment; both ports 2 hang on the hub
// of LAN 1. Every port costs 10.
class WorkedExampleWhy : public ::testing::Test {
 protected:
  void SetUp() override {
    app = host::MemApplication::Create();
    // A fixed seed makes the generated shape ids the same in every run.
    app->SeedUuids(11);
    std::string error;
    ASSERT_EQ(app->OpenDrawing(kExamples / "worked_example.json", doc, error), host::kOk) << error;
    controller = std::make_unique<CZelPage>(nullptr, doc->pages().front());
    // The scenario must be rebuilt from the drawing before Calculate can run on it, and the step
    // count is final only after that.
    ASSERT_GE(RebuildScenario(*controller, *app), 0);
    Calculate(*controller, *app, ToStability, 0, 0);
    last = controller->scenario()->StepCount();
  }
  // The default path cost is set through a free function and outlives the fixture, so it is put
  // back for the tests that follow.
  void TearDown() override { SetDefaultPathCost(kInitialDefaultPathCost); }

  RoleExplanation Why(std::int32_t bridge, std::int32_t port) const {
    return analysis::ExplainRole(*controller->scenario(), last, {bridge, port});
  }

  // Members are destroyed in reverse order: the controller goes before the document whose page it
  // works on, and the document before the application.
  host::Ref<host::MemApplication> app;
  host::Ref<host::MemDocument> doc;
  std::unique_ptr<CZelPage> controller;
  std::int32_t last = 0;
};

// A vector by its components, as the port probe writes them.
void ExpectVector(const VectorView& v, const char* root, std::uint32_t cost, const char* bridge, const char* port,
                  const char* bridgePort) {
  // The components stand in the order in which vectors are compared. The first that differs
  // decides, and the smaller value is the better one.
  EXPECT_EQ(v.rootId, root);
  EXPECT_EQ(v.rootPathCost, cost);
  EXPECT_EQ(v.designatedBridgeId, bridge);
  EXPECT_EQ(v.designatedPortId, port);
  EXPECT_EQ(v.bridgePortId, bridgePort);
}

// Priority first, then the bridge's address. Both bridges have priority 8000, so the address
// decides and 111 becomes root.
constexpr const char* kA = "8000.111";
constexpr const char* kB = "8000.222";

TEST_F(WorkedExampleWhy, TheRootBridgesPortsAreDesignatedOnTheirOwnInformation) {
  for (std::int32_t port : {1, 2}) {
    SCOPED_TRACE(port);
    const RoleExplanation why = Why(0x111, port);
    ASSERT_TRUE(why.found);
    EXPECT_EQ(why.selectedRole, "DesignatedPort");
    EXPECT_EQ(why.infoIs, "Mine");
    const std::string own = port == 1 ? "80.01" : "80.02";
    ExpectVector(why.portPriority, kA, 0, kA, own.c_str(), own.c_str());
    ExpectVector(why.designatedPriority, kA, 0, kA, own.c_str(), own.c_str());
    EXPECT_TRUE(why.bridgeIsRoot);
    // The root bridge has no root port, so its root priority vector is its own identifier at cost
    // 0 with both port fields zero.
    ExpectVector(why.rootPriority, kA, 0, kA, "00.00", "00.00");
    EXPECT_FALSE(why.hasRootPathVector);
    EXPECT_TRUE(why.rivals.empty());
    // Port and LAN numbers cross in this example: port 1 is on LAN 2 and port 2 on LAN 1.
    EXPECT_EQ(why.rule, std::string("the port holds the bridge's own information (infoIs Mine): nothing better than "
                                    "its designated priority vector has been received on LAN ") +
                            (port == 1 ? "2" : "1") + ", so it is designated port.");
  }
}

TEST_F(WorkedExampleWhy, TheOtherBridgesRootPortWinsOnTheDesignatedPortIdentifier) {
  const RoleExplanation why = Why(0x222, 1);
  ASSERT_TRUE(why.found);
  EXPECT_EQ(why.selectedRole, "RootPort");
  EXPECT_EQ(why.infoIs, "Received");
  // Received from 0x111's port 1; a received vector's bridge port is ff.ff.
  ExpectVector(why.portPriority, kA, 0, kA, "80.01", "ff.ff");
  ASSERT_TRUE(why.hasRootPathVector);
  // The received cost 0 plus the port's own 10 gives 10, and the receiving port 80.01 takes the
  // place of ff.ff.
  ExpectVector(why.rootPathVector, kA, 10, kA, "80.01", "80.01");
  ExpectVector(why.rootPriority, kA, 10, kA, "80.01", "80.01");
  // What this port would send: the root and cost of the root priority vector, but with this bridge
  // and this port as the designated ones.
  ExpectVector(why.designatedPriority, kA, 10, kB, "80.01", "80.01");
  EXPECT_FALSE(why.bridgeIsRoot);
  EXPECT_EQ(why.rootPort.port, 1);
  ASSERT_EQ(why.rivals.size(), 1u);
  EXPECT_EQ(why.rivals[0].port.port, 2);
  ExpectVector(why.rivals[0].rootPathVector, kA, 10, kA, "80.02", "80.02");
  // Same root, same cost, same designated bridge: 0x111's port 1 is
  // the smaller designated port.
  EXPECT_EQ(why.rule,
            "its root path vector is the best the bridge has: it beats port 2's root path vector in the designated "
            "port identifier (80.01 before 80.02), so it is root port.");
}

TEST_F(WorkedExampleWhy, TheOtherBridgesHubPortIsAnAlternate) {
  const RoleExplanation why = Why(0x222, 2);
  ASSERT_TRUE(why.found);
  EXPECT_EQ(why.selectedRole, "AlternatePort");
  EXPECT_EQ(why.infoIs, "Received");
  ExpectVector(why.portPriority, kA, 0, kA, "80.02", "ff.ff");
  ExpectVector(why.rootPathVector, kA, 10, kA, "80.02", "80.02");
  ExpectVector(why.designatedPriority, kA, 10, kB, "80.02", "80.02");
  // The root priority vector belongs to the whole bridge, so it still names port 1 when port 2 is
  // asked about.
  ExpectVector(why.rootPriority, kA, 10, kA, "80.01", "80.01");
  // What it received (cost 0) beats what it would send (cost 10), so it is
  // not designated; its root path vector loses to port 1's.
  EXPECT_EQ(why.rule,
            "the port priority vector received on LAN 1 is better than the bridge's designated priority vector, in "
            "the root path cost (0 before 10), so the port is not designated; its root path vector loses to root "
            "port 1's in the designated port identifier (80.01 before 80.02). The information came from another "
            "bridge (designated bridge 8000.111), so it is an alternate port.");
}

TEST_F(WorkedExampleWhy, TheTextShowsEveryVectorAndTheRule) {
  std::ostringstream text;
  analysis::WriteExplanation(text, Why(0x222, 2));
  const std::string s = text.str();
  // Searching backward from position 0 matches only at the start of the text. The step number is
  // left out because it depends on the run.
  EXPECT_EQ(s.rfind("Why is port 2 of bridge 0x222 AlternatePort at step ", 0), 0u) << s;
  for (const char* part : {"port priority vector", "designated priority vector", "its root path vector",
                           "root priority vector", "port 1's root path vector", "The port priority vector received"})
    EXPECT_NE(s.find(part), std::string::npos) << part << "\n" << s;
}

TEST_F(WorkedExampleWhy, AnUnpluggedPortIsDisabled) {
  // Port 7 exists but has no cable, so it is found and explained, unlike port 9 in the next test.
  const RoleExplanation why = Why(0x222, 7);
  ASSERT_TRUE(why.found);
  EXPECT_EQ(why.selectedRole, "DisabledPort");
  EXPECT_EQ(why.infoIs, "Disabled");
  EXPECT_EQ(why.rule, "the port is not enabled (it is unplugged, or alone on its LAN), so it is a disabled port.");
}

TEST_F(WorkedExampleWhy, AStepOrPortThatIsNotThereIsNotFound) {
  EXPECT_FALSE(Why(0x222, 9).found);
  EXPECT_FALSE(Why(0x333, 1).found);
  EXPECT_FALSE(analysis::ExplainRole(*controller->scenario(), last + 1, {0x111, 1}).found);
  // Steps count from 1: the start of time belongs to step 1, and a time after the end gives the
  // last step.
  EXPECT_EQ(analysis::StepAtTime(*controller->scenario(), 0), 1);
  EXPECT_EQ(analysis::StepAtTime(*controller->scenario(), 1 << 30), last);
}

}  // namespace
