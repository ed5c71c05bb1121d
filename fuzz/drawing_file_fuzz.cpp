// The drawing-file reader on any text: a refusal leaves no document and
// names the file; an accepted file saves, loads and saves to the same text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_page_run.h"
#include "host/drawing_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  host::Ref<host::MemDocument> doc;
  std::string error;
  if (host::Failed(host::ParseDrawing(text, "input.json", doc, error))) {
    if (doc) fuzz::Fail("a refused file left a document", error);
    if (error.rfind("input.json:", 0) != 0) fuzz::Fail("a refusal does not name the file", error);
    return 0;
  }
  if (!doc) fuzz::Fail("an accepted file gave no document", text);
  fuzz::SaveAndReload(*doc);
  return 0;
}
