#include "report/drawing_run.h"

#include "addon/page_report.h"
#include "drawing/extract.h"
#include "drawing/page_scan.h"
#include "drawing/render.h"
#include "sim/activity_log.h"
#include "sim/calculate.h"
#include "sim/scenario.h"
#include "sim/world.h"

namespace report {

DrawingRun::DrawingRun() = default;
DrawingRun::~DrawingRun() = default;

bool DrawingRun::Open(const std::filesystem::path& path, std::ostream& trace, std::string& error) {
  app_ = host::MemApplication::Create();
  if (host::Failed(app_->OpenDrawing(path, document_, error))) return false;
  if (document_->pages().empty()) {
    error = path.string() + ": the drawing has no page";
    return false;
  }
  page_ = document_->pages().front();
  controller_ = std::make_unique<CZelPage>(nullptr, page_);
  host::Status status = drawing::ScanPage(*controller_);
  if (!host::Failed(status)) {
    controller_->m_pScenario = new SimScenario(controller_->m_scenarioTitle.c_str(), &trace);
    controller_->m_nextLanNumber = controller_->m_nextBridgeNumber = 1;
    status = drawing::ExtractNetwork(*controller_, *app_, true);
  }
  if (host::Failed(status)) {
    error = path.string() + ": " + drawing::ErrorText(status);
    return false;
  }
  SimScenario& s = scenario();
  drawing::PrepareHeadWorld(*s.head);
  s.AppendStep();
  s.GotoStep(1);
  return true;
}

void DrawingRun::Calculate() {
  CalcInputs in;
  in.mode = ToStability;
  in.listTxBpdus = controller_->m_listTxBpdus;
  in.listRxBpdus = controller_->m_listRxBpdus;
  in.stabilitySecs = controller_->m_stabilitySecs;
  in.backstopSecs = controller_->m_backstopSecs;
  ::Calculate(scenario(), in);
  BuildActivityList(scenario(), in.listTxBpdus, in.listRxBpdus, nullptr);
}

std::int32_t DrawingRun::StepCount() const { return scenario().StepCount(); }

void DrawingRun::ShowStep(std::int32_t step) {
  SimScenario& s = scenario();
  s.GotoStep(step);
  s.drawingWorld = s.currentWorld;
  const SimWorld& shown = *s.currentWorld;
  if (controller_->m_stepShape) (void)controller_->m_stepShape->SetText(drawing::StepText(shown.step, s.StepCount()));
  if (controller_->m_timeShape) (void)controller_->m_timeShape->SetText(drawing::TimeText(shown.Time()));
  drawing::RenderWorld(*controller_);
  ShowActivityList(*controller_);
  ReportProbe(*controller_);
}

}  // namespace report
