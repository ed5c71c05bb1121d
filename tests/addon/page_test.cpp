// Page controller data: initial state, the controller list keyed by host
// page identity, the selection classification and the change list order.
#include "addon/page.h"

#include <gtest/gtest.h>

#include "addon/test_access.h"
#include "host/memory_host.h"
#include "host/stencil.h"

namespace {

using host::MemApplication;
using host::MemPage;
using host::MemShape;
using host::Ref;

// Checks the data a page controller holds and the helpers around it, without pressing a button or
// running a calculation. Tests that need a host build their own MemApplication, so no drawing
// state passes from one to the next. The classification tests follow the order a user would: add a
// page, open a window on it, drop shapes, select them, then call ClassifySelection, which reports
// both a kind and the shape. The last test needs no host and drives CLinePtrArray directly.
TEST(CZelPage, StartsEmptyWithNoScenario) {
  auto app = MemApplication::Create();
  Ref<MemPage> page = app->NewDocument("d")->AddPage("P");
  CZelPage c(nullptr, page);
  EXPECT_TRUE(c.m_page == Ref<host::Page>(page));
  EXPECT_EQ(c.scenario(), nullptr);
  EXPECT_EQ(c.state(), S0_NoScenario);
  EXPECT_EQ(c.event(), 0);
  EXPECT_FALSE(c.changes().m_dirty);
  EXPECT_EQ(c.changes().GetSize(), 0);
  EXPECT_TRUE(c.m_walkTag1.empty() && c.m_walkTag2.empty() && c.m_resultsPath.empty() &&
              c.m_scenarioTitle.empty());
  EXPECT_FALSE(c.m_timeShape || c.m_versionShape || c.m_probeOutputShape);
  EXPECT_EQ(PageTestAccess::SegBefore(c)[0].m_from.m_kind, SegEndPosition::kNeverCaptured);
}

TEST(CZelPage, ReleasesItsHostReferencesAndDeletesItsScenario) {
  auto app = MemApplication::Create();
  Ref<MemPage> page = app->NewDocument("d")->AddPage("P");
  // Measured rather than written as a number, because the test's own handle already holds the
  // page; only the difference made by the controller matters.
  const long before = page->RefCount();
  {
    CZelPage c(nullptr, page);
    c.SetScenario(std::make_unique<SimScenario>("t"));  // leak-checked by the sanitizer build
    EXPECT_EQ(page->RefCount(), before + 1);
  }
  EXPECT_EQ(page->RefCount(), before);
}

TEST(CZelPageList, FindsByHostIdentityNotByName) {
  // Regression: two controllers must never be made for one page, and two
  // pages that share a name are still two pages.
  auto app = MemApplication::Create();
  auto doc = app->NewDocument("d");
  Ref<MemPage> p1 = doc->AddPage("Page-1");
  // A second document lets another page carry the same name, so a lookup by name would wrongly
  // find p1's controller for p2.
  Ref<MemPage> p2 = app->NewDocument("e")->AddPage("Page-1");
  CZelPageList list;
  list.AddHead(std::make_unique<CZelPage>(nullptr, p1));
  Ref<host::Page> again;
  auto window = app->OpenWindow(p1);
  // Fetches p1 back through the host as a separate reference, so Find has to match the page object
  // and not the handle the controller was built with.
  ASSERT_EQ(app->GetActivePage(again), host::kOk);
  CZelPage* found = list.Find(again);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found, list.GetAt(0));
  EXPECT_EQ(list.Find(p2), nullptr);
  list.AddHead(std::make_unique<CZelPage>(nullptr, p2));
  EXPECT_EQ(list.GetCount(), 2);
  EXPECT_TRUE(list.GetAt(0)->m_page == Ref<host::Page>(p2)) << "new controllers go to the head";
  // Adding at the head shifts p1's controller to index 1 but must not replace the object, so the
  // earlier pointer still matches.
  EXPECT_EQ(list.Find(p1), found);
  EXPECT_EQ(list.Find({}), nullptr);
  list.DeleteAll();
  EXPECT_EQ(list.GetCount(), 0);
}

struct SelectionCase {
  const char* name;
  int kind;
  // GoogleTest finds this by argument-dependent lookup and prints the name in failure messages
  // instead of the raw bytes of the struct.
  friend void PrintTo(const SelectionCase& c, std::ostream* os) { *os << c.name; }
};

class ClassifySelectionTest : public ::testing::TestWithParam<SelectionCase> {};

