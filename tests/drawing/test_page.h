// A drawn page's data with the scenario the drawing tests extract into and
// render from, as the page controller holds both.
#pragma once

#include <memory>

#include "drawing/page_data.h"
#include "sim/scenario.h"

namespace drawingtest {

struct TestPage : drawing::PageData {
  using drawing::PageData::PageData;
  std::unique_ptr<SimScenario> m_pScenario;
};

}  // namespace drawingtest
