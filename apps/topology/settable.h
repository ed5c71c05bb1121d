// What a user may set on a drawn network: a bridge's priority, a port's
// path cost and priority, and the page's timers and settings. The topology
// text, the script and the editor check a value here, refused with its
// range, and write it into the drawing where the add-on reads it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/memory_host.h"

namespace rstpsim {

inline constexpr int kDefaultBridgePriority = 0x8000;

// A checked value, or why it was refused ("MaxAge '40' is not a number from
// 6 to 32 (seconds)").
struct Checked {
  long value = 0;
  std::string text;   // as the drawing holds it
  std::string error;  // empty when taken
};

Checked CheckBridgePriority(const std::string& text);  // decimal (or 0x hexadecimal), 0 to 65535
Checked CheckPortCost(const std::string& text);        // decimal, 1 to 200000000
Checked CheckPortPriority(const std::string& text);    // hexadecimal, 0 to ff

// A page setting by its shape name (MaxAge, HelloTime, ...), its value in
// the unit the setting's text shows.
struct PageSettingRule {
  const char* name;
  long low, high;     // numbers; both 0 for a word setting
  const char* unit;   // "seconds", ... or empty
  std::vector<const char*> words;  // a word setting's values, as the page writes them
};
const std::vector<PageSettingRule>& PageSettingRules();
// The setting's name as its rule spells it, found without regard to case.
const PageSettingRule* FindPageSetting(const std::string& name);
Checked CheckPageSetting(const PageSettingRule& rule, const std::string& text);

// Writes into the drawing. The bridge is its group shape; an empty return
// is success, otherwise what the drawing lacks.
std::string WriteBridgePriority(host::MemShape& bridge, int priority);
std::string WriteBridgePriorityCell(host::MemShape& body, int priority);
std::string WritePortCost(host::MemShape& bridge, int slot, int cost);
std::string WritePortPriority(host::MemShape& bridge, int slot, int priority);
// Rewrites the value of every setting shape of that name on the page (the
// last one wins, as the page scan reads them). A setting a new page leaves
// out (the protocol) gets its shape when there is none; any other fails.
std::string WritePageSetting(host::MemPage& page, const PageSettingRule& rule, const std::string& value);

// A bridge number asked for in the bridge's number label: hexadecimal 0 to
// ffff, 0 for the next free one.
Checked CheckBridgeNumberLabel(const std::string& text);
std::string WriteBridgeNumberLabel(host::MemShape& bridge, int number);

// One call that checks a value the user typed and writes it, for the
// editor's inspector and the script alike: `refused` says why the value is
// not taken (with its range), `failed` what the drawing lacks; neither
// changes the drawing. Both empty: set.
struct SetOutcome {
  std::string refused;
  std::string failed;
  bool Set() const { return refused.empty() && failed.empty(); }
};
// A bridge's "priority" or "number"; the bridge is its group shape.
SetOutcome SetBridgeValue(host::MemShape& bridge, const std::string& field, const std::string& value);
// A port's "cost" or "priority", by its slot 1 to 8.
SetOutcome SetPortValue(host::MemShape& bridge, int slot, const std::string& field, const std::string& value);
// A page setting by its name (MaxAge, maxage, ...).
SetOutcome SetPageValue(host::MemPage& page, const std::string& name, const std::string& value);
// A page setting's value as the page holds it (its last shape's), or empty
// when the page has none.
std::string ReadPageValue(const host::MemPage& page, const PageSettingRule& rule);

}  // namespace rstpsim
