// The demo's drawing mode: the page's own run operations on a drawing file,
// from reading the page to showing its last step on the drawing.
#include "drawing_run.h"

#include <iostream>

#include "addon/page.h"
#include "addon/page_run.h"
#include "drawing/render.h"
#include "host/memory_host.h"
#include "sim/activity_log.h"
#include "sim/scenario.h"
#include "sim/world.h"

namespace {

// The message boxes the run showed, as the demo's errors.
void PrintMessages(const host::MemApplication& app, const std::filesystem::path& drawingPath) {
  for (const auto& m : app.messages()) std::cerr << "demo: " << drawingPath.string() << ": " << m.text << "\n";
}

}  // namespace

int RunDrawing(const std::filesystem::path& drawingPath, const std::filesystem::path* savePath,
               std::ostream& trace) {
  auto app = host::MemApplication::Create();
  host::Ref<host::MemDocument> doc;
  std::string error;
  if (host::Failed(app->OpenDrawing(drawingPath, doc, error))) {
    std::cerr << "demo: " << error << "\n";
    return 1;
  }
  // The controller below takes the front page, so an empty page list has to end the run here.
  if (doc->pages().empty()) {
    std::cerr << "demo: " << drawingPath.string() << ": the drawing has no page\n";
    return 1;
  }
  CZelPage controller(nullptr, doc->pages().front());
  // On failure the reason is in the application's message boxes, so they are printed before
  // returning 1.
  if (host::Failed(RebuildScenario(controller, *app))) {
    PrintMessages(*app, drawingPath);
    return 1;
  }
  SimScenario& scenario = *controller.m_pScenario;
  // Set before Calculate, so that what the run writes to the scenario's stream goes to the
  // caller's trace.
  scenario.out = &trace;
  Calculate(controller, *app, ToStability, 0, 0);
  BuildActivityList(controller);
  // Selects the step that ShowCurrentWorld draws and that currentWorld gives for the summary, so
  // it comes before both.
  scenario.GotoStep(kLastStep);
  ShowCurrentWorld(controller);
  // Messages shown by a run that got this far are reported but leave the exit status alone.
  PrintMessages(*app, drawingPath);

  const SimWorld& shown = *scenario.currentWorld;
  std::cout << drawingPath.filename().string() << ": " << scenario.StepCount() << " steps, stable at "
            << drawing::TimeText(shown.Time()) << " s\n\nActivity list\n";
  // WriteActivityList is given no stream here; the scenario's own is pointed at standard output
  // for this call, then back at the trace.
  scenario.out = &std::cout;
  WriteActivityList(scenario);
  scenario.out = &trace;

  // A null path skips saving; a failed save returns 1 although the results are already printed.
  if (savePath) {
    if (host::Failed(doc->Save(*savePath, error))) {
      std::cerr << "demo: " << error << "\n";
      return 1;
    }
    std::cout << "The drawing showing the last step is in " << savePath->string() << "\n";
  }
  return 0;
}
