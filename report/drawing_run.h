// A drawing's first page calculated as a recalculation does, kept so that
// any of its steps can be shown on the drawing and pictured.
#pragma once

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <memory>
#include <string>

#include "addon/page.h"
#include "host/memory_host.h"

class SimScenario;

namespace report {

class DrawingRun {
 public:
  DrawingRun();
  ~DrawingRun();
  DrawingRun(const DrawingRun&) = delete;
  DrawingRun& operator=(const DrawingRun&) = delete;

  // Reads the file and scans and extracts its first page; the BPDU trace of
  // the calculation goes to `trace`. False with `error` naming the file.
  bool Open(const std::filesystem::path& path, std::ostream& trace, std::string& error);
  // Calculates to stability and builds the activity list.
  void Calculate();
  // Shows step n (1 to StepCount) on the drawing as the page does: the Step
  // and Time texts, the rendered world, the activity window and the probe.
  void ShowStep(std::int32_t step);

  std::int32_t StepCount() const;
  SimScenario& scenario() const { return *controller_->m_pScenario; }
  CZelPage& controller() const { return *controller_; }
  host::MemPage& page() const { return *page_; }
  host::MemDocument& document() const { return *document_; }

 private:
  host::Ref<host::MemApplication> app_;
  host::Ref<host::MemDocument> document_;
  host::Ref<host::MemPage> page_;
  std::unique_ptr<CZelPage> controller_;
};

}  // namespace report
