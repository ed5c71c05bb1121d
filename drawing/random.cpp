#include "drawing/random.h"

namespace drawing {
namespace {
std::uint32_t state = 1;
}

void SeedRandom(std::uint32_t seed) { state = seed; }

int DrawRandom() {
  state = state * 214013u + 2531011u;  // unsigned arithmetic wraps modulo 2^32
  return static_cast<int>((state >> 16) & 0x7FFFu);
}

}  // namespace drawing
