// The page's run operations on stencil drawings: rebuild, calculate, show,
// and the results file with its name rules.
#include "addon/page_run.h"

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
#include "stp/path_cost.h"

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
  Ref<MemShape> Link(const Ref<MemShape>& a, int aPoint, const Ref<MemShape>& b, int bPoint) {
    Ref<MemShape> seg = Put(host::stencil::Segment(0, 0, 1, 0));
    EXPECT_EQ(host::stencil::Glue(seg, true, a, aPoint), host::kOk);
    EXPECT_EQ(host::stencil::Glue(seg, false, b, bPoint), host::kOk);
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
  SimScenario& Scenario() { return *controller->m_pScenario; }

  Ref<host::MemApplication> app;
  Ref<host::MemDocument> doc;
  Ref<host::MemPage> page;
  std::unique_ptr<CZelPage> controller;
  Ref<MemShape> a, b, s1;
  fs::path dir;
};

TEST_F(PageRunTest, RebuildMakesStepOneTheLiveTail) {
  TwoBridges();
  ASSERT_GE(RebuildScenario(*controller, *app), 0);
  ASSERT_NE(controller->m_pScenario, nullptr);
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
    EXPECT_EQ(controller->m_pScenario, nullptr);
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
  ASSERT_NE(controller->m_pScenario, nullptr);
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

}  // namespace
