// A drawing page in the in-memory host with its data and scenario, and the
// few builders the scan and rendering tests share.
#pragma once

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "tests/drawing/test_page.h"
#include "host/memory_host.h"
#include "host/stencil.h"
#include "stp/path_cost.h"

namespace drawing::scantest {

using host::MemShape;
using host::Ref;

class PageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app = host::MemApplication::Create();
    doc = app->NewDocument("test");
    page = doc->AddPage("Page-1");
    controller = std::make_unique<drawingtest::TestPage>(Ref<host::Page>(page));
  }
  // The default path cost is add-on wide: no test leaves its own behind.
  void TearDown() override { SetDefaultPathCost(kInitialDefaultPathCost); }

  Ref<MemShape> Drop(Ref<MemShape> shape) {
    EXPECT_EQ(page->Drop(shape), host::kOk);
    return shape;
  }
  // The objects a page must hold, and one bridge; no setting shapes.
  void DropRequired() {
    Drop(host::stencil::VersionNumber(5, 8));
    Drop(host::stencil::Time(1, 8));
    Drop(host::stencil::StepNumb(2, 8));
    Drop(host::stencil::ChangeList(4, 1));
    Drop(host::stencil::ActivityList(9, 3));
    Drop(host::stencil::Bridge(3, 4));
  }
  // A setting shape with its text replaced.
  Ref<MemShape> DropSetting(const std::string& name, const std::string& text) {
    Ref<MemShape> s = Drop(host::stencil::Setting(name, 9, 5));
    (void)s->SetText(text);
    return s;
  }

  static std::string Formula(const Ref<MemShape>& shape, const std::string& cell) { return shape->Formula(cell); }

  Ref<host::MemApplication> app;
  Ref<host::MemDocument> doc;
  Ref<host::MemPage> page;
  std::unique_ptr<drawingtest::TestPage> controller;
};

}  // namespace drawing::scantest
