// The activity log: one line per step with every listed port's role and
// state, the BPDUs of the step and the drawing changes at its time.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

class SimScenario;
class SimWorld;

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
  void Clear() {
    lines_.clear();
    marked_.clear();
  }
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
  // Marks every line of a step, and clears every mark again. Lines go in
  // step order, so a step's lines are found by halving and only the marked
  // ones are visited again: showing a step costs its lines, not the list.
  void MarkStep(std::int32_t step);
  void UnmarkAll();
  // The highest index of a marked line, or -1.
  long LastMarked() const;
  // The step to show for a time: the step at exactly t, else the nearer of
  // the steps around it (the later on a tie); 999999 beyond the end.
  std::int32_t StepNearTime(std::int32_t t) const;

 private:
  std::vector<CDisplayLine> lines_;
  std::vector<std::size_t> marked_;  // the lines MarkStep marked, in order
};

inline constexpr std::int32_t kLastStep = 999999;

// Writes one line per recorded change at a time, each ended by a line feed.
using ChangeWriter = std::function<void(std::int32_t time, std::ostream& os)>;

// Sees each step of a walk while it is a whole world.
using StepVisitor = std::function<void(const SimWorld& world)>;

// Rebuilds the scenario's lines from its worlds, in one walk of the steps
// that `alsoEach` may ride along on, so that whatever else needs every
// step need not walk them again.
void BuildActivityList(SimScenario& scenario, bool listTxBpdus, bool listRxBpdus, const ChangeWriter& changes,
                       const StepVisitor& alsoEach = {});
class StpPort;
// A port's two characters in a state line, for front ends that must say
// what the listing says: its role (R D A B, '.' disabled, 'u' unknown) and
// its state (f forwarding, l learning, '-' discarding, '.' disabled); both
// ',' while its bridge is not powered.
char ActivityRoleChar(const StpPort* p);
char ActivityStateChar(const StpPort* p);

// The three column-header lines for a world's shown bridges and ports.
void WriteColumnHeader(std::ostream& os, const SimWorld& world);
void WriteStateLine(std::ostream& os, const SimWorld& world);
// One line's display form, without line end.
void FormatLine(std::ostream& os, const CDisplayLine& line);
// The whole log, as in the results file.
void WriteActivityList(const SimScenario& scenario, std::ostream& os);
// The text of the page's activity window: the header and the h - 3 lines
// that end at the current step, each cut to `width` characters.
std::string ActivityWindowText(SimScenario& scenario, int height, int width);
