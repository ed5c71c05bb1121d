// What a front end may read of a page the add-on has taken: its mode, the
// step it shows, its settings, markers and change list, and how its last
// calculation ended. Read-only and read live, so it always shows the page
// as it is now; a page's controller lives until the library is unloaded,
// and so does its view. The scenario and worlds it hands out last only
// until the next command or host event reaches the add-on.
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
  // The results file of the page's recalculations, as its settings name it
  // under the front end's rule; empty when none may be written.
  std::filesystem::path resultsFile() const;
  // The findings and metrics of the calculated run, which stopped on
  // stability when `settled`, else at the backstop. Needs a scenario.
  analysis::Analysis Analyse(bool settled) const;

 private:
  const CZelPage* m_pagePtr;
};

// Where a front end lets the page's results file go. A drawing names its
// results file (ResultsPath, ScenarioTitle) and may come from anyone, so a
// front end confines it to the drawing's folder unless the user allows more.
// Unconfined, the page's settings are taken as they stand.
struct ResultsRule {
  bool confined = false;
  std::filesystem::path drawingFolder;  // empty: the current folder
  bool allowOutside = false;            // an absolute or climbing ResultsPath is followed
  std::filesystem::path folder;         // a folder the user named: wins over the page's
};

// Where the results file of a page goes under a front end's rule: `path`
// empty when none may be written, with `refusal` saying why; `notice` says
// why it lies elsewhere than the page's ResultsPath names.
struct ResultsPlace {
  std::filesystem::path path;
  std::string refusal;
  std::string notice;
};

// How a front end watches the calculations of a page: told how each
// advances (returning false cancels it), the most its steps may hold,
// where its results file may go, and whether it reads the run's analysis,
// which the walk of the steps after each calculation then gathers. The
// same walk shows `eachStep` every step, from step 1 on, while it is a
// whole world, for what else a front end reads of every step.
struct CalcWatch {
  std::function<bool(const CalcProgress&)> progress;
  std::int64_t stepMemoryLimitBytes = kDefaultStepMemoryLimitBytes;
  ResultsRule results;
  bool analyse = true;
  std::function<void(const SimWorld&)> eachStep;
};
