// A drawing's page calculated with the page's own run operations (recorded
// changes replayed at their times), kept so that any of its steps can be
// shown on the drawing and pictured.
#pragma once

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <memory>
#include <string>

#include "addon/page.h"
#include "host/memory_host.h"
#include "sim/calculate.h"

class BpduListener;
class SimScenario;

namespace report {

// What a calculation came to.
struct RunFigures {
  CalcResult result;
  std::int64_t bpdusSent = 0;
};

class DrawingRun {
 public:
  DrawingRun();
  ~DrawingRun();
  DrawingRun(const DrawingRun&) = delete;
  DrawingRun& operator=(const DrawingRun&) = delete;

  // Reads the file and rebuilds the scenario of its page named `pageName`
  // (the first page when empty); the BPDU trace of the calculation goes to
  // `trace`. False with `error` naming the file and what is wrong.
  bool Open(const std::filesystem::path& path, std::ostream& trace, std::string& error,
            const std::string& pageName = {});
  // The same for a page of a document already open in `app`.
  bool Start(const host::Ref<host::MemApplication>& app, const host::Ref<host::MemDocument>& document,
             const host::Ref<host::MemPage>& page, std::ostream& trace, std::string& error);
  // Calculates to stability and builds the activity list. Every sent BPDU
  // is counted and also handed to `listener` when one is given (and to any
  // listener installed around the call).
  RunFigures Calculate(BpduListener* listener = nullptr);
  // Shows step n (clamped to 1 to StepCount) on the drawing as the page does.
  void ShowStep(std::int32_t step);

  std::int32_t StepCount() const;
  SimScenario& scenario() const { return *controller_->m_pScenario; }
  CZelPage& controller() const { return *controller_; }
  host::MemPage& page() const { return *page_; }
  host::MemDocument& document() const { return *document_; }
  host::MemApplication& app() const { return *app_; }

 private:
  host::Ref<host::MemApplication> app_;
  host::Ref<host::MemDocument> document_;
  host::Ref<host::MemPage> page_;
  std::unique_ptr<CZelPage> controller_;
};

}  // namespace report
