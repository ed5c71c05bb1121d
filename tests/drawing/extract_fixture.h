// A page of the in-memory host with its data and a fresh scenario, and
// the few drawing moves the extraction tests need.
#pragma once

#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/drawing/test_page.h"
#include "drawing/extract.h"
#include "host/memory_host.h"
#include "host/stencil.h"
#include "sim/scenario.h"
#include "sim/world.h"
#include "stp/bridge.h"
#include "stp/port.h"
#include "stp/bpdu_listener.h"

namespace drawingtest {

using host::MemShape;
using host::Ref;

// The settings a scan gives a page without setting shapes.
inline void DefaultSettings(drawing::PageSettings& page) {
  page.m_lineEndSize = 2;
  page.m_showLanIds = false;
  page.m_txHoldCount = 4;
  page.m_maxAge = 20000;
  page.m_helloTime = 2000;
  page.m_fwdDelay = 15000;
  page.m_randomSeed = 0;
}

// The first sub-shape of a group whose name begins with `prefix`.
inline Ref<MemShape> Child(const Ref<MemShape>& group, const std::string& prefix) {
  for (const auto& c : group->children())
    if (c->name().rfind(prefix, 0) == 0) return c;
  return {};
}

class ExtractTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app = host::MemApplication::Create();
    app->SeedUuids(7);
    doc = app->NewDocument("test");
    page = doc->AddPage("Page-1");
    controller = std::make_unique<TestPage>(page);
    DefaultSettings(*controller);
  }

  Ref<MemShape> Put(Ref<MemShape> shape) {
    EXPECT_EQ(page->Drop(shape), host::kOk);
    return shape;
  }
  Ref<MemShape> Bridge(int requested = 0) { return Put(host::stencil::Bridge(1, 1, requested)); }
  Ref<MemShape> Hub() { return Put(host::stencil::Hub(1, 1)); }
  Ref<MemShape> WalkFrom(const std::string& text) { return Put(host::stencil::WalkFrom(1, 1, text)); }
  Ref<MemShape> Segment() { return Put(host::stencil::Segment(0, 0, 1, 0)); }
  // A segment glued with its begin to `a` and its end to `b` (either may be
  // empty for a free end).
  Ref<MemShape> Link(const Ref<MemShape>& a, int aPoint, const Ref<MemShape>& b, int bPoint) {
    Ref<MemShape> seg = Segment();
    if (a) {
      EXPECT_EQ(host::stencil::Glue(seg, true, a, aPoint), host::kOk);
    }
    if (b) {
      EXPECT_EQ(host::stencil::Glue(seg, false, b, bPoint), host::kOk);
    }
    return seg;
  }

  // A fresh scenario and counters, as a rebuild makes them, then extraction.
  host::Status Extract(bool firstPass = true) {
    controller->m_pScenario = std::make_unique<SimScenario>("test");
    tracing.emplace(*controller->m_pScenario, trace);
    controller->m_nextLanNumber = 1;
    controller->m_nextBridgeNumber = 1;
    return drawing::ExtractNetwork(*controller, *controller->m_pScenario, *app, firstPass);
  }

  SimWorld& Head() { return *controller->m_pScenario->head; }
  StpBridge* BridgeOf(const Ref<MemShape>& group) { return Head().FindBridgeByShape(group); }
  StpPort* PortOf(const Ref<MemShape>& group, int slot) {
    StpBridge* b = BridgeOf(group);
    return b ? b->portSlots[slot] : nullptr;
  }
  static bool IsCell(const host::HostRef& ref, const Ref<MemShape>& shape, const char* name) {
    return ref == host::HostRef(shape->FindCell(name).Get());
  }

  Ref<host::MemApplication> app;
  Ref<host::MemDocument> doc;
  Ref<host::MemPage> page;
  std::unique_ptr<TestPage> controller;
  std::ostringstream trace;
  std::optional<ScopedBpduTrace> tracing;
};

}  // namespace drawingtest
