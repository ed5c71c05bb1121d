// An owned byte string that is never null; empty is a lone NUL.
#pragma once

#include <iosfwd>
#include <string>

#include "sim/object.h"

class RString : public CObject {
  SIM_DECLARE_SERIAL(RString)
 public:
  RString() = default;
  explicit RString(const char* text) { Set(text); }
  // A null text empties the string.
  void Set(const char* text) { text_ = text ? text : ""; }
  const char* c_str() const { return text_.c_str(); }
  bool empty() const { return text_.empty(); }
  // Writes and reads nothing: scenario strings never travel in a clone.
  void Serialize(Archive&) override {}

 private:
  std::string text_;
};

std::ostream& operator<<(std::ostream& os, const RString& s);
