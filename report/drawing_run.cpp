/*
 * Turns a drawing file into a calculated run whose steps can be shown. Open picks the page and
 * hands it to Start, which keeps the references, creates the controller and rebuilds the scenario.
 * Calculate and ShowStep work through that controller, so a successful Start has to come first.
 */
#include "report/drawing_run.h"

#include <optional>

#include "addon/page_run.h"
#include "sim/scenario.h"
#include "stp/bpdu_listener.h"

namespace report {

namespace {

class CountingListener : public BpduListener {
 public:
  void OnBpduSent(const StpPort&, const Bpdu&, std::int32_t, std::int32_t) override { ++count; }
  std::int64_t count = 0;
};

}  // namespace

DrawingRun::DrawingRun() = default;
DrawingRun::~DrawingRun() = default;

bool DrawingRun::Open(const std::filesystem::path& path, std::ostream& trace, std::string& error,
                      const std::string& pageName) {
  host::Ref<host::MemApplication> app = host::MemApplication::Create();
  host::Ref<host::MemDocument> document;
  if (host::Failed(app->OpenDrawing(path, document, error))) return false;
  host::Ref<host::MemPage> page;
  for (const auto& p : document->pages())
    if (pageName.empty() || p->name() == pageName) {
      page = p;
      break;
    }
  if (!page) {
    error = path.string() + (pageName.empty() ? ": the drawing has no page" : ": no page '" + pageName + "'");
    return false;
  }
  if (Start(app, document, page, trace, error)) return true;
  // Start names only the page and the application's messages, so the file goes in front here, as
  // in "path: page 'A': message".
  error = path.string() + ": " + error;
  return false;
}

bool DrawingRun::Start(const host::Ref<host::MemApplication>& app, const host::Ref<host::MemDocument>& document,
                       const host::Ref<host::MemPage>& page, std::ostream& trace, std::string& error) {
  app_ = app;
  document_ = document;
  page_ = page;
  controller_ = std::make_unique<CZelPage>(nullptr, page_);
  if (host::Failed(RebuildScenario(*controller_, *app_))) {
    error = "page '" + page_->name() + "'";
    for (const auto& m : app_->messages()) error += ": " + m.text;
    return false;
  }
  scenario().out = &trace;
  return true;
}

RunFigures DrawingRun::Calculate(BpduListener* listener) {
  CountingListener counting;
  RunFigures figures;
  {
    ScopedBpduListener counted(counting);
    // The optional keeps the caller's listener installed until the block ends, past the
    // calculation. It is destroyed before `counted`, so the two come off in the reverse order of
    // their installation.
    std::optional<ScopedBpduListener> given;
    if (listener) given.emplace(*listener);
    figures.result = ::Calculate(*controller_, *app_, ToStability, 0, 0);
  }
  // Runs once both listeners are gone, so the count covers the calculation alone.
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
