// What the page fuzz targets share: a whole run of a page from a drawing,
// with a short backstop, and the save and reload of what the run left.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "addon/page.h"
#include "addon/page_run.h"
#include "drawing/random.h"
#include "host/drawing_file.h"
#include "host/memory_host.h"
#include "stp/path_cost.h"

namespace fuzz {

[[noreturn]] inline void Fail(const char* what, const std::string& detail) {
  std::fprintf(stderr, "%s\n%s\n", what, detail.c_str());
  std::abort();
}

// The add-on's process-wide values, as a freshly loaded library has them, so
// that every input runs alike.
inline void ResetProcessState() {
  SetDefaultPathCost(kInitialDefaultPathCost);
  drawing::SeedRandom(1);
}

// Sets the page's shortest stability time and backstop, so that a run to
// stability is quick, and a results folder that cannot be made, so that a
// calculation writes nothing.
inline void QuickAndWritingNothing(host::MemPage& page) {
  const std::pair<const char*, const char*> settings[] = {
      {"StabilitySecs", "Stability is, no change for (secs)   =   3"},
      {"BackstopSecs", "Backstop, always stop at (secs)   =   50"},
      {"ResultsPath", "Path to Results file   =   /proc/rstpsim-fuzz"}};
  for (const auto& [name, text] : settings) {
    const host::Ref<host::MemShape> setting = page.FindByName(name);
    if (!setting || host::Failed(setting->SetText(text))) Fail("a setting cannot be made", name);
  }
}

// A page's progress hook that stops its calculations past a budget of
// simulated time, as a user's cancel stops them, and otherwise asks the hook
// the front end set.
struct BudgetedProgress {
  std::function<bool(const CalcProgress&)> inner;
  std::int32_t budgetMs;
  bool operator()(const CalcProgress& p) const { return p.timeMs <= budgetMs && (!inner || inner(p)); }
};

// Call before each act: a controller made since the last act has to get the
// budget too.
inline void HoldToBudget(CZelPage* page, std::int32_t budget_ms) {
  if (!page || page->watch().progress.target<BudgetedProgress>()) return;
  CalcWatch budgeted = page->watch();
  budgeted.progress = BudgetedProgress{budgeted.progress, budget_ms};
  page->Watch(std::move(budgeted));
}

// Saves the document as text, reads it back and saves again: the reload
// must be accepted and give the same text.
inline void SaveAndReload(const host::MemDocument& doc) {
  const std::string saved = host::FormatDrawing(doc);
  host::Ref<host::MemDocument> again;
  std::string error;
  if (host::Failed(host::ParseDrawing(saved, "saved.json", again, error))) Fail("a saved drawing is refused", error);
  if (host::FormatDrawing(*again) != saved) Fail("a reloaded drawing saves differently", saved);
}

// Rebuild, calculate to stability with a short backstop, show the last step
// with its activity list, then save and reload.
inline void RunPage(host::MemApplication& app, const host::Ref<host::MemDocument>& doc,
                    const host::Ref<host::MemPage>& page) {
  app.OpenWindow(page);
  auto controller = std::make_unique<CZelPage>(nullptr, page);
  if (!host::Failed(RebuildScenario(*controller, app))) {
    controller->m_stabilitySecs = 1;
    controller->m_backstopSecs = 3;
    Calculate(*controller, app, ToStability, 0, 0);
    BuildActivityList(*controller);
    ShowCurrentWorld(*controller);
    controller->RestoreDrawing();
  }
  controller.reset();
  SaveAndReload(*doc);
}

}  // namespace fuzz
