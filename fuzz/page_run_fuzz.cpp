// A whole run of a drawing file's first page: scan, extract, calculate with
// a short backstop, render, the activity list, save and reload.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_page_run.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::ResetProcessState();
  host::Ref<host::MemDocument> doc;
  std::string error;
  if (host::Failed(host::ParseDrawing(std::string(reinterpret_cast<const char*>(data), size), "input.json", doc,
                                      error)))
    return 0;
  host::Ref<host::MemApplication> app = host::MemApplication::Create();
  app->SeedUuids(1);
  if (host::Failed(app->AddDocument(doc))) fuzz::Fail("an accepted document cannot be opened", error);
  fuzz::RunPage(*app, doc, doc->pages().front());
  return 0;
}
