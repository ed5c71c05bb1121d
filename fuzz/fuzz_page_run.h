// What the page fuzz targets share: a whole run of a page from a drawing,
// with a short backstop, and the save and reload of what the run left.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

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
    RestoreDrawing(*controller);
  }
  controller.reset();
  SaveAndReload(*doc);
}

}  // namespace fuzz
