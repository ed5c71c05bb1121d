// A recording page in the in-memory host: two bridges, a segment and the
// ChangeList shape, a page controller with a scenario whose current time the
// test sets, and a stand-in for the add-on that turns the host's selection
// and glue events and the bridges' menu rows into the recorder's operations
// as a recording page does.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "addon/display_name.h"
#include "addon/page.h"
#include "host/memory_host.h"
#include "host/stencil.h"
#include "sim/timer.h"
#include "sim/world.h"

namespace recordertest {

using host::MemShape;
using host::Ref;

class RecorderTest;

// The host events the add-on takes while a page records.
class PageSink : public host::EventSink {
 public:
  explicit PageSink(RecorderTest* test) : test_(test) {}
  void OnHostEvent(int code, const host::HostRef& subject) override;

 private:
  RecorderTest* test_;
};

class RecorderTest : public ::testing::Test {
 public:
  void SetUp() override {
    current = this;
    app = host::MemApplication::Create();
    app->SeedUuids(7);
    doc = app->NewDocument("test");
    page = doc->AddPage("Page-1");
    window = app->OpenWindow(page);
    changeListShape = Drop(host::stencil::ChangeList(4, 1));
    bridgeA = Drop(host::stencil::Bridge(3, 5));
    bridgeB = Drop(host::stencil::Bridge(7, 5));
    seg = Drop(host::stencil::Segment(1, 1, 2.5, 1));
    // Names fixed here so that expected texts can be written out whole.
    ASSERT_EQ(bridgeB->Rename("Bridge.2"), host::kOk);
    controller = std::make_unique<CZelPage>(nullptr, Ref<host::Page>(page));
    controller->m_changeListShape = changeListShape;
    controller->SetScenario(std::make_unique<SimScenario>("t"));
    ASSERT_EQ(app->LoadLibrary(&Entry), host::kOk);
    sink = Ref<PageSink>(new PageSink(this));
    Ref<host::EventList> list;
    ASSERT_EQ(app->GetEventList(list), host::kOk);
    for (int code : {host::kEventSelectionChanged, host::kEventConnectionsAdded, host::kEventConnectionsDeleted}) {
      Ref<host::Event> e;
      ASSERT_EQ(list->AddAdvise(code, sink, e), host::kOk);
      events.push_back(e);
    }
  }
  void TearDown() override {
    for (auto& e : events) (void)e->Delete();
    (void)app->UnloadLibrary(&Entry);
    current = nullptr;
  }

  Ref<MemShape> Drop(Ref<MemShape> shape) {
    EXPECT_EQ(page->Drop(shape), host::kOk);
    return shape;
  }
  void At(int ms) { controller->scenario()->currentWorld->timerService->time = ms; }
  void Select(const Ref<MemShape>& shape) { ASSERT_EQ(window->Select({shape}), host::kOk); }
  static host::Status GlueEnd(const Ref<MemShape>& s, bool begin, const Ref<MemShape>& bridge, int point) {
    return host::stencil::Glue(s, begin, bridge, point);
  }
  // Edits made while the add-on is busy raise events that it drops.
  template <class Fn>
  void Quietly(Fn fn) {
    ++busy;
    fn();
    --busy;
  }

  std::vector<std::string> StoredRows() const {
    std::vector<std::string> rows;
    auto it = changeListShape->sections().find(host::kSectionUser);
    if (it == changeListShape->sections().end()) return rows;
    for (const auto& row : it->second) rows.push_back(row.cells[0]->formula());
    return rows;
  }
  // The name of the glued-to connection cell, as the host reports it.
  std::string GluedCell(bool begin) const {
    for (const auto& c : page->connects()) {
      if (c->from() == seg && c->from_cell()->name() == (begin ? "BeginX" : "EndX"))
        return c->to()->parent()->name() + " " + c->to_cell()->name();
    }
    return "free";
  }

  static host::Status Entry(host::AddonMessage& m);

  static inline RecorderTest* current = nullptr;
  Ref<host::MemApplication> app;
  Ref<host::MemDocument> doc;
  Ref<host::MemPage> page;
  Ref<host::MemWindow> window;
  Ref<MemShape> changeListShape, bridgeA, bridgeB, seg;
  std::unique_ptr<CZelPage> controller;
  Ref<PageSink> sink;
  std::vector<Ref<host::Event>> events;
  bool recording = true;
  bool dropped = false;  // the page would have left recording
  int busy = 0;
};

inline void PageSink::OnHostEvent(int code, const host::HostRef&) {
  if (test_->busy || !test_->recording) return;
  Ref<host::Shape> shape;
  const int kind = ClassifySelection(*test_->app, shape);
  if (kind != kSelectionSegment) return;
  if (code == host::kEventSelectionChanged)
    test_->controller->CaptureSelectedSegment(shape);
  else
    test_->controller->RecordConnectionChange(shape);
}

inline host::Status RecorderTest::Entry(host::AddonMessage& m) {
  if (m.code == host::kAddonEnumerate) m.descriptors.push_back({kAddonDisplayName});
  if (m.code != host::kAddonRun || !current) return host::kOk;
  RecorderTest& t = *current;
  ++t.busy;
  if (m.args == "CmdBridge_TogPower") {
    if (!t.recording)
      t.controller->TogglePower(*t.app);
    else if (t.controller->RecordPowerToggle(*t.app))
      t.dropped = true;
  } else if (m.args == "CmdBridge_StpRstp") {
    t.controller->ToggleVersion(*t.app);
  }
  --t.busy;
  return host::kOk;
}

}  // namespace recordertest
