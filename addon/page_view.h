// What a front end may read of a page the add-on has taken: its mode, the
// step it shows, its settings, markers and change list, and how its last
// calculation ended. Read-only, and good until the next command or host
// event reaches the add-on.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>

#include "addon/change_list.h"
#include "drawing/page_data.h"
#include "sim/calculate.h"
#include "stp/analysis.h"

class CZelPage;
class SimScenario;
class SimWorld;

enum PageState : int { S0_NoScenario = 0, S1_Playable = 1, S2_Recording = 2, kPageStateCount };

class PageView {
 public:
  explicit PageView(const CZelPage& page) : m_pagePtr(&page) {}

  const host::Page* page() const;
  int state() const;  // a PageState
  // Null while the page has no scenario.
  const SimScenario* scenario() const;
  // The step shown; null while the page has no scenario.
  const SimWorld* shown() const;
  const drawing::PageSettings& settings() const;
  const drawing::PageMarkers& markers() const;
  const CLinePtrArray& changes() const;
  CalcOutcome lastOutcome() const;
  // The results file of the page's recalculations, as its settings name it.
  std::filesystem::path resultsFile() const;
  // The findings and metrics of the calculated run, which stopped on
  // stability when `settled`, else at the backstop. Needs a scenario.
  analysis::Analysis Analyse(bool settled) const;

 private:
  const CZelPage* m_pagePtr;
};

// How a front end watches the calculations of a page: told how each
// advances (returning false cancels it), and the most its steps may hold.
struct CalcWatch {
  std::function<bool(const CalcProgress&)> progress;
  std::int64_t stepMemoryLimitBytes = kDefaultStepMemoryLimitBytes;
};
