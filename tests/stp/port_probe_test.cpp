/*
 * Pins down the text that ProbeReportText gives for a bridge and one of its ports. The ports are
 * built and filled by hand and no calculation runs, so a variable that a test leaves alone appears
 * with the value a new port has. Whole reports are compared literally, which makes column widths,
 * padding and blank lines part of what is checked. The remaining cases cover values without a
 * name, a bridge without power, a null port, the sentinel and the 2004 revision's own set of
 * variables.
 */
#include <gtest/gtest.h>

#include "sim/scenario.h"
#include "sim/world.h"
#include "stp/bridge.h"
#include "stp/network_builder.h"
#include "stp/port.h"
#include "stp/port_probe.h"

namespace {

class Probe : public ::testing::Test {
 protected:
  // The builder is a temporary, but the bridge it adds belongs to the scenario's world and stays
  // valid as long as the scenario member. Bridge number 0x2c appears in hexadecimal, as 2c.
  Probe() {
    bridge = &NetworkBuilder(scenario).AddBridge(0x2c);
    port = bridge->AddPort(3, 3, kInitialDefaultPathCost);
  }
  SimScenario scenario{"probe"};
  StpBridge* bridge = nullptr;
  StpPort* port = nullptr;
};

TEST_F(Probe, RootPortShowsEveryVariableInThreeColumns) {
  port->ownPortCost = 19;
  port->selectedRole = port->role = RootPort;
  port->infoIs = Received;
  port->learn = port->forward = port->learning = port->forwarding = true;
  // Timers are shown in whole seconds, rounded down: 5999 gives 5, 1000 gives 1 and 999 gives 0.
  port->rcvdInfoWhile = 5999;
  port->tcWhile = 1000;
  port->fdWhile = 999;
  port->portEnabled = port->operPointToPointMAC = true;
  port->portPriority = MakeBridgeVector(1);
  port->portPriority.designatedPortId = PortId(0x80, 2);
  port->portPriority.bridgePortId = PortId(0xFF, 0xFF);
  // Appears in the portPriority row alone. The rootPriority row ends with the bridge's own times,
  // whose message age is still 0.
  port->portTimes.messageAge = MsToTime(1000);
  port->rootPriority = port->portPriority;
  port->rootPriority.rootPathCost = 19;
  port->rootPriority.bridgePortId = PortId(0x80, 3);
  // Variables run down the first column, then the second, then the third, which is one short and
  // ends in a lone dot. A vector row reads root bridge, path cost, designated bridge, designated
  // port and receiving port, followed by message age, Max Age, hello time and forward delay in
  // seconds.
  EXPECT_EQ(ProbeReportText(bridge, port),
            "Bridge,port =   2c,3   2c,3   2c,3   2c,3   2c,3   2c,3   2c,3   2c,3   2c,3   \n\n"
            "ownPortCost =              19      tcWhile =                   1      rcvdTc =                false\n"
            "ownPortPriority =          80      fdWhile =                   0      rcvdTcAck =             false\n"
            "selectedRole =       RootPort      rrWhile =                   0      rcvdTcn =               false\n"
            "role =               RootPort      rbWhile =                   0      tc =                    false\n"
            "updtInfo =              false      mdelayWhile =               0      tcProp =                false\n"
            "infoIs =             Received      newInfo =               false      mcheck =                false\n"
            "txCount =                   0      rcvdBpdu =              false      sendRSTP =               true\n"
            "learn =                  true      proposed =              false      rcvdRSTP =              false\n"
            "forward =                true      proposing =             false      rcvdSTP =               false\n"
            "learning =               true      sync =                  false      portEnabled =            true\n"
            "forwarding =             true      synced =                 true      operEdge =              false\n"
            "rcvdInfoWhile =             5      agreed =                false      operPointToPointMAC =    true\n"
            "helloWhen =                 2      reRoot =                false                                  .\n"
            "\n"
            "designatedPriority/Times =   8000. 2c   0  8000. 2c  00.00  00.00       0  20  2  15\n"
            "portPriority/Times       =   8000.  1   0  8000.  1  80.02  ff.ff       1  20  2  15\n"
            "rootPriority/bridgeTimes =   8000.  1  19  8000.  1  80.02  80.03       0  20  2  15");
}

TEST_F(Probe, RoleAndInfoIsWithoutANameShowAnEmptyValue) {
  // They once showed as "?".
  port->selectedRole = 9;
  port->role = -1;
  port->infoIs = 4;
  const std::string text = ProbeReportText(bridge, port);
  for (const char* name : {"selectedRole =", "role =", "infoIs ="}) {
    std::string cell = name;
    // A name and its value fill 29 characters, and six spaces part the columns. Padding the name
    // with blanks to 29 therefore gives the cell of an empty value, and the leading newline ties
    // it to the first column.
    cell.resize(29, ' ');
    EXPECT_NE(text.find("\n" + cell + "      "), std::string::npos) << name;
  }
  EXPECT_EQ(text.find('?'), std::string::npos);
}

TEST_F(Probe, SwitchedOffBridgeShowsNoPower) {
  // The heading row stays, while the variables and vectors give way to the message.
  bridge->power = pow_OFF;
  EXPECT_EQ(ProbeReportText(bridge, port),
            "Bridge,port =   2c,3   2c,3   2c,3   2c,3   2c,3   2c,3   2c,3   2c,3   2c,3   \n\n"
            "\n\n                              No power");
}

// The missing port decides the result even though a bridge is given, and the heading row is left
// out as well.
TEST_F(Probe, NoPortSaysSo) { EXPECT_EQ(ProbeReportText(bridge, nullptr), "\n  Probe not on a Port"); }

TEST_F(Probe, SentinelReportsTheBridgeItself) {
  // The sentinel has port number 0, hence 2c,0 in the heading, and its information is the bridge's
  // own, hence Mine.
  std::string text = ProbeReportText(bridge, bridge->ports);
  EXPECT_EQ(text.substr(0, 22), "Bridge,port =   2c,0  ");
  EXPECT_NE(text.find("infoIs =                 Mine"), std::string::npos);
}

}  // namespace

