/*
 * Fills a PageData from the shapes of its page in one pass. An ordered table of name prefixes
 * decides what a shape is: a bridge to note, a marker to keep a reference to, the title or results
 * path, or a setting whose text is read, brought into range, stored and written back in canonical
 * form. ScanPage first resets the page, so that fields whose shapes are absent hold defaults and
 * duplicates are judged within one scan, then classifies the shapes in index order and lastly
 * checks the required ones. The default path cost and the random generator live outside the page
 * and change as soon as their shapes are met.
 */
#include "drawing/page_scan.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>

#include "drawing/random.h"
#include "drawing/vocabulary.h"
#include "stp/path_cost.h"

namespace drawing {
namespace {

using host::Ref;
using host::Shape;

// Plain comparisons do not depend on the locale and are defined for negative char values, which
// std::isspace is not.
bool IsWhite(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The result is a view into the caller's characters, so it must not outlive them; the same holds
// for TrimLeft and AfterLastEquals.
std::string_view TrimRight(std::string_view text) {
  while (!text.empty() && IsWhite(text.back())) text.remove_suffix(1);
  return text;
}

std::string_view TrimLeft(std::string_view text) {
  while (!text.empty() && IsWhite(text.front())) text.remove_prefix(1);
  return text;
}

// A failed read counts as empty text, so the setting falls back as it would for a blank shape: an
// unreadable kMaxAge reads as 0 and is taken as 20.
std::string TextOf(const Ref<Shape>& shape) {
  std::string text;
  if (host::Failed(shape->GetText(text))) text.clear();
  return text;
}

// A value read from the text of a setting shape and what it becomes.
struct LetterChoice {
  char letter = 0;  // 0: unused
  int value = 0;
};

// One row describes a setting in one of three forms, which ApplySetting picks: `letter` with
// `word`, `letter` with `choices`, or neither, and then `read` and `take` must both be set because
// they are called without a test. `store` is needed in all three.
struct Setting {
  // The shape's name and its canonical line up to the value.
  PageSetting shape;
  // Letter form: the choices, the value of every other letter (and of no
  // letter), and the word shown for each value.
  bool letter = false;
  // Letters must be given in lower case, since SettingLetter lowers what it reads before the
  // comparison.
  std::array<LetterChoice, 2> choices = {};
  int otherwise = 0;
  // Indexed by the value, so each value that `choices`, `otherwise` or `word` can give needs a
  // non-null entry here.
  std::array<const char*, 3> words = {};
  // A letter setting whose value its last word as a whole says, in place
  // of the word's first letter.
  int (*word)(std::string_view lastWord) = nullptr;
  // Number form: how the text is read, the value taken for the value read
  // (in the units the line shows), and field units per shown unit.
  int (*read)(std::string_view) = nullptr;
  int (*take)(int) = nullptr;
  // Applies to values read from a shape, not to `absent`, which is already in field units: kMaxAge
  // takes 20 from text but has 20000 as `absent`.
  int scale = 1;
  // The field's value on a page without the shape; none: the scan leaves it.
  std::optional<int> absent = std::nullopt;
  void (*store)(PageData&, int) = nullptr;
  // Runs after a shape's value is taken, never when the scan resets the field.
  void (*taken)(int) = nullptr;
};

// The null third entry is out of reach as long as the settings using this table yield just 0 and
// 1.
constexpr std::array<const char*, 3> kYesNo = {"No", "Yes", nullptr};

// Off unless the last word starts with y; the yes/no settings after it are the reverse, on unless
// it starts with n. Unclear or empty text therefore gives the same value as a missing shape.
constexpr Setting kShowLanIds{
    .shape = kShowLanIDsSetting,
    .letter = true,
    .choices = {{{'y', 1}}},
    .otherwise = 0,
    .words = kYesNo,
    .absent = 0,
    .store = [](PageData& p, int v) { p.m_showLanIds = v != 0; }};
constexpr Setting kListTxBpdus{
    .shape = kListTxBpdusSetting,
    .letter = true,
    .choices = {{{'n', 0}}},
    .otherwise = 1,
    .words = kYesNo,
    .absent = 1,
    .store = [](PageData& p, int v) { p.m_listTxBpdus = v != 0; }};
constexpr Setting kListRxBpdus{
    .shape = kListRxBpdusSetting,
    .letter = true,
    .choices = {{{'n', 0}}},
    .otherwise = 1,
    .words = kYesNo,
    .absent = 1,
    .store = [](PageData& p, int v) { p.m_listRxBpdus = v != 0; }};
// The words read back as the value they stand for: "None" gives n and 0, "P/A" gives p and 2, and
// "All" matches no choice and gets 1. New words must keep this, or a rescan would change the
// setting.
constexpr Setting kShowTxBpdus{
    .shape = kShowTxBpdusSetting,
    .letter = true,
    .choices = {{{'n', 0}, {'p', 2}}},
    .otherwise = 1,
    .words = {"None", "All", "P/A"},
    .absent = 1,
    .store = [](PageData& p, int v) { p.m_showTxBpdus = v; }};
constexpr Setting kShowPortIds{
    .shape = kShowPortIDsSetting,
    .letter = true,
    .choices = {{{'a', 1}, {'n', 0}}},
    .otherwise = 2,
    .words = {"None", "All", "Used"},
    .absent = 2,
    .store = [](PageData& p, int v) { p.m_showPortIds = v; }};
constexpr Setting kShowRootBridgePathCost{
    .shape = kShowRootBridgePathCostSetting,
    .letter = true,
    .choices = {{{'n', 0}}},
    .otherwise = 1,
    .words = kYesNo,
    .absent = 1,
    .store = [](PageData& p, int v) { p.m_showRootBridgePathCost = v != 0; }};
// Text without a final digit reads as 0, which is in range and is kept; 6 to 9 become 3, and a
// missing shape gives 2.
constexpr Setting kLineEndSize{
    .shape = kLineEndSizeSetting,
    .read = SettingLastDigit,
    .take = [](int v) { return v < 0 || v > 5 ? 3 : v; },
    .absent = 2,
    .store = [](PageData& p, int v) { p.m_lineEndSize = v; }};
// The cost is kept outside the page and has no `absent` value, so a page without this shape goes
// on with the cost last set.
constexpr Setting kDefaultPathCost{
    .shape = kDefaultPathCostSetting,
    .read = SettingNumber,
    .take = [](int v) { return v < 1 ? kInitialDefaultPathCost : v > kPathCostMax ? kPathCostMax : v; },
    .store = [](PageData&, int v) { SetDefaultPathCost(v); }};
// Small positive values rise to the minimum while too large ones go to the default: 5 becomes 10,
// but 101 becomes 40. The width below works alike with 40, 250 and 96.
constexpr Setting kActListHeight{
    .shape = kActListHeightSetting,
    .read = SettingNumber,
    .take = [](int v) { return v <= 0 ? 40 : v < 10 ? 10 : v > 100 ? 40 : v; },
    .absent = 40,
    .store = [](PageData& p, int v) { p.m_actListHeight = v; }};
constexpr Setting kActListWidth{
    .shape = kActListWidthSetting,
    .read = SettingNumber,
    .take = [](int v) { return v <= 0 ? 96 : v < 40 ? 40 : v > 250 ? 96 : v; },
    .absent = 96,
    .store = [](PageData& p, int v) { p.m_actListWidth = v; }};
// A missing shape stores seed 0 but does not reseed, so the generator then continues from its
// present state.
constexpr Setting kRandomSeed{
    .shape = kRandomSeedSetting,
    .read = SettingNumber,
    .take = [](int v) { return v < 0 ? 0 : v > 32767 ? 32767 : v; },
    .absent = 0,
    .store = [](PageData& p, int v) { p.m_randomSeed = v; },
    .taken =
        [](int v) {
          // The first two draws after seeding are not used.
          SeedRandom(static_cast<std::uint32_t>(v));
          // Both draws belong to the seeding: leaving one out would shift the sequence that later
          // callers get from the same seed.
          DrawRandom();
          DrawRandom();
        }};
// Out of range means the default, not the nearest bound: 10 becomes 4, not 9. The three bridge
// times and the stability time follow the same rule.
constexpr Setting kTxHoldCount{
    .shape = kTxHoldCountSetting,
    .read = SettingNumber,
    .take = [](int v) { return v < 2 || v > 9 ? 4 : v; },
    .absent = 4,
    .store = [](PageData& p, int v) { p.m_txHoldCount = v; }};
// The three bridge times are written in seconds and kept in milliseconds.
constexpr Setting kMaxAge{
    .shape = kMaxAgeSetting,
    .read = SettingNumber,
    .take = [](int v) { return v < 3 || v > 32 ? 20 : v; },
    .scale = 1000,
    .absent = 20000,
    .store = [](PageData& p, int v) { p.m_maxAge = v; }};
constexpr Setting kHelloTime{
    .shape = kHelloTimeSetting,
    .read = SettingNumber,
    .take = [](int v) { return v < 1 || v > 8 ? 2 : v; },
    .scale = 1000,
    .absent = 2000,
    .store = [](PageData& p, int v) { p.m_helloTime = v; }};
constexpr Setting kFwdDelay{
    .shape = kFwdDelaySetting,
    .read = SettingNumber,
    .take = [](int v) { return v < 4 || v > 32 ? 15 : v; },
    .scale = 1000,
    .absent = 15000,
    .store = [](PageData& p, int v) { p.m_fwdDelay = v; }};
constexpr Setting kStabilitySecs{
    .shape = kStabilitySecsSetting,
    .read = SettingNumber,
    .take = [](int v) { return v < 3 || v > 40 ? 16 : v; },
    .absent = 16,
    .store = [](PageData& p, int v) { p.m_stabilitySecs = v; }};
// Below 50 gives 99, while large values are capped: 100000 becomes 86400.
constexpr Setting kBackstopSecs{
    .shape = kBackstopSecsSetting,
    .read = SettingNumber,
    .take = [](int v) { return v < 50 ? 99 : std::min(v, kMaxBackstopSecs); },
    .absent = 99,
    .store = [](PageData& p, int v) { p.m_backstopSecs = v; }};

// A last word that holds 2004 ("802.1D-2004", "2004") says 802.1D-2004;
// any other ("802.1w D8", "D8", "802.1w") the draft, which every page
// without the shape runs.
constexpr Setting kProtocol{
    .shape = kProtocolSetting,
    .letter = true,
    .otherwise = 0,
    .words = {"802.1w D8", "802.1D-2004", nullptr},
    .word = [](std::string_view lastWord) { return lastWord.find("2004") != std::string_view::npos ? 1 : 0; },
    .absent = 0,
    .store = [](PageData& p, int v) { p.m_protocol = v; }};

enum class Kind { kBridge, kMarker, kSetting, kScenarioTitle, kResultsPath };

using MarkerField = Ref<Shape> PageMarkers::*;

// One test of a shape name; the first that matches decides.
struct NameTest {
  std::string_view prefix;
  Kind kind;
  // Set for kSetting rows, as `marker` is for kMarker rows. Classify dereferences them by kind
  // without a test, and Reset uses their being null to skip a row.
  const Setting* setting = nullptr;
  MarkerField marker = nullptr;
  std::uint32_t duplicate = 0;  // 0: a later shape replaces an earlier one
};

constexpr NameTest Marker(std::string_view prefix, MarkerField field, std::uint32_t duplicate) {
  return {prefix, Kind::kMarker, nullptr, field, duplicate};
}
// Keeps the address of `s`, so the setting must have static storage, as the constants above do.
constexpr NameTest Read(const Setting& s) { return {s.shape.name, Kind::kSetting, &s}; }

// Order matters, because the first matching prefix wins: a prefix that begins another row's prefix
// has to stand after it. Reset and Classify both run from this table, so a setting needs a row
// here to get its default as well as to be read.
const NameTest kNameTests[] = {
    {kBridgePrefix, Kind::kBridge},
    Marker(kVersionPrefix, &PageMarkers::m_versionShape, kErrTwoVersions),
    Read(kShowLanIds),
    Read(kListTxBpdus),
    Read(kListRxBpdus),
    Read(kShowTxBpdus),
    Read(kShowPortIds),
    Read(kShowRootBridgePathCost),
    Read(kLineEndSize),
    Read(kDefaultPathCost),
    Marker(kTimePrefix, &PageMarkers::m_timeShape, kErrTwoTimes),
    Marker(kStepPrefix, &PageMarkers::m_stepShape, kErrTwoSteps),
    Marker(kChangeListPrefix, &PageMarkers::m_changeListShape, kErrTwoChangeLists),
    Marker(kActivityListPrefix, &PageMarkers::m_activityListShape, kErrTwoActivityLists),
    Read(kActListHeight),
    Read(kActListWidth),
    Read(kRandomSeed),
    Read(kTxHoldCount),
    Read(kMaxAge),
    Read(kHelloTime),
    Read(kFwdDelay),
    Read(kStabilitySecs),
    Marker(kPortProbePrefix, &PageMarkers::m_probeShape, kErrTwoProbes),
    Marker(kProbeOutputPrefix, &PageMarkers::m_probeOutputShape, 0),
    Read(kBackstopSecs),
    Read(kProtocol),
    {kScenarioTitleSetting.name, Kind::kScenarioTitle},
    {kResultsPathSetting.name, Kind::kResultsPath},
};

// The required objects, in the order in which their absence is reported.
struct Required {
  MarkerField marker;
  std::uint32_t missing;
};
// The probe and its output shape are not listed, so a page may lack them; their references then
// stay empty.
const Required kRequired[] = {
    {&PageMarkers::m_versionShape, kErrNoVersion},
    {&PageMarkers::m_timeShape, kErrNoTime},
    {&PageMarkers::m_stepShape, kErrNoStep},
    {&PageMarkers::m_changeListShape, kErrNoChangeList},
    {&PageMarkers::m_activityListShape, kErrNoActivityList},
};

void Reset(PageData& page) {
  page.m_resultsPath.clear();
  page.m_scenarioTitle = kDefaultResultsName;
  for (const NameTest& t : kNameTests) {
    // Without this, a second scan of the same page would find the references of the first and
    // report each unique marker as a duplicate.
    if (t.marker) (page.*t.marker).Reset();
    if (t.setting && t.setting->absent) t.setting->store(page, *t.setting->absent);
  }
  page.m_writeBridgeIds = true;
}

// A refused write of the canonical line is ignored: the value is taken all the same.
void ApplySetting(PageData& page, const Setting& s, const Ref<Shape>& shape) {
  const std::string text = TextOf(shape);
  int value = 0;
  std::string shown;
  if (s.letter && s.word) {
    const std::string_view trimmed = TrimRight(text);
    const std::size_t blank = trimmed.rfind(' ');
    value = s.word(blank == std::string_view::npos ? trimmed : trimmed.substr(blank + 1));
    shown = s.words[static_cast<std::size_t>(value)];
  } else if (s.letter) {
    const std::optional<char> letter = SettingLetter(text);
    value = s.otherwise;
    for (const LetterChoice& c : s.choices) {
      // An empty optional equals no letter, so text without a blank keeps `otherwise`. The test
      // for 0 keeps an unused slot from matching a NUL character.
      if (c.letter != 0 && letter == c.letter) {
        value = c.value;
        break;
      }
    }
    shown = s.words[static_cast<std::size_t>(value)];
  } else {
    value = s.take(s.read(text));
    // The shown text is made before scaling: a maximum age of 25 is written back as 25 and stored
    // as 25000. Were 25000 written, the next scan would find it out of range and take 20.
    shown = std::to_string(value);
    value *= s.scale;
  }
  (void)shape->SetText(s.shape.label + shown);
  s.store(page, value);
  if (s.taken) s.taken(value);
}

// What follows the last "=", trimmed; none without an "=" after the first character.
std::optional<std::string_view> AfterLastEquals(std::string_view text) {
  const std::size_t equals = text.rfind('=');
  // An "=" in first place has no label before it and counts as none.
  if (equals == std::string_view::npos || equals == 0) return std::nullopt;
  return TrimLeft(TrimRight(text.substr(equals + 1)));
}

// Text ending in "= C:\out\" gives the folder "C:\out", is written back that way and is stored as
// "C:\out\", so a file name can be appended directly.
void ApplyResultsPath(PageData& page, const Ref<Shape>& shape) {
  const std::string text = TextOf(shape);
  const std::optional<std::string> folder = SettingResultsFolder(text);
  // Without a usable "=" both the shape's text and the path stay as they are. Past this point an
  // "=" is certain, so AfterLastEquals can be dereferenced below without a test.
  if (!folder) return;
  (void)shape->SetText(kResultsPathSetting.label + *folder);
  // Nothing after the "=" means the folder the results go to by default,
  // not the root of the drive that a lone backslash would name.
  page.m_resultsPath = AfterLastEquals(text)->empty() ? std::string() : *folder + "\\";
}

// Fails only for a duplicate marker; a shape whose name matches no row is ignored. Refused text
// writes do not stop the scan.
Status Classify(PageData& page, const Ref<Shape>& shape, std::string_view name, bool& bridgeSeen) {
  for (const NameTest& t : kNameTests) {
    if (!NameHasPrefix(name, t.prefix)) continue;
    switch (t.kind) {
      case Kind::kBridge:
        bridgeSeen = true;
        break;
      case Kind::kMarker: {
        Ref<Shape>& field = page.*t.marker;
        // A filled field means an earlier shape of this scan had the same prefix. Rows with code
        // 0, such as the probe output, let the later shape take over.
        if (field && t.duplicate != 0) return AsStatus(t.duplicate);
        field = shape;
        if (t.marker == &PageMarkers::m_versionShape) (void)shape->SetText(VersionText());
        break;
      }
      case Kind::kSetting:
        ApplySetting(page, *t.setting, shape);
        break;
      case Kind::kScenarioTitle: {
        std::string title;
        // Read into a local first, so a failed read leaves the title that Reset put there. A title
        // read as empty is taken.
        if (!host::Failed(shape->GetText(title))) page.m_scenarioTitle = title;
        break;
      }
      case Kind::kResultsPath:
        ApplyResultsPath(page, shape);
        break;
    }
    return host::kOk;
  }
  return host::kOk;
}

}  // namespace

std::string VersionText() {
  return std::string(".vsl  version  is   ") + kAddonVersion + "\nattempted impl. of  " + kProtocolDraft;
}

// Only a space counts as the blank, not a tab. "Show = Yes" followed by a newline gives y; "Yes"
// alone gives none, and the caller falls back to its default choice.
std::optional<char> SettingLetter(std::string_view text) {
  text = TrimRight(text);
  const std::size_t blank = text.rfind(' ');
  if (blank == std::string_view::npos || blank + 1 >= text.size()) return std::nullopt;
  char c = text[blank + 1];
  if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return c;
}

// The number must start the last word: "Age = 20s" gives 20, but "Age =20" gives 0 because that
// word starts with "=". In "- 5" the sign is cut off with the first word, giving 5.
int SettingNumber(std::string_view text) {
  text = TrimRight(text);
  const std::size_t blank = text.rfind(' ');
  // Leaves the blank itself in front; TrimLeft then removes it with other white space, such as a
  // tab, that follows it.
  if (blank != std::string_view::npos) text.remove_prefix(blank);
  text = TrimLeft(text);
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // Saturates rather than overflows on a run of digits too long for an int.
  long long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    value = value * 10 + (c - '0');
    // Capping after each digit keeps the next multiplication within long long. The cap is one
    // above INT_MAX so that -2147483648 can still be reached; a positive value at the cap is
    // lowered to INT_MAX after the loop.
    if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
  }
  if (negative) value = -value;
  if (value > INT_MAX) value = INT_MAX;
  return static_cast<int>(value);
}

// Looks at one character: "12" gives 2 and "3pt" gives 0.
int SettingLastDigit(std::string_view text) {
  text = TrimRight(text);
  if (text.empty() || text.back() < '0' || text.back() > '9') return 0;
  return text.back() - '0';
}

// An empty folder and none differ: "Path =" gives an empty string, "Path" gives none, and
// ApplyResultsPath rewrites the shape only for the first.
std::optional<std::string> SettingResultsFolder(std::string_view text) {
  std::optional<std::string_view> folder = AfterLastEquals(text);
  if (!folder) return std::nullopt;
  while (!folder->empty() && folder->back() == '\\') folder->remove_suffix(1);
  return std::string(*folder);
}

std::optional<char> ReadSettingLetter(const Ref<Shape>& shape) {
  if (!shape) return std::nullopt;
  return SettingLetter(TextOf(shape));
}

// A null reference gives 0, the same as text without digits, so callers cannot tell the two apart.
int ReadSettingNumber(const Ref<Shape>& shape) {
  if (!shape) return 0;
  return SettingNumber(TextOf(shape));
}

Status ScanPage(PageData& page) {
  if (!page.m_page) return host::kMissing;
  Ref<host::Shapes> shapes;
  Status status = page.m_page->GetShapes(shapes);
  if (host::Failed(status)) return status;
  int count = 0;
  status = shapes->GetCount(count);
  if (host::Failed(status)) return status;

  // Comes after the shape list and its count are in hand, so a failure up to here leaves the
  // page's earlier data whole. A later failure leaves it partly filled.
  Reset(page);
  bool bridgeSeen = false;
  // The shapes collection counts from 1, so `count` itself is a valid index.
  for (int i = 1; i <= count; ++i) {
    Ref<Shape> shape;
    status = shapes->GetItem(i, shape);
    if (host::Failed(status)) return status;
    std::string name;
    status = shape->GetName(name);
    if (host::Failed(status)) return status;
    if (Status s = Classify(page, shape, name, bridgeSeen); host::Failed(s)) return s;
  }

  for (const Required& r : kRequired)
    if (!(page.*r.marker)) return AsStatus(r.missing);
  // Checked after the markers, so a page lacking both a marker and a bridge reports the marker.
  if (!bridgeSeen) return AsStatus(kErrNoBridge);
  // This is the status of the last host call, which is not negative but need not be kOk; callers
  // should test it with host::Failed.
  return status;
}

}  // namespace drawing
