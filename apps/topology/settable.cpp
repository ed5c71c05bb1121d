/*
 * Checks typed values against their ranges and writes the accepted ones into a drawing's shapes.
 * The Set functions at the end tie the two halves together: a Check function turns text into a
 * Checked, and a Write function runs only if its error is empty. The Write functions test no
 * ranges themselves, so a direct caller must check first. Bridge and port values go into
 * sub-shapes found by name prefix within the bridge's group, while page settings live in the text
 * of shapes on the page. Errors travel back as strings, empty meaning success.
 */
#include "apps/topology/settable.h"

#include "apps/topology/topology.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <functional>
#include <sstream>

#include "host/stencil.h"
#include "vocabulary/names.h"

namespace rstpsim {

namespace {

// The cast to unsigned char matters: std::tolower is undefined for a negative char, which a
// non-ASCII byte can be.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Parses the whole text as one integer within low to high, both included. `base` also picks the
// notation of the stored text and of the range in the error, so a decimal field given "0x8000"
// yields value 32768 and text "32768", while a hexadecimal field given "0x80" yields text "80".
Checked Number(const std::string& what, const std::string& text, int base, long low, long high,
               const std::string& unit = {}) {
  Checked c;
  long value = 0;
  std::string digits = text;
  // Taken before a prefix can change `base`, so that output follows the field's own notation and
  // not the user's.
  const bool hexField = base == 16;
  // A bare "0x" is too short to be stripped; parsing then stops at the x and the text is refused.
  if (digits.size() > 2 && (digits.rfind("0x", 0) == 0 || digits.rfind("0X", 0) == 0)) {
    digits = digits.substr(2);
    base = 16;
  }
  const char* end = digits.data() + digits.size();
  auto r = std::from_chars(digits.data(), end, value, base);
  // from_chars skips no leading blanks and takes no plus sign, so " 5" and "+5" are refused.
  // Comparing r.ptr with the end refuses trailing characters such as "20s", and r.ec catches
  // overflow of a long.
  if (digits.empty() || r.ec != std::errc() || r.ptr != end || value < low || value > high) {
    std::ostringstream os;
    os << what << " '" << text << "' is not a " << (hexField ? "hexadecimal " : "") << "number from ";
    if (hexField) os << std::hex;
    os << low << " to " << high;
    if (!unit.empty()) os << " (" << unit << ")";
    c.error = os.str();
    return c;
  }
  c.value = value;
  std::ostringstream os;
  if (hexField) os << std::hex;
  os << value;
  c.text = os.str();
  return c;
}

// The group's sub-shape whose name begins with `prefix` (and, for a port
// label, ends in the slot).
host::MemShape* Child(host::MemShape& group, std::string_view prefix, const std::string& rest = {}) {
  for (const auto& child : group.children()) {
    const std::string& name = child->name();
    if (name.rfind(prefix, 0) != 0) continue;
    // A copied shape's name carries its own ID after a dot (PortNumb8.60).
    const std::size_t dot = name.find('.', prefix.size());
    // The part between prefix and dot must equal `rest` exactly: for PortNumb8.60 that is "8", so
    // a slot is never matched by its leading digit alone.
    if (rest.empty() || name.substr(prefix.size(), dot == std::string::npos ? dot : dot - prefix.size()) == rest)
      return child.Get();
  }
  return nullptr;
}

// Data item `n` of the slot's label receives the text; the cost uses item 2 and the priority item
// 3.
std::string WritePortData(host::MemShape& bridge, int slot, int n, const std::string& text) {
  host::MemShape* label = Child(bridge, vocabulary::kPortNumbPrefix, std::to_string(slot));
  if (!label) return "bridge " + bridge.name() + " has no port label for slot " + std::to_string(slot);
  if (host::Failed(label->SetData(n, text))) return "the host refused to write the port label";
  return {};
}

}  // namespace

Checked CheckBridgePriority(const std::string& text) { return Number("bridge priority", text, 10, 0, 0xFFFF); }
Checked CheckPortCost(const std::string& text) { return Number("cost", text, 10, 1, 200000000); }
// Read as hexadecimal even without a prefix: "10" means 16, and "80" means 128.
Checked CheckPortPriority(const std::string& text) { return Number("priority", text, 16, 0, 0xFF); }

// Timers within both 802.1w's ranges and what the page scan takes (it
// replaces a value outside its own with the default, unsaid).
const std::vector<PageSettingRule>& PageSettingRules() {
  // Built once and kept for the program's life, which keeps the pointers from FindPageSetting
  // valid. A rule with words ignores its low and high; a rule without them is a number.
  static const std::vector<PageSettingRule> rules = {
      {vocabulary::kMaxAgeSetting.name, 6, 32, "seconds", {}},
      {vocabulary::kHelloTimeSetting.name, 1, 8, "seconds", {}},
      {vocabulary::kFwdDelaySetting.name, 4, 30, "seconds", {}},
      {vocabulary::kTxHoldCountSetting.name, 2, 9, "BPDUs a second", {}},
      {vocabulary::kStabilitySecsSetting.name, 3, 40, "seconds", {}},
      {vocabulary::kBackstopSecsSetting.name, 50, 100000, "seconds", {}},
      {vocabulary::kDefaultPathCostSetting.name, 1, 200000000, "", {}},
      {vocabulary::kRandomSeedSetting.name, 0, 32767, "0 is no random start", {}},
      {vocabulary::kLineEndSizeSetting.name, 0, 5, "", {}},
      {vocabulary::kActListHeightSetting.name, 10, 100, "lines", {}},
      {vocabulary::kActListWidthSetting.name, 40, 250, "characters", {}},
      {vocabulary::kShowLanIDsSetting.name, 0, 0, "", {"Yes", "No"}},
      {vocabulary::kListTxBpdusSetting.name, 0, 0, "", {"Yes", "No"}},
      {vocabulary::kListRxBpdusSetting.name, 0, 0, "", {"Yes", "No"}},
      {vocabulary::kShowTxBpdusSetting.name, 0, 0, "", {"All", "P/A", "None"}},
      {vocabulary::kShowPortIDsSetting.name, 0, 0, "", {"None", "Used", "All"}},
      {vocabulary::kShowRootBridgePathCostSetting.name, 0, 0, "", {"Yes", "No"}},
      // The page scan reads "802.1D-2004" and "2004" alike, "802.1w D8" and "D8" too.
      {vocabulary::kProtocolSetting.name, 0, 0, "", {"D8", "2004"}},
  };
  return rules;
}

const PageSettingRule* FindPageSetting(const std::string& name) {
  for (const PageSettingRule& r : PageSettingRules())
    if (Lower(r.name) == Lower(name)) return &r;
  return nullptr;
}

// A word is matched without regard to case but returned in the rule's spelling, so "yes" gives
// "Yes"; `value` stays 0 for words.
Checked CheckPageSetting(const PageSettingRule& rule, const std::string& text) {
  if (rule.words.empty()) return Number(rule.name, text, 10, rule.low, rule.high, rule.unit);
  Checked c;
  std::string choices;
  for (const char* w : rule.words) {
    if (Lower(w) == Lower(text)) {
      c.text = w;
      return c;
    }
    choices += std::string(choices.empty() ? "" : ", ") + w;
  }
  c.error = std::string(rule.name) + " '" + text + "' is not one of " + choices;
  return c;
}

std::string WriteBridgePriority(host::MemShape& bridge, int priority) {
  host::MemShape* body = Child(bridge, vocabulary::kIBridgePrefix);
  if (!body) return "bridge " + bridge.name() + " has no body";
  return WriteBridgePriorityCell(*body, priority);
}

// Takes the body shape itself, for a caller that already holds it; WriteBridgePriority looks it up
// from the group first.
std::string WriteBridgePriorityCell(host::MemShape& body, int priority) {
  if (host::Failed(body.Set(vocabulary::kBridgePriorityCell, std::to_string(priority))))
    return "the host refused to write the bridge's priority";
  return {};
}

std::string WritePortCost(host::MemShape& bridge, int slot, int cost) {
  return WritePortData(bridge, slot, 2, std::to_string(cost));
}

std::string WritePortPriority(host::MemShape& bridge, int slot, int priority) {
  std::ostringstream os;
  // Hexadecimal without a prefix, the notation CheckPortPriority reads: 128 is written as "80".
  os << std::hex << priority;
  return WritePortData(bridge, slot, 3, os.str());
}

std::string WritePageSetting(host::MemPage& page, const PageSettingRule& rule, const std::string& value) {
  bool found = false;
  for (const auto& shape : page.shapes()) {
    // Matching by prefix also takes in copies, whose names carry a suffix after the setting's
    // name.
    if (shape->deleted() || shape->name().rfind(rule.name, 0) != 0) continue;
    // The value is the text's last word; the page scan writes the rest anew.
    std::string text = shape->text();
    const std::size_t eq = text.rfind('=');
    // Keeps everything up to the last equals sign and replaces what follows: "MaxAge = 20" set to
    // 25 becomes "MaxAge =   25". Text without an equals sign is rebuilt from the rule's name.
    text = eq == std::string::npos ? std::string(rule.name) + " = " : text.substr(0, eq + 1) + "   ";
    if (host::Failed(shape->SetText(text + value))) return "the host refused to write the " + std::string(rule.name) + " setting";
    found = true;
  }
  if (found) return {};
  // A setting a new page leaves out gets its shape now, under the page's
  // version label, clear of the other settings and the lists.
  for (const vocabulary::PageSetting& optional : vocabulary::kOptionalPageSettings) {
    // The string_view makes this compare characters; two bare const char pointers would compare
    // addresses.
    if (std::string_view(optional.name) != rule.name) continue;
    host::Ref<host::MemShape> shape = host::stencil::Setting(optional.name, 5.4, 7.75);
    // The text is set before the drop, so a refused text leaves no half-made shape on the page.
    if (!shape || host::Failed(shape->SetText(optional.label + value)) || host::Failed(page.Drop(shape)))
      return "the host refused to add the " + std::string(rule.name) + " setting";
    return {};
  }
  return "the page has no " + std::string(rule.name) + " setting shape";
}

Checked CheckBridgeNumberLabel(const std::string& text) {
  Checked c = Number("bridge number", text, 16, 0, 0xFFFF);
  // The hint is added only to a refusal, since a non-empty error is what marks the value as not
  // taken.
  if (!c.error.empty()) c.error += " (0 takes the next free number)";
  return c;
}

std::string WriteBridgeNumberLabel(host::MemShape& bridge, int number) {
  host::MemShape* label = Child(bridge, vocabulary::kIdOfBridgePrefix);
  if (!label) return "bridge " + bridge.name() + " has no number label";
  std::ostringstream os;
  os << std::hex << number;
  // Zero clears the label instead of writing "0", which is how the next free number is asked for;
  // 26 is written as "1a".
  if (host::Failed(label->SetData(1, number == 0 ? std::string() : os.str())))
    return "the host refused to write the bridge's number";
  return {};
}

namespace {

// Checks first and writes only what was taken.
SetOutcome Apply(const Checked& c, const std::string& refusedAs, const std::function<std::string()>& write) {
  if (!c.error.empty()) return {refusedAs + c.error, {}};
  return {{}, write()};
}

}  // namespace

SetOutcome SetBridgeValue(host::MemShape& bridge, const std::string& field, const std::string& value) {
  const std::string who = bridge.name() + ": ";
  // Tested before the field and the value, so a shape without a body is reported as failed even
  // when the value would also be refused.
  if (!Child(bridge, vocabulary::kIBridgePrefix)) return {{}, "bridge " + bridge.name() + " has no body"};
  if (field == "priority") {
    const Checked c = CheckBridgePriority(value);
    return Apply(c, who, [&] { return WriteBridgePriority(bridge, static_cast<int>(c.value)); });
  }
  if (field == "number") {
    const Checked c = CheckBridgeNumberLabel(value);
    return Apply(c, who, [&] { return WriteBridgeNumberLabel(bridge, static_cast<int>(c.value)); });
  }
  return {who + "a bridge sets its priority or number, not '" + field + "'", {}};
}

SetOutcome SetPortValue(host::MemShape& bridge, int slot, const std::string& field, const std::string& value) {
  const std::string who = bridge.name() + " port " + std::to_string(slot) + ": ";
  // Comes before the field is looked at, so a slot out of range is a refusal; a valid slot whose
  // label is absent is reported as failed by WritePortData.
  if (slot < 1 || slot > kSlots) return {who + "a bridge's ports are slots 1 to " + std::to_string(kSlots), {}};
  if (field == "cost") {
    const Checked c = CheckPortCost(value);
    return Apply(c, who, [&] { return WritePortCost(bridge, slot, static_cast<int>(c.value)); });
  }
  if (field == "priority") {
    const Checked c = CheckPortPriority(value);
    return Apply(c, who, [&] { return WritePortPriority(bridge, slot, static_cast<int>(c.value)); });
  }
  return {who + "a port sets its cost or priority, not '" + field + "'", {}};
}

SetOutcome SetPageValue(host::MemPage& page, const std::string& name, const std::string& value) {
  const PageSettingRule* rule = FindPageSetting(name);
  if (!rule) return {"'" + name + "' is not a setting that can be set (MaxAge, HelloTime, FwdDelay, TxHoldCount, ...)", {}};
  const Checked c = CheckPageSetting(*rule, value);
  // No prefix is passed because the check's error already begins with the setting's name. What is
  // written is c.text, not the typed value, so "0x14" for MaxAge reaches the page as "20".
  return Apply(c, {}, [&] { return WritePageSetting(page, *rule, c.text); });
}

// Each matching shape overwrites the result, so the last one wins.
std::string ReadPageValue(const host::MemPage& page, const PageSettingRule& rule) {
  std::string value;
  for (const auto& shape : page.shapes()) {
    if (shape->deleted() || shape->name().rfind(rule.name, 0) != 0) continue;
    const std::string& text = shape->text();
    const std::size_t eq = text.rfind('=');
    // Without an equals sign the last word is taken; if there is no space either, npos + 1 wraps
    // to 0 and the whole text is the value.
    value = text.substr(eq == std::string::npos ? text.find_last_of(' ') + 1 : eq + 1);
    // For an all-blank value the search gives npos and erase clears the string; the next line then
    // erases from 0, which is valid on an empty string.
    value.erase(0, value.find_first_not_of(" \t\r\n"));
    value.erase(value.find_last_not_of(" \t\r\n") + 1);
  }
  return value;
}

}  // namespace rstpsim
