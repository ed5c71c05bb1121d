// A calculation that would record more steps than its memory limit allows
// stops cleanly, keeping what it recorded, and can be carried on from there.
#include <memory>

#include <gtest/gtest.h>

#include "tests/drawing/test_page.h"
#include "drawing/extract.h"
#include "drawing/page_scan.h"
#include "host/memory_host.h"
#include "sim/calculate.h"
#include "sim/scenario.h"
#include "sim/world.h"
#include "stp/path_cost.h"

namespace {

TEST(StepMemoryLimit, EndsTheRunWithTheStepsSoFarAndAScenarioThatGoesOn) {
  host::Ref<host::MemApplication> app = host::MemApplication::Create();
  app->SeedUuids(5);
  host::Ref<host::MemDocument> doc;
  std::string error;
  ASSERT_EQ(app->OpenDrawing("examples/worked_example.json", doc, error), host::kOk) << error;
  drawingtest::TestPage page(doc->pages().front());
  ASSERT_GE(drawing::ScanPage(page), 0);
  page.m_pScenario = std::make_unique<SimScenario>("limit");
  page.m_nextLanNumber = page.m_nextBridgeNumber = 1;
  ASSERT_GE(drawing::ExtractNetwork(page, *page.m_pScenario, *app, true), 0);
  SimScenario& scenario = *page.m_pScenario;
  drawing::PrepareHeadWorld(*scenario.head);
  scenario.AppendStep();
  scenario.currentWorld = scenario.tail;

  // The first recorded step is kept whole, the later ones as what differs.
  const auto stepBytes = static_cast<std::int64_t>(scenario.tail->ArchiveBytes().size());
  CalcInputs in;
  in.stepMemoryLimitBytes = stepBytes + stepBytes / 4;
  const CalcResult stopped = Calculate(scenario, in);
  EXPECT_EQ(stopped.outcome, CalcOutcome::StepMemoryFull);
  EXPECT_STREQ(CalcOutcomeName(stopped.outcome), "stopped: the recorded steps reached their memory limit");
  EXPECT_LE(scenario.StepBytesHeld(), in.stepMemoryLimitBytes);
  EXPECT_GT(stopped.steps, 3) << "a step costs what differs from the one before";
  EXPECT_EQ(scenario.StepCount(), stopped.steps) << "the steps that fit are kept, the live world last";
  EXPECT_EQ(stopped.timeMs, scenario.tail->Time());

  // Nothing was lost: with room again, the run goes on to stability.
  in.stepMemoryLimitBytes = kDefaultStepMemoryLimitBytes;
  EXPECT_EQ(Calculate(scenario, in).outcome, CalcOutcome::Settled);
  EXPECT_GT(scenario.StepCount(), 4);
  page.m_pScenario.reset();
  SetDefaultPathCost(kInitialDefaultPathCost);
}

}  // namespace
