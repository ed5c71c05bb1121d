#include "host/formula.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <utility>

namespace host {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Inches per unit; an empty unit is inches.
bool UnitFactor(std::string unit, double& factor) {
  for (char& c : unit) c = Lower(c);
  static const std::array<std::pair<const char*, double>, 12> kUnits{{
      {"", 1.0}, {"in", 1.0}, {"in.", 1.0}, {"inch", 1.0}, {"inches", 1.0}, {"\"", 1.0},
      {"ft", 12.0}, {"ft.", 12.0}, {"'", 12.0},
      {"mm", 1.0 / 25.4}, {"cm", 1.0 / 2.54}, {"pt", 1.0 / 72.0},
  }};
  for (const auto& [name, f] : kUnits) {
    if (unit == name) {
      factor = f;
      return true;
    }
  }
  return false;
}

}  // namespace

Status FormulaToInches(const std::string& formula, double& inches) {
  std::size_t b = 0, e = formula.size();
  while (b < e && IsBlank(formula[b])) ++b;
  while (e > b && IsBlank(formula[e - 1])) --e;
  if (b < e && formula[b] == '=') {
    ++b;
    while (b < e && IsBlank(formula[b])) ++b;
  }
  if (b < e && formula[b] == '+') ++b;  // from_chars takes only a minus sign
  double value = 0;
  auto [end, ec] = std::from_chars(formula.data() + b, formula.data() + e, value);
  if (ec != std::errc() || !std::isfinite(value)) return kBadFormula;
  std::size_t u = static_cast<std::size_t>(end - formula.data());
  while (u < e && IsBlank(formula[u])) ++u;
  double factor = 0;
  if (!UnitFactor(formula.substr(u, e - u), factor)) return kBadFormula;
  // Checked after the unit, so "1e308 ft" is no infinite length.
  if (!(std::fabs(value * factor) <= kLengthLimit)) return kBadFormula;
  inches = value * factor;
  return kOk;
}

std::string InchesFormula(double inches) {
  // Sums of lengths (a glued end on a deeply nested shape) may pass the
  // limit; the formula written must still read back.
  if (std::isnan(inches)) inches = 0;
  inches = std::clamp(inches, -kLengthLimit, kLengthLimit);
  // Six decimals hide the float noise of sums such as 0.1 + 0.2.
  double rounded = std::round(inches * 1e6) / 1e6;
  if (rounded == 0) rounded = 0;  // no "-0 in"
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, rounded);
  if (ec != std::errc()) return "0 in";
  return std::string(buf, end) + " in";
}

std::string QuoteString(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

bool UnquoteString(const std::string& formula, std::string& text) {
  if (formula.size() < 2 || formula.front() != '"' || formula.back() != '"') return false;
  std::string out;
  for (std::size_t i = 1; i + 1 < formula.size(); ++i) {
    if (formula[i] == '"') {
      if (i + 2 < formula.size() && formula[i + 1] == '"') {
        out += '"';
        ++i;
        continue;
      }
      return false;  // a lone quote inside: not one string
    }
    out += formula[i];
  }
  text = std::move(out);
  return true;
}

}  // namespace host
