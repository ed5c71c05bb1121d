// The add-on's one random generator: a linear congruential generator with
// the multiplier and increment of the classic C library rand(), so that a
// page's RandomSeed gives the same automatic power-on times on every run.
#pragma once

#include <cstdint>

namespace drawing {

// Seeding sets the state to the seed. The state is 1 until a page scan
// that finds a RandomSeed setting seeds it.
void SeedRandom(std::uint32_t seed);
// state <- state * 214013 + 2531011 (mod 2^32); yields 0 to 32767.
int DrawRandom();

}  // namespace drawing
