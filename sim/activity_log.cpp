#include "sim/activity_log.h"

#include <algorithm>

void CDisplayLineArray::CutLinesAfterTime(std::int32_t t) {
  auto first = std::find_if(lines_.begin(), lines_.end(), [t](const CDisplayLine& l) { return l.time > t; });
  lines_.erase(first, lines_.end());
}
