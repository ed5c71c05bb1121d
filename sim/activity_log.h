// The activity log: one line per step with every listed port's role and
// state, the BPDUs of the step and the drawing changes at its time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct CDisplayLine {
  enum Kind : std::int32_t { StateLine = 1, BpduLine = 2, ChangeLine = 3 };

  std::int32_t kind = StateLine;
  bool marked = false;
  bool opensStep = false;
  std::int32_t step = 0;
  std::int32_t time = 0;
  std::string text;
};

class CDisplayLineArray {
 public:
  static constexpr std::size_t kBlock = 500;

  CDisplayLineArray() { lines_.reserve(kBlock); }
  void Add(CDisplayLine line) {
    if (lines_.size() == lines_.capacity()) lines_.reserve(lines_.size() + kBlock);
    lines_.push_back(std::move(line));
  }
  void Clear() { lines_.clear(); }
  std::size_t size() const { return lines_.size(); }
  bool empty() const { return lines_.empty(); }
  CDisplayLine& operator[](std::size_t i) { return lines_[i]; }
  const CDisplayLine& operator[](std::size_t i) const { return lines_[i]; }
  auto begin() { return lines_.begin(); }
  auto end() { return lines_.end(); }
  auto begin() const { return lines_.begin(); }
  auto end() const { return lines_.end(); }

  // Removes the first line later than t and every line after it.
  void CutLinesAfterTime(std::int32_t t);

 private:
  std::vector<CDisplayLine> lines_;
};
