/*
 * Registers RString's run-time class and streams its text byte by byte.
 */
#include "sim/rstring.h"

#include <ostream>

SIM_IMPLEMENT_SERIAL(RString, CObject)

std::ostream& operator<<(std::ostream& os, const RString& s) {
  for (const char* c = s.c_str(); *c; ++c) os.put(*c);
  return os;
}
