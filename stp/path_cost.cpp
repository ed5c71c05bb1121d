/*
 * Keeps one process-wide path cost that callers read and replace.
 */
#include "stp/path_cost.h"

namespace {
std::int32_t defaultPathCost = kInitialDefaultPathCost;
}

std::int32_t DefaultPathCost() { return defaultPathCost; }
void SetDefaultPathCost(std::int32_t cost) { defaultPathCost = cost; }
