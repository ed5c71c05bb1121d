// Writes the example drawings into a folder (examples/ by default).
#include <cstdio>
#include <filesystem>
#include <string>

#include "host/drawing_file.h"
#include "host/example_drawings.h"

int main(int argc, char** argv) {
  const std::filesystem::path dir = argc > 1 ? argv[1] : "examples";
  // A drawing that cannot be written is reported on stderr and the loop goes on to the rest; one
  // failure is enough for exit status 1. The paths written go to stdout, one a line.
  int failures = 0;
  for (const auto& example : host::examples::All()) {
    std::string error;
    const std::filesystem::path path = dir / example.file;
    if (host::Failed(host::WriteDrawing(*example.build(), path, error))) {
      std::fprintf(stderr, "make_examples: %s\n", error.c_str());
      ++failures;
    } else {
      std::printf("%s\n", path.string().c_str());
    }
  }
  return failures == 0 ? 0 : 1;
}
