#include "report/drawing_run.h"

#include "addon/page_run.h"
#include "sim/scenario.h"
#include "stp/bpdu_listener.h"

namespace report {

namespace {

class CountingListener : public BpduListener {
 public:
  explicit CountingListener(BpduListener* next) : next_(next) {}
  void OnBpduSent(const StpPort& port, const Bpdu& b, std::int32_t timeMs, std::int32_t lanNumber) override {
    ++count;
    if (next_) next_->OnBpduSent(port, b, timeMs, lanNumber);
  }
  std::int64_t count = 0;

 private:
  BpduListener* next_;
};

}  // namespace

DrawingRun::DrawingRun() = default;
DrawingRun::~DrawingRun() = default;

bool DrawingRun::Open(const std::filesystem::path& path, std::ostream& trace, std::string& error,
                      const std::string& pageName) {
  app_ = host::MemApplication::Create();
  if (host::Failed(app_->OpenDrawing(path, document_, error))) return false;
  for (const auto& p : document_->pages())
    if (pageName.empty() || p->name() == pageName) {
      page_ = p;
      break;
    }
  if (!page_) {
    error = path.string() + (pageName.empty() ? ": the drawing has no page" : ": no page '" + pageName + "'");
    return false;
  }
  controller_ = std::make_unique<CZelPage>(nullptr, page_);
  if (host::Failed(RebuildScenario(*controller_, *app_))) {
    error = path.string() + ": page '" + page_->name() + "'";
    for (const auto& m : app_->messages()) error += ": " + m.text;
    return false;
  }
  scenario().out = &trace;
  return true;
}

RunFigures DrawingRun::Calculate(BpduListener* listener) {
  CountingListener counting(listener);
  RunFigures figures;
  {
    ScopedBpduListener listening(counting);
    figures.result = ::Calculate(*controller_, *app_, ToStability, 0, 0);
  }
  BuildActivityList(*controller_);
  figures.bpdusSent = counting.count;
  return figures;
}

std::int32_t DrawingRun::StepCount() const { return scenario().StepCount(); }

void DrawingRun::ShowStep(std::int32_t step) {
  scenario().GotoStep(step);
  ShowCurrentWorld(*controller_);
}

}  // namespace report
