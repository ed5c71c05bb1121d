/*
 * Drives the page's report functions against an in-memory drawing and reads back the text they put
 * into the probe output shape and the activity list shape. The fixture hands those shapes to a
 * controller and gives it a scenario whose two steps differ in one port cost, so a test can tell
 * the step shown from the live end. A probe test glues the probe first, then calls the report,
 * then checks the text. Several ways of not being on a port must give the same message.
 */
#include <gtest/gtest.h>

#include "addon/page.h"
#include "addon/page_report.h"
#include "host/memory_host.h"
#include "host/stencil.h"
#include "sim/activity_log.h"
#include "sim/scenario.h"
#include "sim/world.h"
#include "stp/bridge.h"
#include "stp/path_cost.h"
#include "stp/port.h"
#include "stp/port_probe.h"

namespace {

using host::Ref;
using host::MemShape;

// A page with one bridge group (number 0x2c, ports in slots 1 to 3), a probe
// and its output shape, and a scenario whose worlds were built from it.
class PageReport : public ::testing::Test {
 protected:
  PageReport() {
    app = host::MemApplication::Create();
    page = app->NewDocument("d")->AddPage("p");
    group = host::stencil::Bridge(3, 4);
    probe = host::stencil::PortProbe(1, 1, 2, 2);
    output = host::stencil::ProbeOutput(8, 1);
    list = host::stencil::ActivityList(8, 5);
    for (const auto& s : {group, probe, output, list}) page->Drop(s);

    controller = std::make_unique<CZelPage>(nullptr, Ref<host::Page>(page.Get()));
    controller->m_probeShape = probe;
    controller->m_probeOutputShape = output;
    controller->m_activityListShape = list;
    controller->m_actListHeight = 40;
    controller->m_actListWidth = 96;
    controller->SetScenario(std::make_unique<SimScenario>("t"));

    auto* b = new StpBridge(controller->scenario()->head, 0x2c, 4, 20000, 2000, 15000);
    b->hostShapes[StpBridge::kGroupShape] = group.Untyped();
    for (int slot = 1; slot <= 3; ++slot) b->AddPort(slot, static_cast<std::uint8_t>(slot), DefaultPathCost());
    controller->scenario()->AppendStep();
    controller->scenario()->AppendStep();
    // Written after both steps are appended, so it changes the tail world alone: port 2 keeps its
    // default cost of 10 in step 1 and has 77 in step 2.
    Live(2)->ownPortCost = 77;
    controller->scenario()->GotoStep(1);
  }

  StpPort* Live(int slot) { return controller->scenario()->tail->FindBridge(0x2c)->PortAt(slot); }
  StpBridge* Shown() { return controller->scenario()->currentWorld->FindBridge(0x2c); }
  std::string Output() {
    std::string text;
    (void)output->GetText(text);
    return text;
  }
  // A failed assertion leaves this helper but not the calling test, which would go on with the
  // probe unglued.
  void GlueProbeTo(int point) { ASSERT_GE(host::stencil::Glue(probe, true, group, point), 0); }

  Ref<host::MemApplication> app;
  Ref<host::MemPage> page;
  Ref<MemShape> group, probe, output, list;
  std::unique_ptr<CZelPage> controller;
};

TEST_F(PageReport, ProbeReportsThePortOfTheStepShown) {
  GlueProbeTo(2);
  ReportProbe(*controller);
  // The connection point number is the slot number: glued to point 2, the probe reports
  // portSlots[2] of the world shown.
  EXPECT_EQ(Output(), ProbeReportText(Shown(), Shown()->portSlots[2]));
  EXPECT_NE(Output().find("ownPortCost =              10"), std::string::npos) << "step 1, not the live 77";

  controller->scenario()->GotoStep(2);
  ReportProbe(*controller);
  EXPECT_NE(Output().find("ownPortCost =              77"), std::string::npos);
}

enum class Away { Unglued, SlotWithoutPort, NinthPoint, NotABridgeBody };

class ProbeAway : public PageReport, public testing::WithParamInterface<Away> {};

TEST_P(ProbeAway, SaysTheProbeIsNotOnAPort) {
  switch (GetParam()) {
    case Away::Unglued:
      break;
    case Away::SlotWithoutPort:
      GlueProbeTo(5);
      break;
    case Away::NinthPoint:
      // Without an added point there would be no number 9 to glue to. The glue then succeeds, yet
      // the number leads to no port.
      host::stencil::BodyOf(group)->AddConnectionPoint(0.5, 0.5);
      GlueProbeTo(9);
      break;
    case Away::NotABridgeBody: {
      Ref<MemShape> hub = host::stencil::Hub(6, 6);
      page->Drop(hub);
      ASSERT_GE(host::stencil::Glue(probe, true, hub, 1), 0);
      break;
    }
  }
  ReportProbe(*controller);
  EXPECT_EQ(Output(), "\n  Probe not on a Port");
}

// The enum value indexes the names, so both must keep the same order.
std::string AwayName(const testing::TestParamInfo<Away>& info) {
  static const char* const kNames[] = {"Unglued", "SlotWithoutPort", "NinthPoint", "NotABridgeBody"};
  return kNames[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Where, ProbeAway,
                         testing::Values(Away::Unglued, Away::SlotWithoutPort, Away::NinthPoint,
                                         Away::NotABridgeBody),
                         AwayName);

TEST_F(PageReport, ProbeOnASwitchedOffBridgeShowsNoPower) {
  GlueProbeTo(1);
  Shown()->power = pow_OFF;
  ReportProbe(*controller);
  EXPECT_NE(Output().find("No power"), std::string::npos);
}

TEST_F(PageReport, ActivityWindowGoesIntoTheListShape) {
  // The lines must be built before they can be shown. The window compared below uses the fixture's
  // height of 40 and width of 96.
  BuildActivityList(*controller->scenario(), true, true, nullptr);
  ShowActivityList(*controller);
  std::string text;
  (void)list->GetText(text);
  EXPECT_EQ(text, ActivityWindowText(*controller->scenario(), 40, 96));
  EXPECT_EQ(text.substr(0, 16), "     Bridge Id  ");
}

}  // namespace
