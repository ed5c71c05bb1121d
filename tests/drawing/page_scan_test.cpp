/*
 * Drives ScanPage against an in-memory drawing page and checks what a scan produces: values in the
 * page data, canonical text written back into the setting shapes, and a status. Tests first put
 * shapes on the page with DropRequired, Drop or DropSetting, then scan, then compare; the drop
 * order matters because the scan visits shapes in that order. Settings, Of and kDefaults squeeze
 * the page data into one comparable value, while parameterized tables cover ranges, letters,
 * paths, duplicates and absent objects. Two results live outside the page data and outlast a scan:
 * the default path cost and the random generator's state.
 */
#include "drawing/page_scan.h"

#include <functional>

#include <gtest/gtest.h>

#include "drawing/random.h"
#include "drawing/vocabulary.h"
#include "drawing/scan_render_fixture.h"
#include "stp/path_cost.h"

namespace drawing {
namespace {

using host::MemShape;
using host::Ref;
using scantest::PageTest;

// Every field the scan sets, as one comparable record.
struct Settings {
  bool showLanIds, listTx, listRx;
  // After a scan both hold a mode from 0 to 2, not a yes or no. For showTx 0 is None, 1 is All and
  // 2 is P/A; for showPortIds 0 is None, 1 is All and 2 is Used.
  int showTx, showPortIds;
  bool showRoot;
  int lineEndSize, actListHeight, actListWidth, randomSeed, txHoldCount, maxAge, helloTime, fwdDelay, stability,
      backstop;
  std::string resultsPath, title;
  bool writeBridgeIds;
  // Comes from DefaultPathCost() and not from the page data, so pages share it and a scan does not
  // reset it.
  int defaultPathCost;
  friend bool operator==(const Settings&, const Settings&) = default;
};

// The initializer fills Settings by position, so its order has to follow the declaration above.
// Many neighbours share a type, and swapping two of them would still compile and only show up as a
// puzzling mismatch.
Settings Of(const drawing::PageData& p) {
  return {p.m_showLanIds,    p.m_listTxBpdus,   p.m_listRxBpdus,   p.m_showTxBpdus,    p.m_showPortIds,
          p.m_showRootBridgePathCost, p.m_lineEndSize, p.m_actListHeight, p.m_actListWidth, p.m_randomSeed,
          p.m_txHoldCount,   p.m_maxAge,        p.m_helloTime,     p.m_fwdDelay,       p.m_stabilitySecs,
          p.m_backstopSecs,  p.m_resultsPath,   p.m_scenarioTitle, p.m_writeBridgeIds, DefaultPathCost()};
}

// Same positional order as Settings. The three protocol times are kept as 1000 times the number on
// the page, 20 becoming 20000, while stability and backstop stay in seconds as 16 and 99. The last
// entry holds only while the shared path cost is still 10, since a scan does not put it back.
const Settings kDefaults = {false, true,  true,  1,     2,     true, 2,  40, 96, 0, 4,
                            20000, 2000, 15000, 16,    99,    "",   "results.txt", true, 10};

// Gives each page field a value that differs from its default, such as 7 for the hold count of 4
// or true for m_showLanIds, so a field the scan fails to reset cannot pass unnoticed. The path
// cost is left out because it is not a field of the page data.
void Scramble(drawing::PageData& p) {
  p.m_showLanIds = true;
  p.m_listTxBpdus = p.m_listRxBpdus = p.m_showRootBridgePathCost = p.m_writeBridgeIds = false;
  p.m_showTxBpdus = p.m_showPortIds = p.m_lineEndSize = p.m_actListHeight = p.m_actListWidth = 7;
  p.m_randomSeed = p.m_txHoldCount = p.m_maxAge = p.m_helloTime = p.m_fwdDelay = p.m_stabilitySecs = 7;
  p.m_backstopSecs = 7;
  p.m_resultsPath = "old\\";
  p.m_scenarioTitle = "old.txt";
}

class ScanPageTest : public PageTest {};

// Starting from scrambled fields shows that the scan restores the defaults itself and does not
// count on a fresh PageData.
TEST_F(ScanPageTest, PageWithoutSettingShapesRunsWithTheDefaults) {
  DropRequired();
  Scramble(*controller);
  // A status of zero or above means success; the error tests further down compare with exact codes
  // instead. ASSERT ends the test here, because a scan that stopped early may have read only part
  // of the page.
  ASSERT_GE(ScanPage(*controller), 0);
  EXPECT_EQ(Of(*controller), kDefaults);
  EXPECT_TRUE(controller->m_timeShape && controller->m_stepShape && controller->m_versionShape &&
              controller->m_changeListShape && controller->m_activityListShape);
  // The probe and its output are optional: without them the handles stay empty and the scan still
  // succeeds, unlike the five shapes checked just before.
  EXPECT_FALSE(controller->m_probeShape);
  EXPECT_FALSE(controller->m_probeOutputShape);
}

// The stencil's setting shapes show the defaults in their canonical lines,
// so scanning them changes neither a value nor a text.
TEST_F(ScanPageTest, StencilSettingsAreTheDefaultsInCanonicalForm) {
  ASSERT_EQ(host::stencil::AddPageObjects(*page), host::kOk);
  // A page needs at least one bridge, or the scan ends with kErrNoBridge.
  Drop(host::stencil::Bridge(3, 4));
  ASSERT_GE(ScanPage(*controller), 0);
  EXPECT_EQ(Of(*controller), kDefaults);
  for (const vocabulary::PageSetting& setting : vocabulary::kPageSettings) {
    const char* name = setting.name;
    Ref<MemShape> s = page->FindByName(name);
    ASSERT_TRUE(s) << name;
    // A canonical line has to survive its own rewriting. If it were read back as another value,
    // each further scan of the same page could shift the setting.
    EXPECT_EQ(s->text(), host::stencil::SettingInitialText(name)) << name;
  }
  EXPECT_EQ(controller->m_probeOutputShape, Ref<host::Shape>(page->FindByName("ProbeOutput")));
}

// One row: the shape's name, the text typed into it, the reader for the field it feeds, the value
// expected there and the line the scan must leave behind. The scan writes back the value it took,
// so a number out of range disappears from the drawing as well.
struct SettingCase {
  const char* name;
  const char* text;
  // Returns int for bool fields too, true becoming 1, so that one row type serves yes/no, mode and
  // number settings alike.
  std::function<int(const drawing::PageData&)> field;
  int value;
  const char* rewritten;
};

class SettingValueTest : public PageTest, public ::testing::WithParamInterface<SettingCase> {};

TEST_P(SettingValueTest, ValueIsTakenAndTheLineShowsIt) {
  const SettingCase& c = GetParam();
  DropRequired();
  // The name selects the setting and the text is free, which is why rows can use a stub such as "x
  // 8" in place of the full label.
  Ref<MemShape> s = DropSetting(c.name, c.text);
  ASSERT_GE(ScanPage(*controller), 0);
  EXPECT_EQ(c.field(*controller), c.value);
  EXPECT_EQ(s->text(), c.rewritten);
}

int MaxAge(const drawing::PageData& p) { return p.m_maxAge; }
int HelloTime(const drawing::PageData& p) { return p.m_helloTime; }
int FwdDelay(const drawing::PageData& p) { return p.m_fwdDelay; }
int Height(const drawing::PageData& p) { return p.m_actListHeight; }
int Width(const drawing::PageData& p) { return p.m_actListWidth; }
int LineEnd(const drawing::PageData& p) { return p.m_lineEndSize; }
int Backstop(const drawing::PageData& p) { return p.m_backstopSecs; }
int Stability(const drawing::PageData& p) { return p.m_stabilitySecs; }
int TxHold(const drawing::PageData& p) { return p.m_txHoldCount; }
int Seed(const drawing::PageData& p) { return p.m_randomSeed; }
int ShowTx(const drawing::PageData& p) { return p.m_showTxBpdus; }
int PortIds(const drawing::PageData& p) { return p.m_showPortIds; }
int LanIds(const drawing::PageData& p) { return p.m_showLanIds; }
int ListTx(const drawing::PageData& p) { return p.m_listTxBpdus; }
int ListRx(const drawing::PageData& p) { return p.m_listRxBpdus; }
int Root(const drawing::PageData& p) { return p.m_showRootBridgePathCost; }
// Ignores the page it is given, because the scan stores this setting in the shared default path
// cost.
int PathCost(const drawing::PageData&) { return DefaultPathCost(); }

// Values at the edge of a range pass, and those beyond it are replaced in different ways. MaxAge
// accepts 3 and 32, while 2 and 33 give the default 20. The list height raises 5 to its minimum
// 10, yet 0 and 101 give the default 40. Backstop and seed are cut to their maximum, 40000
// becoming 32767 for the seed. LineEndSize turns 9 into 3, although a page without that shape gets
// 2, and text not ending in a digit gives 0.
INSTANTIATE_TEST_SUITE_P(
    Bounds, SettingValueTest,
    ::testing::Values(
        SettingCase{"MaxAge", "MaxAge  =   2", MaxAge, 20000, "MaxAge (for all ports)    =   20"},
        SettingCase{"MaxAge", "MaxAge  =   3", MaxAge, 3000, "MaxAge (for all ports)    =   3"},
        SettingCase{"MaxAge", "MaxAge  =   32", MaxAge, 32000, "MaxAge (for all ports)    =   32"},
        SettingCase{"MaxAge", "MaxAge  =   33", MaxAge, 20000, "MaxAge (for all ports)    =   20"},
        SettingCase{"HelloTime", "x 0", HelloTime, 2000, "HelloTime (for all ports)    =   2"},
        SettingCase{"HelloTime", "x 8", HelloTime, 8000, "HelloTime (for all ports)    =   8"},
        SettingCase{"FwdDelay", "x 3", FwdDelay, 15000, "FwdDelay (for all ports)    =   15"},
        SettingCase{"FwdDelay", "x 4", FwdDelay, 4000, "FwdDelay (for all ports)    =   4"},
        SettingCase{"ActListHeight", "h 5", Height, 10, "Activity List  Height  (lines)   =   10"},
        SettingCase{"ActListHeight", "h 0", Height, 40, "Activity List  Height  (lines)   =   40"},
        SettingCase{"ActListHeight", "h 101", Height, 40, "Activity List  Height  (lines)   =   40"},
        SettingCase{"ActListHeight", "h 100", Height, 100, "Activity List  Height  (lines)   =   100"},
        SettingCase{"ActListWidth", "w 39", Width, 40, "Activity List  Width  (chars)   =   40"},
        SettingCase{"ActListWidth", "w 251", Width, 96, "Activity List  Width  (chars)   =   96"},
        SettingCase{"ActListWidth", "w -3", Width, 96, "Activity List  Width  (chars)   =   96"},
        SettingCase{"LineEndSize", "size = 9", LineEnd, 3, "Segment Ending  Size & Weight  (0-5)   =   3"},
        SettingCase{"LineEndSize", "size = 4  \n", LineEnd, 4, "Segment Ending  Size & Weight  (0-5)   =   4"},
        SettingCase{"LineEndSize", "", LineEnd, 0, "Segment Ending  Size & Weight  (0-5)   =   0"},
        SettingCase{"LineEndSize", "size = 4x", LineEnd, 0, "Segment Ending  Size & Weight  (0-5)   =   0"},
        SettingCase{"BackstopSecs", "b 49", Backstop, 99, "Backstop, always stop at (secs)   =   99"},
        SettingCase{"BackstopSecs", "b 5000", Backstop, 5000, "Backstop, always stop at (secs)   =   5000"},
        SettingCase{"BackstopSecs", "b 86400", Backstop, 86400, "Backstop, always stop at (secs)   =   86400"},
        // Past 24 hours of simulated time, the longest a run may go.
        SettingCase{"BackstopSecs", "b 2000000000", Backstop, 86400, "Backstop, always stop at (secs)   =   86400"},
        SettingCase{"StabilitySecs", "s 2", Stability, 16, "Stability is, no change for (secs)   =   16"},
        SettingCase{"StabilitySecs", "s 40", Stability, 40, "Stability is, no change for (secs)   =   40"},
        SettingCase{"TxHoldCount", "t 1", TxHold, 4, "TxHoldCount (for all ports)    =   4"},
        SettingCase{"TxHoldCount", "t 9", TxHold, 9, "TxHoldCount (for all ports)    =   9"},
        SettingCase{"TxHoldCount", "t 10", TxHold, 4, "TxHoldCount (for all ports)    =   4"},
        SettingCase{"RandomSeed", "r -5", Seed, 0, "Rand Seed,  32767 - 0  (0 is no rand)   =   0"},
        SettingCase{"RandomSeed", "r 40000", Seed, 32767, "Rand Seed,  32767 - 0  (0 is no rand)   =   32767"},
        SettingCase{"DefaultPathCost", "c 0", PathCost, 10,
                    "Default Path Cost   (default for every port)   =   10"},
        SettingCase{"DefaultPathCost", "c 200000", PathCost, 200000,
                    "Default Path Cost   (default for every port)   =   200000"}));

// The first letter after the last blank decides, in either case, so "yonder" counts as yes and
// "P/A_only" as mode 2. Trailing white space is dropped first; otherwise the blanks after "yonder"
// would hide the word. A letter the setting does not know selects a fallback that differs by
// setting: All for ShowTxBpdus, Used for ShowPortIDs, Yes for ListTxBpdus.
INSTANTIATE_TEST_SUITE_P(
    Letters, SettingValueTest,
    ::testing::Values(
        SettingCase{"ShowTxBpdus", "show = P/A_only", ShowTx, 2, "Show tx bpdus  (All, P/A_only, None)   =   P/A"},
        SettingCase{"ShowTxBpdus", "show = none", ShowTx, 0, "Show tx bpdus  (All, P/A_only, None)   =   None"},
        SettingCase{"ShowTxBpdus", "show = whatever", ShowTx, 1, "Show tx bpdus  (All, P/A_only, None)   =   All"},
        SettingCase{"ShowPortIDs", "ids = ALL", PortIds, 1, "Show  Ports IDs  (None, Used, All)   =   All"},
        SettingCase{"ShowPortIDs", "ids = No", PortIds, 0, "Show  Ports IDs  (None, Used, All)   =   None"},
        SettingCase{"ShowPortIDs", "ids = x", PortIds, 2, "Show  Ports IDs  (None, Used, All)   =   Used"},
        SettingCase{"ShowLanIDs", "lan = YES", LanIds, 1, "Show  Lan IDs  (Yes, No)   =   Yes"},
        SettingCase{"ShowLanIDs", "lan = yonder  \t", LanIds, 1, "Show  Lan IDs  (Yes, No)   =   Yes"},
        SettingCase{"ListTxBpdus", "tx = No", ListTx, 0, "List  tx bpdus  (Yes, No)   =   No"},
        SettingCase{"ListTxBpdus", "tx = maybe", ListTx, 1, "List  tx bpdus  (Yes, No)   =   Yes"},
        SettingCase{"ListRxBpdus", "rx = n", ListRx, 0, "List  rx bpdus  (Yes, No)   =   No"},
        SettingCase{"ShowRootBridgePathCost", "root = Nope", Root, 0,
                    "Show  Root Port, Path Cost  (Yes, No)   =   No"}));

// Without a blank the letter is none, which no setting names; a number is
// read from the whole text.
INSTANTIATE_TEST_SUITE_P(
    NoBlank, SettingValueTest,
    ::testing::Values(
        SettingCase{"ShowLanIDs", "yes", LanIds, 0, "Show  Lan IDs  (Yes, No)   =   No"},
        SettingCase{"ListRxBpdus", "no", ListRx, 1, "List  rx bpdus  (Yes, No)   =   Yes"},
        SettingCase{"ShowPortIDs", "all", PortIds, 2, "Show  Ports IDs  (None, Used, All)   =   Used"},
        SettingCase{"MaxAge", "25", MaxAge, 25000, "MaxAge (for all ports)    =   25"},
        SettingCase{"MaxAge", "age=25", MaxAge, 20000, "MaxAge (for all ports)    =   20"},
        SettingCase{"FwdDelay", "delay =   12secs", FwdDelay, 12000, "FwdDelay (for all ports)    =   12"}));

// White space at the end is trimmed, then the part after the last space is parsed. In "a = 12 x"
// that part is "x", so the number is 0 and the 12 is not looked at. In "a =\t7" it is "=\t7",
// which does not start as a number and gives 0 as well.
TEST(SettingTextTest, NumbersAndLettersFollowTheLastBlank) {
  EXPECT_EQ(SettingNumber(""), 0);
  EXPECT_EQ(SettingNumber("   "), 0);
  EXPECT_EQ(SettingNumber("a = -17"), -17);
  EXPECT_EQ(SettingNumber("a = 12 x"), 0);
  EXPECT_EQ(SettingNumber("a =\t7"), 0);  // only the space character is a blank
  // Numbers too large for an int stop at its limits instead of wrapping round, so the range rules
  // of a setting still see a huge or a very negative value.
  EXPECT_EQ(SettingNumber("a = 99999999999999999999"), 2147483647);
  // Written as a subtraction because 2147483648 does not fit an int, so the smallest int cannot be
  // spelled as one negated int literal.
  EXPECT_EQ(SettingNumber("a = -99999999999999999999"), -2147483647 - 1);
  EXPECT_EQ(SettingLetter("a = Yes \r\n"), 'y');
  EXPECT_EQ(SettingLetter("a = 5"), '5');
  // Only tabs stand between the words, so there is no blank to find and no letter, which differs
  // from finding a letter that the setting does not know.
  EXPECT_EQ(SettingLetter("a\t=\tYes"), std::nullopt);
  EXPECT_EQ(SettingLetter(""), std::nullopt);
  EXPECT_EQ(SettingLastDigit("7"), 7);
  EXPECT_EQ(SettingLastDigit(" 7 \n"), 7);
}

TEST_F(ScanPageTest, ShapeReadersTakeTheShapesText) {
  Ref<MemShape> s = Drop(host::stencil::Setting("MaxAge", 1, 1));
  (void)s->SetText("age = 12");
  EXPECT_EQ(ReadSettingNumber(s), 12);
  (void)s->SetText("age = Twelve");
  EXPECT_EQ(ReadSettingLetter(s), 't');
  // Text that cannot be read counts as empty: the number is 0 and there is no letter, where "age =
  // Twelve" would have given 't'. The readers have no other way to report the host's failure to
  // their caller.
  app->faults().Inject("Shape.GetText", host::kMissing);
  EXPECT_EQ(ReadSettingNumber(s), 0);
  EXPECT_EQ(ReadSettingLetter(s), std::nullopt);
}

// The stored folder ends in a backslash while the rewritten line shows it without one, so the two
// expectations are kept apart.
struct PathCase {
  const char* text;
  const char* stored;
  const char* rewritten;
};

class ResultsPathTest : public PageTest, public ::testing::WithParamInterface<PathCase> {};

// The text is trimmed at the end and any run of closing backslashes becomes a single one, so
// "C:\\runs\\today" is stored alike whether it was typed with none, one or two.
TEST_P(ResultsPathTest, FolderEndsInOneBackslash) {
  const PathCase& c = GetParam();
  DropRequired();
  Ref<MemShape> s = DropSetting("ResultsPath", c.text);
  ASSERT_GE(ScanPage(*controller), 0);
  EXPECT_EQ(controller->m_resultsPath, c.stored);
  EXPECT_EQ(s->text(), c.rewritten);
}

// The folder is what follows the last "=", so "Path = a=b = D:\\out" yields only the D: part.
// Without an "=", or with it as the very first character, nothing is taken: the folder stays empty
// and the text is left as typed, not rewritten.
INSTANTIATE_TEST_SUITE_P(
    Paths, ResultsPathTest,
    ::testing::Values(
        PathCase{"Path =  C:\\runs\\today\\\\  ", "C:\\runs\\today\\", "Path to Results file   =   C:\\runs\\today"},
        PathCase{"Path = a=b = D:\\out", "D:\\out\\", "Path to Results file   =   D:\\out"},
        PathCase{"Path C:\\runs", "", "Path C:\\runs"},
        PathCase{"=C:\\runs", "", "=C:\\runs"},
        // A lone backslash still names the root; nothing after the "="
        // keeps the default folder instead of becoming the root.
        PathCase{"Path = \\", "\\", "Path to Results file   =   "},
        PathCase{"Path to Results file   =   ", "", "Path to Results file   =   "}));

// Unlike the other settings, the title is not split at a blank or trimmed. The leading and
// trailing blanks must arrive in m_scenarioTitle unchanged.
TEST_F(ScanPageTest, ScenarioTitleIsTheWholeTextAndIsNotRewritten) {
  DropRequired();
  Ref<MemShape> s = DropSetting("ScenarioTitle", "  ring of four.txt ");
  ASSERT_GE(ScanPage(*controller), 0);
  EXPECT_EQ(controller->m_scenarioTitle, "  ring of four.txt ");
  EXPECT_EQ(s->text(), "  ring of four.txt ");
}

TEST_F(ScanPageTest, LastOfSeveralShapesOfOneSettingWins) {
  DropRequired();
  Ref<MemShape> first = DropSetting("MaxAge", "a 6");
  Ref<MemShape> second = DropSetting("MaxAge", "a 7");
  // The page gives the second shape a name of its own, so an exact comparison with "MaxAge" would
  // overlook it. The scan must still recognise it as the same setting.
  ASSERT_NE(second->name(), "MaxAge");
  ASSERT_GE(ScanPage(*controller), 0);
  EXPECT_EQ(controller->m_maxAge, 7000);
  // Each shape is rewritten with the value it held itself, 6 here, even though the later shape's 7
  // is the one that stays in the page data.
  EXPECT_EQ(first->text(), "MaxAge (for all ports)    =   6");
  EXPECT_EQ(second->text(), "MaxAge (for all ports)    =   7");
}

// The version shape is output only: whatever text it carries is replaced by the scan and is not
// checked first.
TEST_F(ScanPageTest, VersionTextIsWrittenIntoTheVersionObject) {
  DropRequired();
  Ref<MemShape> version = page->FindByName("RSTVersionNumberHopefulyUni");
  (void)version->SetText("old");
  ASSERT_GE(ScanPage(*controller), 0);
  EXPECT_EQ(version->text(), ".vsl  version  is   0.06d\nattempted impl. of  Draft P802.1w/D8");
}

// The path cost of 20 outlives the page that set it. Other settings fall back to their defaults on
// a page without their shape, but this one must not return to 10.
TEST_F(ScanPageTest, DefaultPathCostCarriesToAPageWithoutTheSetting) {
  DropRequired();
  DropSetting("DefaultPathCost", "cost = 20");
  ASSERT_GE(ScanPage(*controller), 0);
  EXPECT_EQ(DefaultPathCost(), 20);

  Ref<host::MemPage> second = doc->AddPage("Page-2");
  drawing::PageData other{Ref<host::Page>(second)};
  // These six are the objects whose absence makes a scan fail. They are dropped by hand because
  // this is a second page with its own PageData.
  for (auto& s : {host::stencil::VersionNumber(1, 1), host::stencil::Time(1, 2), host::stencil::StepNumb(1, 3),
                  host::stencil::ChangeList(1, 4), host::stencil::ActivityList(1, 5), host::stencil::Bridge(3, 3)})
    ASSERT_EQ(second->Drop(s), host::kOk);
  ASSERT_GE(ScanPage(other), 0);
  EXPECT_EQ(DefaultPathCost(), 20);
}

// Seed 1 yields 41, 18467 and 6334. The scan seeds the generator and uses up the first two, so a
// change in the number of discarded draws alters every later random choice of a run.
TEST_F(ScanPageTest, RandomSeedSeedsTheGeneratorAndDiscardsTwoDraws) {
  DropRequired();
  DropSetting("RandomSeed", "seed = 1");
  ASSERT_GE(ScanPage(*controller), 0);
  // The third value of the sequence from seed 1.
  EXPECT_EQ(DrawRandom(), 6334);
}

// Seeding and drawing once puts the generator in a known position. Getting 18467 afterwards proves
// that the scan neither reseeded it nor drew from it.
TEST_F(ScanPageTest, PageWithoutRandomSeedLeavesTheGeneratorAlone) {
  DropRequired();
  SeedRandom(1);
  ASSERT_EQ(DrawRandom(), 41);
  ASSERT_GE(ScanPage(*controller), 0);
  EXPECT_EQ(DrawRandom(), 18467);
}

// Writing the canonical line is a courtesy to the reader of the drawing: if the host refuses it,
// the scan goes on, keeps the 7 and leaves the old text standing.
TEST_F(ScanPageTest, RefusedRewriteStillTakesTheValue) {
  DropRequired();
  Ref<MemShape> s = DropSetting("TxHoldCount", "t 7");
  app->faults().Inject("Shape.SetText", host::kRefused);
  EXPECT_GE(ScanPage(*controller), 0);
  EXPECT_EQ(controller->m_txHoldCount, 7);
  EXPECT_EQ(s->text(), "t 7");
}

TEST_F(ScanPageTest, HostFailureEndsTheScanWithTheHostsStatus) {
  DropRequired();
  // A failure while fetching a shape is passed on with the host's own status and is not turned
  // into one of the kErr codes.
  app->faults().Inject("Shapes.GetItem", host::kMissing, 2);
  EXPECT_EQ(ScanPage(*controller), host::kMissing);
  // Without clearing, the first fault could still be active and the second status would not surely
  // come from GetShapes.
  app->faults().Clear();
  app->faults().Inject("Page.GetShapes", host::kRefused);
  EXPECT_EQ(ScanPage(*controller), host::kRefused);
}

struct DuplicateCase {
  // Also becomes part of the generated test name, so it may hold only letters, digits and
  // underscores.
  const char* what;
  // A function and not a ready shape, because the table is evaluated before any test's fixture is
  // set up; each test then builds its own shape.
  std::function<Ref<MemShape>()> make;
  std::uint32_t code;
  const char* message;
};

class DuplicateObjectTest : public PageTest, public ::testing::WithParamInterface<DuplicateCase> {};

// The scan ends at the duplicate: what came before is read and rewritten,
// what comes after is not.
TEST_P(DuplicateObjectTest, SecondObjectEndsTheScanThere) {
  const DuplicateCase& c = GetParam();
  DropRequired();
  // The required objects include no probe, so one is added here to make the PortProbe row's shape
  // the second. In the other rows a single probe does no harm.
  Drop(host::stencil::PortProbe(0, 0, 1, 1));
  Ref<MemShape> before = DropSetting("MaxAge", "a 5");
  Ref<MemShape> twin = Drop(c.make());
  // Dropped after the twin, so it is next in scan order; its untouched "t 7" shows that the scan
  // went no further.
  Ref<MemShape> after = DropSetting("TxHoldCount", "t 7");
  const host::Status s = ScanPage(*controller);
  EXPECT_EQ(s, AsStatus(c.code)) << twin->name();
  EXPECT_EQ(ErrorText(s), c.message);
  EXPECT_EQ(controller->m_maxAge, 5000);
  EXPECT_EQ(before->text(), "MaxAge (for all ports)    =   5");
  EXPECT_EQ(after->text(), "t 7");
}

INSTANTIATE_TEST_SUITE_P(
    Objects, DuplicateObjectTest,
    ::testing::Values(
        DuplicateCase{"Time", [] { return host::stencil::Time(1, 1); }, kErrTwoTimes,
                      "An RST page must have ONLY one  'TIME'  object"},
        DuplicateCase{"TimeOfDay",
                      [] {
                        Ref<MemShape> s = host::stencil::Time(1, 1);
                        // "TimeOfDay" still counts as a Time object because shapes are matched by
                        // the start of their name, not the whole of it.
                        s->Rename("TimeOfDay");
                        return s;
                      },
                      kErrTwoTimes, "An RST page must have ONLY one  'TIME'  object"},
        DuplicateCase{"StepNumb", [] { return host::stencil::StepNumb(1, 1); }, kErrTwoSteps,
                      "An RST page must have ONLY one  'Step of N'  object"},
        DuplicateCase{"ChangeList", [] { return host::stencil::ChangeList(1, 1); }, kErrTwoChangeLists,
                      "An RST page must have ONLY one  'Change List'  object"},
        DuplicateCase{"ActivityList", [] { return host::stencil::ActivityList(1, 1); }, kErrTwoActivityLists,
                      "An RST page must have ONLY one  'Activity List'  object"},
        DuplicateCase{"Version", [] { return host::stencil::VersionNumber(1, 1); }, kErrTwoVersions,
                      "An RST page must have ONLY one  '.Vsl version Number'  object"},
        DuplicateCase{"PortProbe", [] { return host::stencil::PortProbe(0, 0, 2, 2); }, kErrTwoProbes,
                      "An RST page must have ONLY one  'Port Probe'  object"}),
    [](const auto& test) { return std::string(test.param.what); });

// Probe outputs follow the rule for settings, where the last one wins, and not the rule for the
// probe itself, where a second one ends the scan.
TEST_F(ScanPageTest, SeveralProbeOutputsAreNoErrorAndTheLastIsUsed) {
  DropRequired();
  Drop(host::stencil::ProbeOutput(1, 1));
  Ref<MemShape> last = Drop(host::stencil::ProbeOutput(2, 2));
  ASSERT_GE(ScanPage(*controller), 0);
  EXPECT_EQ(controller->m_probeOutputShape, Ref<host::Shape>(last));
}

struct MissingCase {
  const char* omit;  // the name of the shape taken off the page
  std::uint32_t code;
};

class MissingObjectTest : public PageTest, public ::testing::WithParamInterface<MissingCase> {};

// An absent object can only be known once every shape has been seen, so the check comes after the
// walk. The setting dropped last is therefore read and rewritten although the scan fails, in
// contrast to a duplicate, which stops it midway.
TEST_P(MissingObjectTest, AbsenceIsReportedAfterTheWholePage) {
  DropRequired();
  ASSERT_EQ(page->FindByName(GetParam().omit)->Delete(), host::kOk);
  Ref<MemShape> last = DropSetting("MaxAge", "a 5");
  EXPECT_EQ(ScanPage(*controller), AsStatus(GetParam().code));
  EXPECT_EQ(last->text(), "MaxAge (for all ports)    =   5");
}

INSTANTIATE_TEST_SUITE_P(Objects, MissingObjectTest,
                         ::testing::Values(MissingCase{"RSTVersionNumberHopefulyUni", kErrNoVersion},
                                           MissingCase{"Time", kErrNoTime}, MissingCase{"StepNumb", kErrNoStep},
                                           MissingCase{"ChangeList", kErrNoChangeList},
                                           MissingCase{"ActivityList", kErrNoActivityList},
                                           MissingCase{"Bridge", kErrNoBridge}));

// When several objects are absent, one code is returned: version first, then time, step and change
// list. The page is scanned repeatedly with the same controller, so each scan has to forget the
// shapes bound by the one before; otherwise the version already found would count as a duplicate.
TEST_F(ScanPageTest, MissingObjectsAreReportedInTheirOrder) {
  Drop(host::stencil::Bridge(3, 3));
  EXPECT_EQ(ScanPage(*controller), AsStatus(kErrNoVersion));
  Drop(host::stencil::VersionNumber(1, 1));
  Drop(host::stencil::ActivityList(1, 1));
  EXPECT_EQ(ScanPage(*controller), AsStatus(kErrNoTime));
  Drop(host::stencil::Time(1, 1));
  EXPECT_EQ(ScanPage(*controller), AsStatus(kErrNoStep));
  Drop(host::stencil::StepNumb(1, 1));
  EXPECT_EQ(ScanPage(*controller), AsStatus(kErrNoChangeList));
}

}  // namespace
}  // namespace drawing
