// The settable values of a drawn network through the calls the editor's
// inspector and the script make: each value checked against its range and
// written where the add-on reads it, and a refused one, or one the drawing
// has no place for, changing nothing.
#include <gtest/gtest.h>

#include <functional>

#include "apps/topology/layout.h"
#include "apps/topology/settable.h"
#include "apps/topology/topology.h"
#include "host/drawing_file.h"
#include "vocabulary/names.h"

namespace {

using host::MemPage;
using host::MemShape;
using rstpsim::SetOutcome;

// The lookup adds the "Bridge." prefix, so "B2" finds the shape named "Bridge.B2". The result is a
// plain reference, not an owning handle: the caller keeps the document alive while using it.
MemShape& Bridge(MemPage& page, const std::string& name) {
  host::Ref<MemShape> shape = page.FindByName("Bridge." + name);
  EXPECT_TRUE(shape) << name;
  return *shape;
}

// Returns the first direct child whose name starts with prefix, or null when none does. An empty
// slot matches on the prefix alone; otherwise the text between the prefix and the next dot must
// equal slot.
const MemShape* Child(const MemShape& group, std::string_view prefix, const std::string& slot = {}) {
  for (const auto& child : group.children()) {
    const std::string& n = child->name();
    // With prefix "PortNumb" and slot "8", the name "PortNumb8.12" has its dot at index 9, so one
    // character, "8", is compared. Without a dot the count is huge and substr stops at the end of
    // the name. Comparing the whole piece keeps slot "1" from matching "PortNumb12".
    if (n.rfind(prefix, 0) == 0 && (slot.empty() || n.substr(prefix.size(), n.find('.', prefix.size()) - prefix.size()) == slot))
      return child.Get();
  }
  return nullptr;
}

// One case: set makes the call on a freshly drawn page, then read fetches what the page holds,
// whether the value was set or refused.
struct Row {
  const char* what;
  std::function<SetOutcome(MemPage&)> set;
  const char* refused;  // part of the refusal; "" when it is set
  std::function<std::string(MemPage&)> read;  // what the drawing holds after
  // For a refused row this is the value from before the call, such as "2" for B2's number or "20"
  // for MaxAge.
  const char* holds;
};

TEST(SettableValues, AreCheckedAndWrittenWhereTheAddOnReadsThem) {
  using namespace rstpsim;
  auto body = [](MemPage& p) { return Child(Bridge(p, "B2"), vocabulary::kIBridgePrefix); };
  // This captures body by reference, so the rows holding it must stay within this test.
  auto priorityCell = [&](MemPage& p) { return body(p)->Formula(std::string(vocabulary::kBridgePriorityCell)); };
  auto numberLabel = [](MemPage& p) { return Child(Bridge(p, "B2"), vocabulary::kIdOfBridgePrefix)->data(1); };
  // The slot is fixed at 8 because the link B1.4 B2.8 uses that port. Data field 2 holds the cost
  // and 3 the priority.
  auto portLabel = [](int n) {
    // n is copied because the returned lambda outlives the call to portLabel.
    return [n](MemPage& p) { return Child(Bridge(p, "B2"), vocabulary::kPortNumbPrefix, "8")->data(n); };
  };
  auto setting = [](const char* name) {
    // The name must be a known setting, since the lookup's result is dereferenced; the "Colour"
    // row therefore reads MaxAge.
    return [name](MemPage& p) { return ReadPageValue(p, *FindPageSetting(name)); };
  };
  auto bridge = [](const char* field, const char* value) {
    return [=](MemPage& p) { return SetBridgeValue(Bridge(p, "B2"), field, value); };
  };
  // The second bridge's labels carry their own IDs in their names, which
  // once hid them from a port's setting.
  auto port = [](int slot, const char* field, const char* value) {
    return [=](MemPage& p) { return SetPortValue(Bridge(p, "B2"), slot, field, value); };
  };
  auto page = [](const char* name, const char* value) {
    return [=](MemPage& p) { return SetPageValue(p, name, value); };
  };
  // Bridge priority is stored in decimal, so 0x1000 reads back as 4096. Port priority is stored in
  // hexadecimal without 0x, so "100" means 256 and exceeds ff, which is 255.
  const Row rows[] = {
      {"bridge priority", bridge("priority", "4096"), "", priorityCell, "4096"},
      {"bridge priority in hexadecimal", bridge("priority", "0x1000"), "", priorityCell, "4096"},
      {"bridge priority out of range", bridge("priority", "70000"), "Bridge.B2: bridge priority '70000' is not a number from 0 to 65535",
       priorityCell, ""},
      {"bridge number", bridge("number", "1f"), "", numberLabel, "1f"},
      {"bridge number 0 takes the next free", bridge("number", "0"), "", numberLabel, ""},
      {"bridge number not hexadecimal", bridge("number", "zz"), "(0 takes the next free number)", numberLabel, "2"},
      {"a bridge field there is not", bridge("colour", "red"), "a bridge sets its priority or number", numberLabel, "2"},
      {"port cost", port(8, "cost", "20"), "", portLabel(2), "20"},
      {"port cost out of range", port(8, "cost", "0"), "Bridge.B2 port 8: cost '0' is not a number from 1 to 200000000",
       portLabel(2), ""},
      {"port priority", port(8, "priority", "40"), "", portLabel(3), "40"},
      {"port priority with 0x", port(8, "priority", "0x40"), "", portLabel(3), "40"},
      {"port priority out of range", port(8, "priority", "100"), "priority '100' is not a hexadecimal number from 0 to ff",
       portLabel(3), ""},
      {"a slot there is not", port(9, "cost", "20"), "a bridge's ports are slots 1 to 8", portLabel(2), ""},
      {"MaxAge", page("MaxAge", "23"), "", setting("MaxAge"), "23"},
      {"a setting in another case", page("hellotime", "1"), "", setting("HelloTime"), "1"},
      {"a word setting", page("ShowLanIDs", "no"), "", setting("ShowLanIDs"), "No"},
      {"MaxAge out of range", page("MaxAge", "40"), "MaxAge '40' is not a number from 6 to 32 (seconds)", setting("MaxAge"),
       "20"},
      {"a setting there is not", page("Colour", "red"), "'Colour' is not a setting that can be set", setting("MaxAge"), "20"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Each row draws its own document, so no value carries over from an earlier row.
    host::Ref<host::MemDocument> doc =
        DrawTopology(ParseTopology("bridge B1\nbridge B2\nlink B1.4 B2.8\n", "net.txt"), "net");
    MemPage& p = *doc->pages().front();
    const std::string before = host::FormatDrawing(*doc);
    const SetOutcome outcome = row.set(p);
    EXPECT_EQ(outcome.failed, "");
    // An empty string is found in any text, so rows that expect success need their own branch.
    if (*row.refused) {
      EXPECT_NE(outcome.refused.find(row.refused), std::string::npos) << outcome.refused;
      EXPECT_EQ(host::FormatDrawing(*doc), before) << "a refused value changes nothing";
    } else {
      EXPECT_TRUE(outcome.Set()) << outcome.refused;
    }
    EXPECT_EQ(row.read(p), row.holds);
  }
}

// Where the drawing has no place for the value, the call says what it
// lacks and changes nothing.
TEST(SettableValues, WhatTheDrawingLacksIsSaidAndNothingChanges) {
  using namespace rstpsim;
  host::Ref<host::MemDocument> doc = DrawTopology(ParseTopology("bridge B1\n", "net.txt"), "net");
  MemPage& p = *doc->pages().front();
  MemShape& b1 = Bridge(p, "B1");
  // Shapes are gathered first and deleted afterwards, so neither list changes while it is being
  // walked.
  std::vector<host::Ref<MemShape>> doomed;
  for (const auto& shape : p.shapes())
    if (shape->name().rfind("MaxAge", 0) == 0) doomed.push_back(shape);
  for (const auto& child : b1.children())
    if (child->name().rfind(vocabulary::kIdOfBridgePrefix, 0) == 0) doomed.push_back(child);
  // One page setting and one number label: a prefix that matched more would delete too much.
  ASSERT_EQ(doomed.size(), 2u);
  for (const auto& shape : doomed) ASSERT_FALSE(host::Failed(shape->Delete()));
  // Taken after the deletions, so the final comparison sees only what the calls below change.
  const std::string before = host::FormatDrawing(*doc);
  // 23 is accepted for MaxAge when its shape exists, so the failure comes from the missing shape
  // and not from the value.
  EXPECT_EQ(SetPageValue(p, "MaxAge", "23").failed, "the page has no MaxAge setting shape");
  EXPECT_EQ(SetBridgeValue(b1, "number", "5").failed, "bridge Bridge.B1 has no number label");
  EXPECT_EQ(ReadPageValue(p, *FindPageSetting("MaxAge")), "");
  EXPECT_EQ(host::FormatDrawing(*doc), before);
}

}  // namespace
