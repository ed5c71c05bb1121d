// The port path cost that new ports take: one value for the whole add-on,
// which a page's settings may replace.
#pragma once

#include <cstdint>

inline constexpr std::int32_t kInitialDefaultPathCost = 10;
// The path costs 802.1w allows a port.
inline constexpr std::int32_t kPathCostMin = 1;
inline constexpr std::int32_t kPathCostMax = 200000000;

std::int32_t DefaultPathCost();
void SetDefaultPathCost(std::int32_t cost);
