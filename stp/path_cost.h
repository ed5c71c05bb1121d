// The port path cost that new ports take: one value for the whole add-on,
// which a page's settings may replace.
#pragma once

#include <cstdint>

inline constexpr std::int32_t kInitialDefaultPathCost = 10;

std::int32_t DefaultPathCost();
void SetDefaultPathCost(std::int32_t cost);
