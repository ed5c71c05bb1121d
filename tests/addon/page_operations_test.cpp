// The page operations that front ends ask of the add-on beside the host's
// messages: the view of the current page, the calculation watch, the page
// check and the planned results file.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "drawing/vocabulary.h"
#include "sim/calculate.h"
#include "tests/addon/addon_fixture.h"

namespace addon_testing {
namespace {

TEST_F(AddonTest, WithoutACurrentPageThereIsNoViewAndNoWatch) {
  EXPECT_FALSE(AddonCurrentPage()) << "not loaded";
  EXPECT_FALSE(AddonWatchCalculations({}));
  Load();
  EXPECT_FALSE(AddonCurrentPage()) << "loaded, idle";
  // A page without an activation icon is not taken.
  Show(doc->AddPage("Plain"));
  EXPECT_FALSE(AddonCurrentPage());
  EXPECT_FALSE(AddonWatchCalculations({}));
}

TEST_F(PageStateTest, TheViewFollowsTheCurrentPageThroughItsStates) {
  // Drawn first: a shape added anywhere drops the current page's scenario.
  Net other = AddNetworkPage("Other");
  std::optional<PageView> view = AddonCurrentPage();
  ASSERT_TRUE(view);
  EXPECT_EQ(view->page(), page.Get());
  EXPECT_EQ(view->state(), S0_NoScenario);
  EXPECT_EQ(view->scenario(), nullptr);
  EXPECT_EQ(view->shown(), nullptr);

  ASSERT_EQ(Press("CmdReCa_ToEnd"), host::kOk);
  ASSERT_TRUE(MessageTexts().empty());
  view = AddonCurrentPage();
  ASSERT_TRUE(view && view->scenario());
  EXPECT_EQ(view->state(), S1_Playable);
  EXPECT_EQ(view->shown(), view->scenario()->tail);
  EXPECT_EQ(view->lastOutcome(), CalcOutcome::Settled);
  EXPECT_EQ(view->settings().m_scenarioTitle, "Net.txt");
  EXPECT_EQ(view->markers().m_timeShape, Ref<host::Shape>(page->FindByName("Time")));
  EXPECT_EQ(view->resultsFile(), dir / "Net.txt");
  EXPECT_TRUE(std::filesystem::exists(view->resultsFile()));
  // The triangle's loop is broken: no finding of a forwarding loop.
  for (const analysis::Finding& f : view->Analyse(true).findings)
    EXPECT_NE(f.kind, analysis::FindingKind::ForwardingLoop) << f.text;

  // Another page made current has a view of its own; this one's is kept.
  Show(other.page);
  view = AddonCurrentPage();
  ASSERT_TRUE(view);
  EXPECT_EQ(view->page(), other.page.Get());
  EXPECT_EQ(view->state(), S0_NoScenario);
  Show(page);
  EXPECT_EQ(AddonCurrentPage()->state(), S1_Playable);
}

TEST_F(PageStateTest, TheWatchSeesEveryCalculationAndCanStopIt) {
  std::vector<std::int32_t> seen;
  CalcWatch watch;
  watch.progress = [&seen](const CalcProgress& p) {
    seen.push_back(p.timeMs);
    return p.timeMs < 1500;
  };
  ASSERT_TRUE(AddonWatchCalculations(std::move(watch)));
  ASSERT_EQ(Press("CmdReCa_ToEnd"), host::kOk);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back(), 1500);
  EXPECT_EQ(AddonCurrentPage()->lastOutcome(), CalcOutcome::Cancelled);

  // A watch that lets the calculation run: it settles.
  ASSERT_TRUE(AddonWatchCalculations({}));
  ASSERT_EQ(Press("CmdReCa_ToEnd"), host::kOk);
  EXPECT_EQ(AddonCurrentPage()->lastOutcome(), CalcOutcome::Settled);
}

TEST_F(PageStateTest, ASmallStepMemoryLimitEndsTheRunAndIsTold) {
  CalcWatch watch;
  watch.stepMemoryLimitBytes = 1;
  ASSERT_TRUE(AddonWatchCalculations(std::move(watch)));
  ASSERT_EQ(Press("CmdReCa_ToEnd"), host::kOk);
  EXPECT_EQ(AddonCurrentPage()->lastOutcome(), CalcOutcome::StepMemoryFull);
  ASSERT_FALSE(MessageTexts().empty());
  EXPECT_NE(MessageTexts().back().find("reached the memory limit of 1 byte. The steps recorded so far are kept."),
            std::string::npos)
      << MessageTexts().back();
}

// The check reads the page as a rebuild does, takes no page and needs no
// loaded add-on.
TEST_F(PageStateTest, TheCheckSaysWhatAPageComesTo) {
  PageCheck check = AddonCheckPage(*page, *app);
  EXPECT_EQ(check.scan, host::kOk);
  EXPECT_EQ(check.extraction, host::kOk);
  EXPECT_EQ(check.bridges, 3);
  EXPECT_EQ(check.lans, 3);
  EXPECT_EQ(check.pluggedPorts, 6);
  EXPECT_EQ(check.edgePorts, 0);
  EXPECT_EQ(AddonCurrentPage()->state(), S0_NoScenario);
  EXPECT_EQ(AddonResultsFile(*page).path, dir / "Net.txt");

  // A second segment glued to a port the first one holds: the scan passes,
  // extraction refuses.
  Ref<MemShape> extra = Put(page, host::stencil::Segment(0, 0, 1, 0));
  ASSERT_EQ(host::stencil::Glue(extra, true, net.a, 4), host::kOk);
  check = AddonCheckPage(*page, *app);
  EXPECT_EQ(check.scan, host::kOk);
  EXPECT_EQ(check.extraction, drawing::AsStatus(drawing::kErrTwoSegmentsOnPort));
  EXPECT_EQ(check.bridges, 0);

  // A page without bridges fails the scan; extraction is not tried and no
  // results file is planned.
  Ref<MemPage> empty = AddActivePage("Empty");
  check = AddonCheckPage(*empty, *app);
  EXPECT_EQ(check.scan, drawing::AsStatus(drawing::kErrNoBridge));
  EXPECT_EQ(check.extraction, host::kOk);
  EXPECT_EQ(AddonResultsFile(*empty).path, std::filesystem::path());
  EXPECT_TRUE(MessageTexts().empty()) << "the check shows no message box";
}

}  // namespace
}  // namespace addon_testing
