// The page's run operations on stencil drawings: rebuild, calculate, show,
// and the results file with its name rules.
#include "addon/page_run.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

#include "addon/display_name.h"
#include "addon/page.h"
#include "drawing/vocabulary.h"
#include "host/memory_host.h"
#include "host/stencil.h"
#include "sim/scenario.h"
#include "sim/world.h"
#include "stp/analysis.h"
#include "stp/bridge.h"
#include "stp/path_cost.h"
#include "stp/port.h"

namespace {

using host::MemShape;
using host::Ref;
namespace fs = std::filesystem;

class PageRunTest : public ::testing::Test {
 public:
  void SetUp() override {
    app = host::MemApplication::Create();
    app->SeedUuids(3);
    doc = app->NewDocument("drawing");
    page = doc->AddPage("Page-1");
    ASSERT_EQ(host::stencil::AddPageObjects(*page), host::kOk);
    controller = std::make_unique<CZelPage>(nullptr, page);
    dir = fs::temp_directory_path() / ("rstpsim_page_run_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override {
    fs::remove_all(dir);
    SetDefaultPathCost(kInitialDefaultPathCost);
  }

  Ref<MemShape> Put(Ref<MemShape> shape) {
    EXPECT_EQ(page->Drop(shape), host::kOk);
    return shape;
  }
  Ref<MemShape> Link(const Ref<MemShape>& from, int fromPoint, const Ref<MemShape>& to, int toPoint) {
    Ref<MemShape> seg = Put(host::stencil::Segment(0, 0, 1, 0));
    EXPECT_EQ(host::stencil::Glue(seg, true, from, fromPoint), host::kOk);
    EXPECT_EQ(host::stencil::Glue(seg, false, to, toPoint), host::kOk);
    return seg;
  }
  // Two bridges joined by one segment.
  void TwoBridges() {
    a = Put(host::stencil::Bridge(2, 4, 0x111));
    b = Put(host::stencil::Bridge(6, 4, 0x222));
    s1 = Link(a, 1, b, 1);
  }
  void SetText(const std::string& shapeName, const std::string& text) {
    Ref<MemShape> s = page->FindByName(shapeName);
    ASSERT_TRUE(s) << shapeName;
    ASSERT_EQ(s->SetText(text), host::kOk);
  }
  void ResultsIn(const std::string& folder, const std::string& title) {
    SetText("ResultsPath", "Path to Results file   =   " + folder);
    SetText("ScenarioTitle", title);
  }
  static std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  SimScenario& Scenario() { return *controller->scenario(); }

  // The whole road of a recalculation: rebuild, calculate to stability, the
  // activity list, the last step shown.
  void Recalculate() {
    ASSERT_GE(RebuildScenario(*controller, *app), 0);
    Calculate(*controller, *app, ToStability, 0, 0);
    BuildActivityList(*controller);
    Show(kLastStep);
  }
  void Show(std::int32_t step) {
    Scenario().GotoStep(step);
    ShowCurrentWorld(*controller);
  }
  // The page rebuilt and calculated up to `ms`, shown there, as the user
  // leaves it before recording a change at that time.
  void RunTo(std::int32_t ms) {
    ASSERT_GE(RebuildScenario(*controller, *app), 0);
    Calculate(*controller, *app, ToTime, ms, 0);
    Show(kLastStep);
    ASSERT_EQ(Scenario().currentWorld->Time(), ms);
  }
  // Records at `ms` a segment end glued to another connection point.
  void RecordMove(const Ref<MemShape>& seg, bool begin, const Ref<MemShape>& target, int point,
                  std::int32_t ms) {
    ASSERT_NO_FATAL_FAILURE(RunTo(ms));
    CSegTermMov before[2], after[2];
    controller->CaptureSegmentEnds(seg, before);
    ASSERT_EQ(host::stencil::Glue(seg, begin, target, point), host::kOk);
    controller->CaptureSegmentEnds(seg, after);
    controller->RecordSegmentChange(before[0], after[0]);
    controller->RecordSegmentChange(before[1], after[1]);
    controller->PersistAndShowChangeList();
  }
  // Records at `ms` a bridge's power switched, from its menu.
  void RecordPowerToggle(const Ref<MemShape>& bridge, std::int32_t ms) {
    ASSERT_NO_FATAL_FAILURE(RunTo(ms));
    if (!window) window = app->OpenWindow(page);
    ASSERT_EQ(window->Select({bridge}), host::kOk);
    ASSERT_FALSE(controller->RecordPowerToggle(*app));
  }
  // What the drawing connects, and every bridge body's power pattern.
  std::vector<std::string> Connections() const {
    std::vector<std::string> all;
    for (const auto& c : page->connects())
      all.push_back(c->from()->name() + "." + c->from_cell()->name() + " -> " + c->to()->name() + "." +
                    c->to_cell()->name());
    for (const auto& shape : page->shapes())
      if (drawing::NameHasPrefix(shape->name(), drawing::kBridgePrefix))
        all.push_back(shape->name() + " power " + host::stencil::BodyOf(shape)->Formula("LinePattern"));
    std::sort(all.begin(), all.end());
    return all;
  }
  StpPort* PortIn(const SimWorld& w, const Ref<MemShape>& bridge, int slot) {
    StpBridge* found = w.FindBridgeByShape(bridge);
    return found ? found->portSlots[slot] : nullptr;
  }
  // The last step at or before `ms` and the step after it, as worlds of their own.
  std::pair<std::unique_ptr<SimWorld>, std::unique_ptr<SimWorld>> StepsAround(std::int32_t ms) {
    auto world = [this](std::int32_t n) { return n > 0 ? Scenario().StepWorld(n) : nullptr; };
    std::int32_t before = 0;
    for (std::int32_t n = 1; n <= Scenario().StepCount(); ++n) {
      if (Scenario().StepTime(n) > ms) return {world(before), world(n)};
      before = n;
    }
    return {world(before), nullptr};
  }
  std::vector<std::string> StateLines() const {
    std::vector<std::string> lines;
    for (const CDisplayLine& line : controller->scenario()->lines)
      if (line.kind == CDisplayLine::StateLine) lines.push_back(line.text);
    return lines;
  }

  Ref<host::MemApplication> app;
  Ref<host::MemDocument> doc;
  Ref<host::MemPage> page;
  std::unique_ptr<CZelPage> controller;
  Ref<MemShape> a, b, s1;
  Ref<host::MemWindow> window;
  fs::path dir;
};

TEST_F(PageRunTest, RebuildMakesStepOneTheLiveTail) {
  TwoBridges();
  ASSERT_GE(RebuildScenario(*controller, *app), 0);
  ASSERT_NE(controller->scenario(), nullptr);
  EXPECT_EQ(Scenario().StepCount(), 1);
  EXPECT_EQ(Scenario().tail->step, 1);
  EXPECT_EQ(Scenario().tail->Time(), 0);
  EXPECT_EQ(Scenario().currentWorld, Scenario().tail);
  EXPECT_EQ(Scenario().drawingWorld, Scenario().tail);
  EXPECT_TRUE(app->messages().empty());
  // A rebuild over an old scenario starts afresh.
  Calculate(*controller, *app, ToTime, 3000, 0);
  ASSERT_GT(Scenario().StepCount(), 1);
  ASSERT_GE(RebuildScenario(*controller, *app), 0);
  EXPECT_EQ(Scenario().StepCount(), 1);
}

// Neither a failed scan nor a failed extraction may leave a scenario that
// the page would go on to show and play.
TEST_F(PageRunTest, FailedRebuildShowsItsMessageAndLeavesNoScenario) {
  struct Case {
    const char* what;
    void (*breakPage)(PageRunTest&);
    std::uint32_t code;
  };
  const Case cases[] = {
      {"scan", [](PageRunTest& t) { ASSERT_EQ(t.page->FindByName("Time")->Delete(), host::kOk); },
       drawing::kErrNoTime},
      {"extraction", [](PageRunTest& t) { t.Link(t.a, 1, t.b, 2); }, drawing::kErrTwoSegmentsOnPort},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    TwoBridges();
    ASSERT_GE(RebuildScenario(*controller, *app), 0);
    c.breakPage(*this);
    EXPECT_EQ(RebuildScenario(*controller, *app), drawing::AsStatus(c.code));
    EXPECT_EQ(controller->scenario(), nullptr);
    ASSERT_EQ(app->messages().size(), 1u);
    EXPECT_EQ(app->messages()[0].caption, kAddonDisplayName);
    EXPECT_EQ(app->messages()[0].text, drawing::ErrorText(drawing::AsStatus(c.code)));
    TearDown();
  }
}

TEST_F(PageRunTest, ShowCurrentWorldWritesStepAndTime) {
  TwoBridges();
  ASSERT_GE(RebuildScenario(*controller, *app), 0);
  Calculate(*controller, *app, ToStability, 0, 0);
  const std::int32_t count = Scenario().StepCount();
  ASSERT_GT(count, 3);
  Scenario().GotoStep(3);
  ShowCurrentWorld(*controller);
  const std::int32_t ms = Scenario().currentWorld->Time();
  char time[32];
  std::snprintf(time, sizeof time, "%d.%03d", ms / 1000, ms % 1000);
  EXPECT_EQ(page->FindByName("StepNumb")->text(), "3  of  " + std::to_string(count));
  EXPECT_EQ(page->FindByName("Time")->text(), time);
  EXPECT_EQ(Scenario().drawingWorld, Scenario().currentWorld);
}

// A page whose scenario was dropped has no step to show: the bridges' labels
// and the Step and Time texts stay as they are.
TEST_F(PageRunTest, WithoutAScenarioShowingWritesNothing) {
  TwoBridges();
  ASSERT_GE(RebuildScenario(*controller, *app), 0);
  controller->SetScenario(nullptr);
  const std::string step = page->FindByName("StepNumb")->text();
  ShowCurrentWorld(*controller);
  EXPECT_EQ(page->FindByName("StepNumb")->text(), step);
  for (const auto& child : a->children()) {
    if (child->name().rfind("IdOfBridge", 0) == 0) {
      EXPECT_EQ(child->text(), "");
    }
  }
}

// Showing an earlier step takes back, on the drawing, every change the later
// steps put there.
TEST_F(PageRunTest, EarlierStepShowsTheDrawingAsAFreshRebuildDoes) {
  TwoBridges();
  const Ref<MemShape> s2 = Link(a, 2, b, 2);
  ASSERT_NO_FATAL_FAILURE(RecordMove(s2, false, b, 3, 5000));
  ASSERT_NO_FATAL_FAILURE(RecordPowerToggle(b, 9000));
  ASSERT_EQ(controller->changes().GetSize(), 2);

  ASSERT_NO_FATAL_FAILURE(Recalculate());
  const std::vector<std::string> atEnd = Connections();
  const std::string moved = s2->name() + ".EndX -> " + host::stencil::BodyOf(b)->name() + ".Connections.X3";
  EXPECT_NE(std::find(atEnd.begin(), atEnd.end(), moved), atEnd.end()) << ::testing::PrintToString(atEnd);
  Show(3);
  const std::vector<std::string> atStep3 = Connections();
  EXPECT_NE(atStep3, atEnd);

  ASSERT_NO_FATAL_FAILURE(RebuildScenario(*controller, *app));
  Calculate(*controller, *app, ToStability, 0, 0);
  Show(3);
  EXPECT_EQ(Connections(), atStep3);
  EXPECT_TRUE(app->messages().empty());
}

// Changes recorded at the shown time are on the drawing already: going back
// to an earlier step takes them back like any other.
TEST_F(PageRunTest, ChangesJustRecordedAreTakenBackByAnEarlierStep) {
  TwoBridges();
  const Ref<MemShape> s2 = Link(a, 2, b, 2);
  ASSERT_NO_FATAL_FAILURE(RunTo(1000));
  const std::vector<std::string> original = Connections();
  ASSERT_NO_FATAL_FAILURE(RecordMove(s2, false, b, 3, 5000));
  ASSERT_NO_FATAL_FAILURE(RecordPowerToggle(a, 5000));
  ASSERT_EQ(controller->changes().GetSize(), 2);
  ASSERT_NE(Connections(), original);
  Show(1);
  EXPECT_EQ(Connections(), original);
  Show(kLastStep);
  controller->RestoreDrawing();
  EXPECT_EQ(Connections(), original);
}

TEST_F(PageRunTest, MovedSegmentEndRewiresExactlyItsTwoPorts) {
  TwoBridges();
  const Ref<MemShape> c = Put(host::stencil::Bridge(4, 7, 0x333));
  Link(c, 1, b, 2);
  ASSERT_NO_FATAL_FAILURE(RecordMove(s1, true, c, 3, 5000));
  ASSERT_NO_FATAL_FAILURE(Recalculate());

  const auto [before, after] = StepsAround(5000);
  ASSERT_TRUE(before && after);
  EXPECT_EQ(before->Time(), 5000);
  EXPECT_TRUE(PortIn(*before, a, 1)->LanNumber() != 0);
  EXPECT_FALSE(PortIn(*before, c, 3)->LanNumber() != 0);
  EXPECT_FALSE(PortIn(*after, a, 1)->LanNumber() != 0);
  EXPECT_FALSE(PortIn(*after, a, 1)->portEnabled);
  EXPECT_TRUE(PortIn(*after, c, 3)->LanNumber() != 0);
  EXPECT_TRUE(PortIn(*after, c, 3)->portEnabled);
  // The bridges carry on: the link between B and C kept its roles and states.
  for (const Ref<MemShape>& bridge : {b, c}) {
    const int slot = bridge == b ? 2 : 1;
    EXPECT_EQ(PortIn(*after, bridge, slot)->role, PortIn(*before, bridge, slot)->role);
    EXPECT_EQ(PortIn(*after, bridge, slot)->forwarding, PortIn(*before, bridge, slot)->forwarding);
  }
}

TEST_F(PageRunTest, ReplayedPowerOffAndOnShowInTheActivityList) {
  TwoBridges();
  ASSERT_NO_FATAL_FAILURE(Recalculate());
  const std::string converged = StateLines().back();
  ASSERT_EQ(converged.find(",,"), std::string::npos);

  ASSERT_NO_FATAL_FAILURE(RecordPowerToggle(b, 5000));
  ASSERT_NO_FATAL_FAILURE(RecordPowerToggle(b, 10000));
  ASSERT_NO_FATAL_FAILURE(Recalculate());
  bool offShown = false;
  for (const CDisplayLine& line : Scenario().lines)
    if (line.kind == CDisplayLine::StateLine && line.time > 5000 && line.time <= 10000)
      offShown = offShown || line.text.find(",,") != std::string::npos;
  EXPECT_TRUE(offShown);
  EXPECT_EQ(StateLines().back(), converged);
  EXPECT_GT(Scenario().tail->Time(), 10000);
}

// With seed 41 the first bridge's generated power-on falls at 0 ms, where
// it was once never put onto the drawing: the bridge stayed starting.
TEST_F(PageRunTest, GeneratedPowerOnAtZeroPowersTheBridge) {
  TwoBridges();
  SetText("RandomSeed", "Rand Seed,  32767 - 0  (0 is no rand)   =   41");
  ASSERT_NO_FATAL_FAILURE(Recalculate());
  ASSERT_GE(controller->changes().GetSize(), 1);
  EXPECT_EQ(controller->changes().GetAt(0)->m_timeMs, 0);
  for (const Ref<MemShape>& bridge : {a, b}) {
    EXPECT_EQ(Scenario().tail->FindBridgeByShape(bridge)->power, pow_ON) << bridge->name();
    EXPECT_EQ(host::stencil::BodyOf(bridge)->Formula("LinePattern"), "1") << bridge->name();
  }
  EXPECT_EQ(PortIn(*Scenario().tail, b, 1)->selectedRole, RootPort);
}

// A replayed change that cannot be merged was once dropped without a word
// in every later run.
TEST_F(PageRunTest, ChangeThatCannotBeMergedIsToldOncePerRun) {
  TwoBridges();
  const Ref<MemShape> s2 = Link(a, 2, b, 2);
  ASSERT_NO_FATAL_FAILURE(RecordMove(s2, false, b, 1, 5000));  // onto S1's port
  ASSERT_NO_FATAL_FAILURE(RecordPowerToggle(a, 6000));
  app->ClearMessages();
  ASSERT_NO_FATAL_FAILURE(Recalculate());
  ASSERT_EQ(app->messages().size(), 1u);
  EXPECT_EQ(app->messages()[0].caption, kAddonDisplayName);
  EXPECT_EQ(app->messages()[0].text, drawing::ErrorText(drawing::AsStatus(drawing::kErrTwoSegmentsOnPort)));
  EXPECT_GT(Scenario().tail->Time(), 6000);
}

// The results file of a small page with one recorded change, byte for byte:
// three empty lines, the title, an empty line, the BPDU trace, two empty
// lines, the activity header, an empty line, the activity lines with the
// change under its step, three empty lines.
TEST_F(PageRunTest, ResultsFileOfOneRecordedChange) {
  TwoBridges();
  const Ref<MemShape> s2 = Link(a, 2, b, 2);
  SetText("StabilitySecs", "Stability is, no change for (secs)   =   3");
  ASSERT_NO_FATAL_FAILURE(RecordMove(s2, false, b, 3, 2000));
  ResultsIn(dir.string(), "golden");
  ASSERT_GE(RebuildAndWriteResults(*controller, *app), 0);
  const std::string written = Slurp(dir / "golden.txt");
  const fs::path golden = fs::path(__FILE__).parent_path() / "golden" / "results_one_change.txt";
  if (std::getenv("RSTPSIM_UPDATE_GOLDEN")) std::ofstream(golden, std::ios::binary) << written;
  const std::string expected = Slurp(golden);
  ASSERT_FALSE(expected.empty()) << golden;
  const auto [w, e] = std::mismatch(written.begin(), written.end(), expected.begin(), expected.end());
  EXPECT_TRUE(w == written.end() && e == expected.end())
      << "first difference at byte " << (w - written.begin()) << ":\n"
      << written.substr(static_cast<std::size_t>(std::max<std::ptrdiff_t>(0, w - written.begin() - 80)), 200);
  EXPECT_TRUE(app->messages().empty());
}

// A front end's progress bar and Ctrl-C reach every calculation of the page
// through the page's watch; a cancelled run can still be shown and continued.
TEST_F(PageRunTest, CalculationReportsProgressAndCanBeCancelled) {
  TwoBridges();
  ASSERT_GE(RebuildScenario(*controller, *app), 0);
  std::vector<CalcProgress> seen;
  CalcWatch watch;
  watch.progress = [&](const CalcProgress& p) {
    seen.push_back(p);
    return p.timeMs < 1500;
  };
  controller->Watch(std::move(watch));
  const CalcResult result = Calculate(*controller, *app, ToStability, 0, 0);
  EXPECT_EQ(result.outcome, CalcOutcome::Cancelled);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back().timeMs, 1500);
  EXPECT_EQ(seen.back().limitMs, 99000);
  EXPECT_EQ(Scenario().tail->Time(), 1500);
  Show(kLastStep);
  EXPECT_EQ(page->FindByName("Time")->text(), "1.500");

