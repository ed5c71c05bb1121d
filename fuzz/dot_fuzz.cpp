// A DOT graph for `rstpsim new --from`: refused with its line, or read
// into a sound network.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_imported.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return fuzz::FuzzImported(rstpsim::ImportFormat::kDot, "lab.dot", data, size);
}
