// Formula texts: lengths with units, and string formulas (a text in double
// quotes, with "" standing for one quote inside).
#pragma once

#include <string>

#include "host/host.h"

namespace host {

// The largest length either way, in inches (about 25 400 km): far beyond any
// page, and small enough that sums of lengths stay finite.
inline constexpr double kLengthLimit = 1e9;

// A length formula as inches: a bare number is inches; in, ft, mm, cm and pt
// (any case, an optional leading "=") convert. kBadFormula for anything else,
// and for a length beyond kLengthLimit.
[[nodiscard]] Status FormulaToInches(const std::string& formula, double& inches);
// The formula the host writes for a length: "2.5 in", held to kLengthLimit.
std::string InchesFormula(double inches);

std::string QuoteString(const std::string& text);
// The text of a string formula; false when the formula is not one.
bool UnquoteString(const std::string& formula, std::string& text);

}  // namespace host