  controller->Watch({});
  EXPECT_EQ(Calculate(*controller, *app, ToStability, 0, 0).outcome, CalcOutcome::Settled);
}

// Regression: a limit under 1 MB was told as "0 MB".
TEST(MemorySizeText, SaysALimitInItsOwnUnitWholeOrWithOneDecimal) {
  const std::pair<std::int64_t, const char*> cases[] = {
      {1, "1 byte"},
      {1000, "1000 bytes"},
      {1 << 10, "1 KB"},
      {512 << 10, "512 KB"},
      {(1 << 20) - 1, "1024 KB"},
      {1 << 20, "1 MB"},
      {1536 << 10, "1.5 MB"},
      {std::int64_t{1} << 44, "16777216 MB"},  // the tool's largest --step-memory
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(MemorySizeText(bytes), text) << bytes;
}

TEST(ResultsFilePath, NameRules) {
  struct Case {
    const char* folder;  // as the page scan stores it: one trailing backslash
    const char* title;
    const char* path;
  } const cases[] = {
      {"", "results.txt", "results.txt"},
      {"", "run.TxT", "run.TxT"},
      {"", "a", "a.txt"},
      {"", "results.txt.bak", "results.txt.bak.txt"},
      {"out\\", "a", "out/a.txt"},
      {"out/\\", "a", "out/a.txt"},
      {"/tmp/x\\", "r.txt", "/tmp/x/r.txt"},
      {"\\tmp\\x\\", "r.txt", "/tmp/x/r.txt"},
      {"C:\\runs\\", "r", "C:/runs/r.txt"},
      {"~/$HOME\\", "`ls`", "~/$HOME/`ls`.txt"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ResultsFilePath(c.folder, c.title), fs::path(c.path)) << c.folder << " + " << c.title;
}

TEST_F(PageRunTest, ResultsFileLiesInTheFolderTheSettingNames) {
  TwoBridges();
  for (const char* ending : {"", "\\", "/"}) {
    SCOPED_TRACE(ending);
    ResultsIn(dir.string() + ending, "Two.TxT");
    ASSERT_GE(RebuildAndWriteResults(*controller, *app), 0);
    EXPECT_TRUE(fs::exists(dir / "Two.TxT"));
    EXPECT_FALSE(fs::exists(dir / "Two.TxT.txt"));
    fs::remove(dir / "Two.TxT");
  }
  EXPECT_TRUE(app->messages().empty());
}

// A results file that cannot be written was once skipped without a word.
TEST_F(PageRunTest, UnwritableResultsFileIsToldAndThePageStillPlays) {
  TwoBridges();
  const fs::path missing = dir / "no such folder";
  ResultsIn(missing.string(), "short");
  ASSERT_GE(RebuildAndWriteResults(*controller, *app), 0);
  ASSERT_NE(controller->scenario(), nullptr);
  EXPECT_GT(Scenario().StepCount(), 5);
  ASSERT_EQ(app->messages().size(), 1u);
  EXPECT_EQ(app->messages()[0].caption, kAddonDisplayName);
  EXPECT_NE(app->messages()[0].text.find((missing / "short.txt").string()), std::string::npos)
      << app->messages()[0].text;
  EXPECT_FALSE(fs::exists(missing));
  EXPECT_TRUE(fs::is_empty(dir));
}

// A rewrite that fails half way keeps the old file whole.
TEST_F(PageRunTest, ResultsFileIsReplacedOnlyWhenWrittenWhole) {
  TwoBridges();
  ResultsIn(dir.string(), "r.txt");
  ASSERT_GE(RebuildAndWriteResults(*controller, *app), 0);
  const std::string first = Slurp(dir / "r.txt");
  ASSERT_FALSE(first.empty());
  // A folder where the file would go: the rename onto it fails.
  fs::remove(dir / "r.txt");
  fs::create_directory(dir / "r.txt");
  ASSERT_GE(RebuildAndWriteResults(*controller, *app), 0);
  EXPECT_TRUE(fs::is_directory(dir / "r.txt"));
  EXPECT_EQ(app->messages().size(), 1u);
  for (const auto& entry : fs::directory_iterator(dir)) EXPECT_EQ(entry.path().filename(), "r.txt");
}

// The analysis that the activity list's walk gathers after a calculation
// stands in for a walk of the analysis's own: a fault in the gathering (a
// step's share counted to the wrong time, a finding cut short, the listing
// steps a settled run drops still counted) would show here as a difference.
struct GatheredCase {
  const char* name;
  bool listing;
  bool powerBackOn;
};

class GatheredAnalysisTest : public PageRunTest, public ::testing::WithParamInterface<GatheredCase> {};

TEST_P(GatheredAnalysisTest, IsTheAnalysisOfAWalkOfItsOwn) {
  // The root switched off at 40 s leaves bridge 0x222 with two ports on
  // one hub forwarding: a loop, until the old information ages out.
  TwoBridges();
  const Ref<MemShape> hub = Put(host::stencil::Hub(6, 8));
  Link(b, 2, hub, 1);
  Link(b, 3, hub, 2);
  const std::string listing = GetParam().listing ? "Yes" : "No";
  SetText("ListTxBpdus", "List  tx bpdus  (Yes, No)   =   " + listing);
  SetText("ListRxBpdus", "List  rx bpdus  (Yes, No)   =   " + listing);
  ASSERT_NO_FATAL_FAILURE(RecordPowerToggle(a, 40000));
  if (GetParam().powerBackOn) {
    ASSERT_NO_FATAL_FAILURE(RecordPowerToggle(a, 47000));
  }
  ASSERT_NO_FATAL_FAILURE(Recalculate());
  const SimScenario& s = Scenario();
  auto texts = [&s](bool settled) {
    const analysis::RunInfo run{-1, settled, settled, 5000};
    const analysis::Analysis& found = analysis::AnalysisOf(s, run);
    std::ostringstream os;
    analysis::WriteFindings(os, found.findings);
    analysis::WriteMetrics(os, found.metrics);
    return os.str() + "last change " + std::to_string(analysis::LastChangeMs(s, s.StepCount()));
  };
  const std::string gatheredSettled = texts(true), gatheredNot = texts(false);
  EXPECT_NE(gatheredSettled.find("a loop"), std::string::npos) << gatheredSettled;
  Scenario().NoteStepsChanged();  // drops what was kept: the analysis walks the steps itself
  EXPECT_EQ(gatheredSettled, texts(true));
  EXPECT_EQ(gatheredNot, texts(false));
}

INSTANTIATE_TEST_SUITE_P(Runs, GatheredAnalysisTest,
                         ::testing::Values(GatheredCase{"Listed", true, false}, GatheredCase{"Unlisted", false, false},
                                           GatheredCase{"PowerBackOn", true, true}),
                         [](const ::testing::TestParamInfo<GatheredCase>& run) { return std::string(run.param.name); });

}  // namespace
