// A drawing's page calculated with the page's own run operations (recorded
// changes replayed at their times) on a controller of its own, with no
// add-on and no results file, kept so that any of its steps can be shown on
// the drawing and pictured. For tests that look at a run from below the
// add-on's entry; front ends go through the entry.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "addon/page.h"
#include "addon/page_run.h"
#include "host/memory_host.h"
#include "report/run_report.h"
#include "sim/calculate.h"
#include "sim/scenario.h"
#include "stp/bpdu_listener.h"

namespace fixture {

class DrawingRun {
 public:
  DrawingRun() = default;
  DrawingRun(const DrawingRun&) = delete;
  DrawingRun& operator=(const DrawingRun&) = delete;

  // Reads the file and rebuilds the scenario of its page named `pageName`
  // (the first page when empty); the BPDU trace of the calculation goes to
  // `trace`. False with `error` naming the file and what is wrong.
  bool Open(const std::filesystem::path& path, std::ostream& trace, std::string& error,
            const std::string& pageName = {}) {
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
    error = path.string() + ": " + error;
    return false;
  }
  // The same for a page of a document already open in `app`.
  bool Start(const host::Ref<host::MemApplication>& app, const host::Ref<host::MemDocument>& document,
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
    trace_ = &trace;
    return true;
  }
  // Calculates to stability and builds the activity list. Every sent BPDU
  // is counted and also handed to `listener` when one is given (and to any
  // listener installed around the call).
  report::RunFigures Calculate(BpduListener* listener = nullptr) {
    CountingListener counting;
    report::RunFigures figures;
    {
      ScopedBpduTrace traced(scenario(), *trace_);
      ScopedBpduListener counted(counting);
      std::optional<ScopedBpduListener> given;
      if (listener) given.emplace(*listener);
      figures.result = ::Calculate(*controller_, *app_, ToStability, 0, 0);
    }
    BuildActivityList(*controller_);
    figures.bpdusSent = counting.count;
    return figures;
  }
  // Shows step n (clamped to 1 to StepCount) on the drawing as the page does.
  void ShowStep(std::int32_t step) {
    scenario().GotoStep(step);
    ShowCurrentWorld(*controller_);
  }
  // The report of the calculated run.
  std::string Report(const report::RunFigures& figures, const std::string& title) {
    return report::BuildReport({PageView(*controller_), *page_, [this](std::int32_t step) { ShowStep(step); }, figures},
                               title);
  }

  std::int32_t StepCount() const { return scenario().StepCount(); }
  SimScenario& scenario() const { return *controller_->scenario(); }
  CZelPage& controller() const { return *controller_; }
  host::MemPage& page() const { return *page_; }
  host::MemDocument& document() const { return *document_; }
  host::MemApplication& app() const { return *app_; }

 private:
  class CountingListener : public BpduListener {
   public:
    void OnBpduSent(const StpPort&, const Bpdu&, std::int32_t, std::int32_t) override { ++count; }
    std::int64_t count = 0;
  };

  host::Ref<host::MemApplication> app_;
  host::Ref<host::MemDocument> document_;
  host::Ref<host::MemPage> page_;
  std::unique_ptr<CZelPage> controller_;
  std::ostream* trace_ = nullptr;
};

}  // namespace fixture
