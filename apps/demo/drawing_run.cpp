// The demo's drawing mode: the whole road of a recalculation on a drawing
// file, from reading the page to showing its last step on the drawing.
#include "drawing_run.h"

#include <iostream>
#include <memory>

#include "addon/page.h"
#include "addon/page_report.h"
#include "drawing/extract.h"
#include "drawing/page_scan.h"
#include "drawing/render.h"
#include "host/memory_host.h"
#include "sim/activity_log.h"
#include "sim/calculate.h"
#include "sim/scenario.h"
#include "sim/world.h"

int RunDrawing(const std::filesystem::path& drawingPath, const std::filesystem::path* savePath,
               std::ostream& trace) {
  auto app = host::MemApplication::Create();
  host::Ref<host::MemDocument> doc;
  std::string error;
  if (host::Failed(app->OpenDrawing(drawingPath, doc, error))) {
    std::cerr << "demo: " << error << "\n";
    return 1;
  }
  if (doc->pages().empty()) {
    std::cerr << "demo: " << drawingPath.string() << ": the drawing has no page\n";
    return 1;
  }
  host::Ref<host::MemPage> page = doc->pages().front();

  CZelPage controller(nullptr, page);
  host::Status status = drawing::ScanPage(controller);
  if (!host::Failed(status)) {
    controller.m_pScenario = new SimScenario(controller.m_scenarioTitle.c_str(), &trace);
    controller.m_nextLanNumber = controller.m_nextBridgeNumber = 1;
    status = drawing::ExtractNetwork(controller, *app, true);
  }
  if (host::Failed(status)) {
    std::cerr << "demo: " << drawingPath.string() << ": " << drawing::ErrorText(status) << "\n";
    return 1;
  }

  SimScenario& scenario = *controller.m_pScenario;
  drawing::PrepareHeadWorld(*scenario.head);
  scenario.AppendStep();
  scenario.GotoStep(1);
  CalcInputs in;
  in.mode = ToStability;
  in.listTxBpdus = controller.m_listTxBpdus;
  in.listRxBpdus = controller.m_listRxBpdus;
  in.stabilitySecs = controller.m_stabilitySecs;
  in.backstopSecs = controller.m_backstopSecs;
  Calculate(scenario, in);
  BuildActivityList(scenario, in.listTxBpdus, in.listRxBpdus, nullptr);

  // Show the last step on the drawing, as the page does after a recalculation.
  scenario.GotoStep(kLastStep);
  scenario.drawingWorld = scenario.currentWorld;
  const SimWorld& shown = *scenario.currentWorld;
  if (controller.m_stepShape) controller.m_stepShape->SetText(drawing::StepText(shown.step, scenario.StepCount()));
  if (controller.m_timeShape) controller.m_timeShape->SetText(drawing::TimeText(shown.Time()));
  drawing::RenderWorld(controller);
  ShowActivityList(controller);
  ReportProbe(controller);

  std::cout << drawingPath.filename().string() << ": " << scenario.StepCount() << " steps, stable at "
            << drawing::TimeText(shown.Time()) << " s\n\nActivity list\n";
  std::ostream* traceOut = scenario.out;
  scenario.out = &std::cout;
  WriteActivityList(scenario);
  scenario.out = traceOut;

  if (savePath) {
    if (host::Failed(doc->Save(*savePath, error))) {
      std::cerr << "demo: " << error << "\n";
      return 1;
    }
    std::cout << "The drawing showing the last step is in " << savePath->string() << "\n";
  }
  return 0;
}
