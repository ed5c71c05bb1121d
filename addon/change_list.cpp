/*
 * Converts recorded connection and power changes to stored text and back, lays them out for
 * display, and keeps them in a list sorted by time. A stored row is one quoted string of
 * blank-separated tokens; ParseStoredChange picks the parser by its type digit, and each parser
 * reads the fields in the order FormatStored writes them, so the two must change together. Parsing
 * restores IDs, cell names, formulas and states but binds no shapes, while display names are read
 * from the bound shapes or the label.
 */
#include "addon/change_list.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>

#include "stp/bridge.h"
#include "vocabulary/names.h"

namespace {

using vocabulary::kIBridgePrefix;

// An empty shape or a failed read gives an empty name, so display goes on without one.
std::string NameOf(const host::Ref<host::Shape>& shape) {
  std::string name;
  if (shape && host::Failed(shape->GetName(name))) name.clear();
  return name;
}

// Spaces cannot appear inside a token of the stored text.
std::string HideSpaces(std::string formula) {
  // ShowSpaces undoes this on reading: "3 in." is stored as "3#in." and so stays one token.
  std::replace(formula.begin(), formula.end(), ' ', '#');
  return formula;
}

std::string ShowSpaces(std::string_view token) {
  std::string formula(token);
  std::replace(formula.begin(), formula.end(), '#', ' ');
  return formula;
}

// The blanks of the stored text; a double quote reads as one.
bool IsSeparator(char c) {
  return c == ' ' || c == '"' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The whitespace-separated tokens of a stored row, as many as it has up to
// N; `count` says how many were found.
template <std::size_t N>
struct Tokens {
  // These are views into the text given to the constructor, which must outlive them; the parsers
  // copy what they keep.
  std::array<std::string_view, N> items;
  std::size_t count = 0;

  explicit Tokens(std::string_view text) {
    std::size_t p = 0;
    // Stops once N tokens are found, so further text in the row is ignored rather than refused.
    while (count < N) {
      while (p < text.size() && IsSeparator(text[p])) ++p;
      // Reached after trailing blanks or the closing quote, which therefore make no empty token.
      if (p == text.size()) break;
      const std::size_t start = p;
      while (p < text.size() && !IsSeparator(text[p])) ++p;
      items[count++] = text.substr(start, p - start);
    }
  }
};

// A whole token as a decimal int; anything else is no number.
bool ReadInt(std::string_view token, int& value) {
  const char* end = token.data() + token.size();
  auto [ptr, ec] = std::from_chars(token.data(), end, value);
  // from_chars stops at the first character that doesn't fit, so "12x" converts but leaves ptr
  // short of the end and is refused. A value too large for int fails through ec.
  return ec == std::errc() && ptr == end && !token.empty();
}

bool Fits(std::string_view token, std::size_t capacity) { return token.size() <= capacity; }

// Reads a position's kind and two tokens.
bool ReadPosition(std::string_view kind, std::string_view first, std::string_view second,
                  SegEndPosition& position) {
  // The range test relies on kNeverCaptured being the lowest kind and kFree the highest.
  if (!ReadInt(kind, position.m_kind) || position.m_kind < SegEndPosition::kNeverCaptured ||
      position.m_kind > SegEndPosition::kFree)
    return false;
  if (!Fits(first, kStoredIdCapacity) || !Fits(second, kStoredSecondTokenCapacity)) return false;
  // The kind decides what the two tokens mean: a shape ID and a cell name when glued, otherwise
  // the x and y formulas with their blanks restored.
  if (position.m_kind == SegEndPosition::kGlued) {
    position.m_shapeId = first;
    position.m_cellName = second;
  } else {
    position.m_xFormula = ShowSpaces(first);
    position.m_yFormula = ShowSpaces(second);
  }
  return true;
}

std::unique_ptr<CLine> ParseSegment(std::string_view text) {
  // Names the token positions in the order CSegTermMov::FormatStored writes them. kCount must stay
  // last, since it is also the number of tokens a row needs: eleven here.
  enum { kType, kVersion, kTime, kSegId, kXCell, kFromKind, kFrom1, kFrom2, kToKind, kTo1, kTo2, kCount };
  const Tokens<kCount> t(text);
  if (t.count < kCount) return nullptr;
  auto change = std::make_unique<CSegTermMov>();
  int type = 0, version = 0;
  // The version must be a number, but its value isn't compared with kStoredVersion.
  if (!ReadInt(t.items[kType], type) || type != kStoredSegmentType || !ReadInt(t.items[kVersion], version))
    return nullptr;
  // A negative time rejects the row. Any return of null from here on also frees the partly filled
  // change.
  if (!ReadInt(t.items[kTime], change->m_timeMs) || change->m_timeMs < 0) return nullptr;
  if (!Fits(t.items[kSegId], kStoredIdCapacity) || !Fits(t.items[kXCell], kStoredIdCapacity)) return nullptr;
  change->m_segId = t.items[kSegId];
  change->m_xCellName = t.items[kXCell];
  if (!ReadPosition(t.items[kFromKind], t.items[kFrom1], t.items[kFrom2], change->m_from) ||
      !ReadPosition(t.items[kToKind], t.items[kTo1], t.items[kTo2], change->m_to))
    return nullptr;
  return change;
}

std::unique_ptr<CLine> ParsePower(std::string_view text) {
  // The same scheme as ParseSegment with six tokens, in the order of CPowChg::FormatStored.
  enum { kType, kVersion, kTime, kInnerId, kFrom, kTo, kCount };
  const Tokens<kCount> t(text);
  if (t.count < kCount) return nullptr;
  auto change = std::make_unique<CPowChg>();
  int type = 0, version = 0;
  if (!ReadInt(t.items[kType], type) || type != kStoredPowerType || !ReadInt(t.items[kVersion], version))
    return nullptr;
  if (!ReadInt(t.items[kTime], change->m_timeMs) || change->m_timeMs < 0) return nullptr;
  if (!Fits(t.items[kInnerId], kStoredIdCapacity)) return nullptr;
  change->m_innerId = t.items[kInnerId];
  // Depends on the order of the power states: pow_notused must be the lowest and pow_OFF the
  // highest.
  auto isState = [](int s) { return s >= pow_notused && s <= pow_OFF; };
  if (!ReadInt(t.items[kFrom], change->m_fromState) || !isState(change->m_fromState) ||
      !ReadInt(t.items[kTo], change->m_toState) || !isState(change->m_toState))
    return nullptr;
  return change;
}

std::string TimeColumn(int timeMs) {
  char buffer[32];
  // 12345 ms becomes " 12.345" and 7 ms "  0.007", each followed by two blanks; the column keeps
  // its width up to 999.999 seconds.
  std::snprintf(buffer, sizeof buffer, "%3d.%03d  ", timeMs / 1000, timeMs % 1000);
  return buffer;
}

}  // namespace

// Changes its argument and returns it, so callers pass a local copy. Longer text isn't cut and
// pushes the later columns right.
std::string& PadTo(std::string& text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

std::string SegEndPosition::StoredTokens() const {
  // Shape ID and cell name are written as they are, so neither may contain a blank.
  if (m_kind == kGlued) return m_shapeId + ' ' + m_cellName;
  return HideSpaces(m_xFormula) + ' ' + HideSpaces(m_yFormula);
}

std::string SegEndPosition::DisplayPiece() const {
  // Four characters keep the column narrow: "3.25 in." shows as x=3.25.
  if (m_kind != kGlued) return "x=" + m_xFormula.substr(0, 4) + " y=" + m_yFormula.substr(0, 4);
  std::string name = NameOf(m_shape);
  if (vocabulary::NameHasPrefix(name, kIBridgePrefix)) {
    // A port is shown by its bridge, not by the bridge's body.
    host::Ref<host::Shape> group;
    // If the parent can't be had, the name is left empty rather than falling back to the body's.
    name = m_shape && !host::Failed(m_shape->GetParent(group)) ? NameOf(group) : std::string();
  }
  // Only the part after the last dot is shown, so "Connections.X3" becomes "X3"; a name without a
  // dot is shown whole.
  const std::size_t dot = m_cellName.rfind('.');
  return name + ' ' + (dot == std::string::npos ? m_cellName : m_cellName.substr(dot + 1));
}

void CSegTermMov::FormatStored(std::string& out) const {
  // The opening quote puts the type digit at index 1, where ParseStoredChange looks for it.
  out = '"' + std::to_string(kStoredSegmentType) + ' ' + std::to_string(kStoredVersion) + ' ' +
        std::to_string(m_timeMs) + ' ' + m_segId + ' ' + m_xCellName + ' ' + std::to_string(m_from.m_kind) +
        ' ' + m_from.StoredTokens() + ' ' + std::to_string(m_to.m_kind) + ' ' + m_to.StoredTokens() + '"';
}

std::string& CSegTermMov::FormatDisplay(std::string& out) const {
  std::string end = NameOf(m_segShape) + ' ' + m_xCellName;
  std::string from = m_from.DisplayPiece();
  // With texts that fit, the old position starts at offset 26 and the new one at 50.
  out = PadTo(end, 25) + ' ' + PadTo(from, 23) + ' ' + m_to.DisplayPiece();
  return out;
}

void CPowChg::FormatStored(std::string& out) const {
  out = '"' + std::to_string(kStoredPowerType) + ' ' + std::to_string(kStoredVersion) + ' ' +
        std::to_string(m_timeMs) + ' ' + m_innerId + ' ' + std::to_string(m_fromState) + ' ' +
        std::to_string(m_toState) + '"';
}

std::string& CPowChg::FormatDisplay(std::string& out) const {
  std::string label = m_label;
  std::string from = PowerStateName(m_fromState);
  // The old state starts at offset 25 and the new one at 41, as long as the label fits its column.
  out = PadTo(label, 25) + PadTo(from, 15) + ' ' + PowerStateName(m_toState);
  return out;
}

std::unique_ptr<CLine> ParseStoredChange(std::string_view formula) {
  // The type is the character after the opening quote.
  if (formula.size() < 2) return nullptr;
  // Looks at one character only, so the stored type numbers have to be single digits.
  switch (formula[1]) {
    case '0' + kStoredSegmentType:
      return ParseSegment(formula);
    case '0' + kStoredPowerType:
      return ParsePower(formula);
    default:
      return nullptr;
  }
}

void CLinePtrArray::InsertByTime(std::unique_ptr<CLine> change) {
  // The time is read first because the move below empties the pointer; change must not be null.
  const int t = change->m_timeMs;
  // Finds the first strictly later change, so equal times keep the order of insertion: adding 500
  // to 0, 500, 900 places it just before 900. With none later, it goes at the end.
  auto at = std::find_if(m_lines.begin(), m_lines.end(),
                         [t](const std::unique_ptr<CLine>& l) { return l->m_timeMs > t; });
  m_lines.insert(at, std::move(change));
  m_dirty = true;
}

void CLinePtrArray::RemoveChange(int index) {
  // The index isn't checked; it must lie between 0 and the size less one.
  m_lines.erase(m_lines.begin() + index);
  m_dirty = true;
}

void CLinePtrArray::ClearAll() {
  while (!m_lines.empty()) m_lines.pop_back();
  // Unlike inserting or removing, clearing leaves the list marked as unchanged.
  m_dirty = false;
}

// Changes at t itself count: with times 0, 500 and 900, t = 500 gives 2. In a list sorted by time,
// that is also the index of the first later change.
int CLinePtrArray::CountUpTo(int t) const {
  return static_cast<int>(std::count_if(m_lines.begin(), m_lines.end(),
                                        [t](const std::unique_ptr<CLine>& l) { return l->m_timeMs <= t; }));
}

bool CLinePtrArray::HasChangeAt(int t) const {
  return std::any_of(m_lines.begin(), m_lines.end(),
                     [t](const std::unique_ptr<CLine>& l) { return l->m_timeMs == t; });
}

std::string CLinePtrArray::DisplayText() const {
  std::string text = kChangeListHeader;
  std::string line;
  for (std::size_t i = 0; i < m_lines.size(); ++i) {
    const CLine& change = *m_lines[i];
    // Automatically generated changes are left out of this text, whereas WriteChangesAt prints
    // them with a marker.
    if (change.m_autoGenerated) continue;
    // FormatDisplay overwrites line and returns it, so one buffer serves every row.
    text += TimeColumn(change.m_timeMs) + change.FormatDisplay(line);
    if (i + 1 < m_lines.size()) text += '\n';
  }
  return text;
}

void CLinePtrArray::WriteChangesAt(std::int32_t t, std::ostream& os) const {
  std::string line;
  for (const auto& change : m_lines) {
    // Only an exact match in milliseconds is written, and no time column is added, since every row
    // here shares the same time.
    if (change->m_timeMs != t) continue;
    os << change->FormatDisplay(line);
    if (change->m_autoGenerated) os << kAutoGeneratedMarker;
    os << '\n';
  }
}