TEST_P(ClassifySelectionTest, OneShapeByItsNamePrefix) {
  auto app = MemApplication::Create();
  Ref<MemPage> page = app->NewDocument("d")->AddPage("P");
  auto window = app->OpenWindow(page);
  Ref<MemShape> shape = MemShape::Create(GetParam().name, host::ShapeKind::k2D);
  ASSERT_EQ(page->Drop(shape), host::kOk);
  // The case means something only if dropping the shape left its name as given, since the name
  // decides the kind.
  ASSERT_EQ(shape->name(), GetParam().name);
  ASSERT_EQ(window->Select({shape}), host::kOk);
  Ref<host::Shape> got;
  EXPECT_EQ(ClassifySelection(*app, got), GetParam().kind);
  EXPECT_EQ(static_cast<bool>(got), GetParam().kind != kSelectionNone);
  if (got) {
    EXPECT_TRUE(got == Ref<host::Shape>(shape));
  }
}

// The match is a case-sensitive prefix: "BridgeX" counts without any separator, while "IBridge"
// has the word too late and "bridge" has the wrong case.
INSTANTIATE_TEST_SUITE_P(Names, ClassifySelectionTest,
                         ::testing::Values(SelectionCase{"Seg", kSelectionSegment},
                                           SelectionCase{"Seg.12", kSelectionSegment},
                                           SelectionCase{"MorvanePortProbe", kSelectionProbe},
                                           SelectionCase{"Bridge.3", kSelectionBridge},
                                           SelectionCase{"BridgeX", kSelectionBridge},
                                           SelectionCase{"IBridge", kSelectionNone},
                                           SelectionCase{"bridge", kSelectionNone},
                                           SelectionCase{"Hub", kSelectionNone}),
                         [](const ::testing::TestParamInfo<SelectionCase>& test) {
                           // GoogleTest accepts only letters, digits and underscores here, so
                           // "Seg.12" becomes "Seg_12". Names that differ only in replaced
                           // characters would collide.
                           std::string name = test.param.name;
                           for (char& c : name) {
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

TEST(ClassifySelection, NeedsExactlyOneShapeInAnActiveWindow) {
  auto app = MemApplication::Create();
  // Starts out holding a shape, so that the clearing can be observed.
  Ref<host::Shape> got(MemShape::Create("x", host::ShapeKind::k2D).Get());
  EXPECT_EQ(ClassifySelection(*app, got), kSelectionNone) << "no window";
  EXPECT_FALSE(got) << "the shape is cleared";
  Ref<MemPage> page = app->NewDocument("d")->AddPage("P");
  auto window = app->OpenWindow(page);
  EXPECT_EQ(ClassifySelection(*app, got), kSelectionNone) << "nothing selected";
  Ref<MemShape> a = host::stencil::Segment(0, 0, 1, 1), b = host::stencil::Bridge(2, 2);
  page->Drop(a);
  page->Drop(b);
  window->Select({a, b});
  EXPECT_EQ(ClassifySelection(*app, got), kSelectionNone) << "two shapes";
  app->faults().Inject("Window.GetSelection", host::kMissing);
  // A lone bridge would otherwise classify as kSelectionBridge, so kSelectionNone here comes from
  // the injected failure.
  window->Select({b});
  EXPECT_EQ(ClassifySelection(*app, got), kSelectionNone) << "a failing host";
}

TEST(CLinePtrArray, KeepsTimeOrderWithEqualTimesInInsertionOrder) {
  CLinePtrArray list;
  auto add = [&](int t) {
    auto l = std::make_unique<CSegTermMov>();
    l->m_timeMs = t;
    // Taken before the move, which leaves l empty. The list owns the object, so the returned
    // pointer serves only while the change stays listed.
    CLine* raw = l.get();
    list.InsertByTime(std::move(l));
    return raw;
  };
  // Inserted as 3000, 1500, 1500, 0, the list must read 0, first, second, late.
  CLine* late = add(3000);
  CLine* first = add(1500);
  CLine* second = add(1500);
  add(0);
  EXPECT_TRUE(list.m_dirty);
  ASSERT_EQ(list.GetSize(), 4);
  EXPECT_EQ(list.GetAt(1), first);
  EXPECT_EQ(list.GetAt(2), second);
  EXPECT_EQ(list.GetAt(3), late);
  // The bound is inclusive: 1499 covers only the change at 0, while 1500 takes in both equal times
  // as well.
  EXPECT_EQ(list.CountUpTo(1499), 1);
  EXPECT_EQ(list.CountUpTo(1500), 3);
  EXPECT_TRUE(list.HasChangeAt(1500));
  EXPECT_FALSE(list.HasChangeAt(1501));
  // Reset by hand, since the insertions already set the flag and would hide whether RemoveChange
  // sets it.
  list.m_dirty = false;
  list.RemoveChange(0);
  EXPECT_TRUE(list.m_dirty);
  // Unlike a removal, clearing leaves the list unmarked, even though the flag was set just before.
  list.ClearAll();
  EXPECT_EQ(list.GetSize(), 0);
  EXPECT_FALSE(list.m_dirty);
}

}  // namespace
