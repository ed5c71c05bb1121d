#include "addon/change_list.h"

#include <algorithm>

void CLinePtrArray::InsertByTime(std::unique_ptr<CLine> change) {
  const int t = change->m_timeMs;
  auto at = std::find_if(m_lines.begin(), m_lines.end(),
                         [t](const std::unique_ptr<CLine>& l) { return l->m_timeMs > t; });
  m_lines.insert(at, std::move(change));
  m_dirty = true;
}

void CLinePtrArray::RemoveChange(int index) {
  m_lines.erase(m_lines.begin() + index);
  m_dirty = true;
}

void CLinePtrArray::ClearAll() {
  while (!m_lines.empty()) m_lines.pop_back();
  m_dirty = false;
}

int CLinePtrArray::CountUpTo(int t) const {
  return static_cast<int>(std::count_if(m_lines.begin(), m_lines.end(),
                                        [t](const std::unique_ptr<CLine>& l) { return l->m_timeMs <= t; }));
}

bool CLinePtrArray::HasChangeAt(int t) const {
  return std::any_of(m_lines.begin(), m_lines.end(),
                     [t](const std::unique_ptr<CLine>& l) { return l->m_timeMs == t; });
}
