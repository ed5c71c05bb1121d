// Drawings built the way a user draws them, from the fuzzer's bytes: bridges
// with any labels, hubs, free ends and segments glued anywhere, any setting
// texts and stored changes; then a whole run of the page.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "fuzz/fuzz_page_run.h"
#include "host/stencil.h"
#include "vocabulary/names.h"

namespace {

using host::MemShape;
using host::Ref;

std::string Text(FuzzedDataProvider& in) { return in.ConsumeRandomLengthString(24); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::ResetProcessState();
  FuzzedDataProvider in(data, size);
  Ref<host::MemApplication> app = host::MemApplication::Create();
  app->SeedUuids(1);
  Ref<host::MemDocument> doc = app->NewDocument("fuzz");
  Ref<host::MemPage> page = doc->AddPage("Page-1");
  host::stencil::AddPageObjects(*page);

  std::vector<Ref<MemShape>> ends;  // what a segment end may be glued to
  const int bridges = in.ConsumeIntegralInRange(0, 6);
  for (int b = 0; b < bridges; ++b) {
    Ref<MemShape> bridge = host::stencil::Bridge(1 + b, 1, in.ConsumeIntegralInRange(0, 0x1000));
    for (const auto& part : bridge->children()) {
      // Port labels and the number label: any data strings, now and then.
      if (in.ConsumeBool()) continue;
      const int n = in.ConsumeIntegralInRange(1, 3);
      part->SetData(n, Text(in));
    }
    const Ref<MemShape> body = host::stencil::BodyOf(bridge);
    if (in.ConsumeBool()) body->Set("LinePattern", in.PickValueInArray({"1", "2", "3", "x"}));
    if (in.ConsumeBool()) body->Set("LineColor", in.PickValueInArray({"0", "1"}));
    page->Drop(bridge);
    ends.push_back(bridge);
  }
  const int hubs = in.ConsumeIntegralInRange(0, 3);
  for (int h = 0; h < hubs; ++h) {
    Ref<MemShape> hub = in.ConsumeBool() ? host::stencil::Hub(2, 2 + h) : host::stencil::HubletRound(2, 2 + h);
    page->Drop(hub);
    ends.push_back(hub);
  }
  const int walkFroms = in.ConsumeIntegralInRange(0, 2);
  for (int w = 0; w < walkFroms; ++w) {
    Ref<MemShape> walkFrom = host::stencil::WalkFrom(3, 2 + w, Text(in));
    page->Drop(walkFrom);
    ends.push_back(walkFrom);
  }
  const int segments = in.ConsumeIntegralInRange(0, 14);
  for (int s = 0; s < segments; ++s) {
    Ref<MemShape> segment = host::stencil::Segment(0, 0, 1, 0);
    page->Drop(segment);
    for (bool begin : {true, false}) {
      if (ends.empty() || in.ConsumeBool()) continue;  // a free end
      const auto& target = ends[in.ConsumeIntegralInRange<std::size_t>(0, ends.size() - 1)];
      host::stencil::Glue(segment, begin, target, in.ConsumeIntegralInRange(0, 10));
    }
  }
  // Setting texts, the port probe and stored changes, all as typed.
  const int settings = in.ConsumeIntegralInRange(0, 4);
  for (int s = 0; s < settings; ++s) {
    const char* name = vocabulary::kPageSettings[in.ConsumeIntegralInRange<std::size_t>(
                                                     0, std::size(vocabulary::kPageSettings) - 1)]
                           .name;
    if (Ref<MemShape> shape = page->FindByName(name)) shape->SetText(Text(in));
  }
  if (!ends.empty() && in.ConsumeBool()) {
    Ref<MemShape> probe = host::stencil::PortProbe(0, 0, 1, 1);
    page->Drop(probe);
    host::stencil::Glue(probe, true, ends[in.ConsumeIntegralInRange<std::size_t>(0, ends.size() - 1)],
                        in.ConsumeIntegralInRange(1, 8));
  }
  if (Ref<MemShape> list = page->FindByName("ChangeList")) {
    const int rows = in.ConsumeIntegralInRange(0, 3);
    for (int r = 0; r < rows; ++r) {
      int row = 0;
      if (!host::Failed(list->AddRow(host::kSectionUser, host::kRowLast, 0, row)))
        list->Set("User.Row_" + std::to_string(row + 1), in.ConsumeRandomLengthString(96));
    }
  }
  fuzz::RunPage(*app, doc, page);
  return 0;
}
