// Checks drawing files: prints what each holds, or why it cannot be read.
// Usage: drawing_check FILE...
#include <cstdio>
#include <string>

#include "host/drawing_file.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: drawing_check FILE...\n");
    return 2;
  }
  int failures = 0;
  for (int i = 1; i < argc; ++i) {
    host::Ref<host::MemDocument> doc;
    std::string error;
    if (host::Failed(host::ReadDrawing(argv[i], doc, error))) {
      std::fprintf(stderr, "%s\n", error.c_str());
      ++failures;
      continue;
    }
    for (const auto& page : doc->pages()) {
      std::printf("%s: page '%s': %zu shapes (%zu with sub-shapes), %zu connections\n", argv[i],
                  page->name().c_str(), page->shapes().size(), page->AllShapes().size(),
                  page->connects().size());
    }
  }
  return failures == 0 ? 0 : 1;
}