namespace {

// An 802.1D-2004 port shows its revision's variables: agree, disputed,
// rcvdMsg and edgeDelayWhile, and no tc, which that revision lacks.
TEST(Probe2004, ShowsTheVariablesOfItsRevision) {
  // Builds its own network instead of using the fixture, because the revision has to be in the
  // settings before the bridge and its port are made.
  SimScenario scenario{"probe"};
  BridgeSettings settings;
  settings.revision = StpRevision::Rev2004;
  StpBridge* bridge = &NetworkBuilder(scenario, settings).AddBridge(0x2c);
  StpPort* port = bridge->AddPort(3, 3, kInitialDefaultPathCost);
  port->agree = port->disputed = port->rcvdMsg = true;
  port->edgeDelayWhile = 3000;
  port->tc = true;  // what the draft's machines use; not shown
  const std::string text = ProbeReportText(bridge, port);
  // The comparison stops before the vector rows, so just the heading and the variables count. Some
  // untouched values differ from those of the fixture's port: here reRoot, sync and newInfo start
  // true and synced starts false.
  EXPECT_EQ(text.substr(0, text.find("\n\ndesignatedPriority")),
            "Bridge,port =   2c,3   2c,3   2c,3   2c,3   2c,3   2c,3   2c,3   2c,3   2c,3   \n\n"
            "ownPortCost =              10      fdWhile =                  20      reRoot =                 true\n"
            "ownPortPriority =          80      rrWhile =                  15      disputed =               true\n"
            "selectedRole =   DisabledPort      rbWhile =                   0      rcvdTc =                false\n"
            "role =           DisabledPort      mdelayWhile =               3      rcvdTcAck =             false\n"
            "updtInfo =              false      edgeDelayWhile =            3      rcvdTcn =               false\n"
            "infoIs =             Disabled      newInfo =                true      tcProp =                false\n"
            "txCount =                   0      rcvdBpdu =              false      mcheck =                false\n"
            "learn =                 false      rcvdMsg =                true      sendRSTP =               true\n"
            "forward =               false      proposed =              false      rcvdRSTP =              false\n"
            "learning =              false      proposing =             false      rcvdSTP =               false\n"
            "forwarding =            false      sync =                   true      portEnabled =           false\n"
            "rcvdInfoWhile =             0      synced =                false      operEdge =              false\n"
            "helloWhen =                 2      agreed =                false      operPointToPointMAC =   false\n"
            "tcWhile =                   0      agree =                  true                                  .");
}

}  // namespace
