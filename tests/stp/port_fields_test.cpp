// The port's field list against the class it describes: every member is on
// the list, in declaration order, and a clone carries every variable.
#include "stp/port_fields.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "sim/scenario.h"
#include "sim/world.h"
#include "stp/network_builder.h"

namespace {

struct Extent {
  const char* name;
  std::uintptr_t begin;
  std::size_t size;
  std::size_t align;
};

template <class T>
Extent ExtentOf(const char* name, T& member) {
  using V = std::remove_cvref_t<T>;
  return {name, reinterpret_cast<std::uintptr_t>(&member), sizeof(V), alignof(V)};
}

BridgeSettings OfRevision(StpRevision revision) {
  BridgeSettings settings;
  settings.revision = revision;
  return settings;
}

// Under either revision; a 2004 port archives a list of its own besides.
class PortFieldsTest : public ::testing::TestWithParam<StpRevision> {
 protected:
  PortFieldsTest() {
    net.Join({1, 1}, {2, 1});
    net.Start();
  }
  StpPort& LivePort(SimWorld& w) const { return *w.FindBridge(1)->PortAt(1); }
  std::vector<PortField> Archived() const {
    std::vector<PortField> fields(std::begin(kPortFields), std::end(kPortFields));
    if (GetParam() == StpRevision::Rev2004)
      fields.insert(fields.end(), std::begin(kPortFields2004), std::end(kPortFields2004));
    return fields;
  }

  SimScenario scenario{"fields"};
  NetworkBuilder net{scenario, OfRevision(GetParam())};
};

// A member missing from the list leaves a hole between its neighbours that
// alignment cannot explain; one out of order breaks the ascending addresses.
TEST_P(PortFieldsTest, TheListCoversEveryMemberInDeclarationOrder) {
  StpPort& port = LivePort(*scenario.tail);
  std::vector<Extent> extents;
  for (const PortField& field : kPortFields)
    VisitPortField(port, field, [&](auto& member) { extents.push_back(ExtentOf(field.name, member)); });
  // Not archived: the activity listing's column mark, the change marks, the
  // place in the world's walk of its ports and in the change test's marks,
  // and the revision, which the class names.
  extents.push_back(ExtentOf("listed", port.listed));
  extents.push_back(ExtentOf("touched", port.touched));
  extents.push_back(ExtentOf("unchecked", port.unchecked));
  extents.push_back(ExtentOf("walkOrder", port.walkOrder));
  extents.push_back(ExtentOf("marksIndex", port.marksIndex));
  extents.push_back(ExtentOf("v2004", port.v2004));
  // Last of the class: what only 2004 ports archive.
  for (const PortField& field : kPortFields2004)
    VisitPortField(port, field, [&](auto& member) { extents.push_back(ExtentOf(field.name, member)); });

  const auto base = reinterpret_cast<std::uintptr_t>(&port);
  std::uintptr_t end = base + sizeof(CObject);
  const char* previous = "the base class";
  for (const Extent& e : extents) {
    ASSERT_GE(e.begin, end) << e.name << " is declared before " << previous << " but listed after it";
    EXPECT_LT(e.begin - end, e.align) << "a member between " << previous << " and " << e.name
                                      << " is not on the field list";
    end = e.begin + e.size;
    previous = e.name;
  }
  EXPECT_LT(base + sizeof(StpPort) - end, alignof(StpPort))
      << "a member after " << previous << " is not on the field list";
}

// Gives each variable a value unlike its neighbours' and unlike what the
// network has: the nth field gets values from n.
struct Mark {
  int n;
  void operator()(bool& v) const { v = !v; }
  void operator()(std::uint8_t& v) const { v = static_cast<std::uint8_t>(200 + n); }
  void operator()(std::int32_t& v) const { v = 100000 + n; }
  void operator()(PortId& v) const { v = PortId(static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n + 1)); }
  void operator()(StpPriVect& v) const {
    v.rootPathCost = static_cast<std::uint32_t>(7000 + n);
    v.bridgePortId = PortId(static_cast<std::uint8_t>(n), 3);
  }
  void operator()(StpTimes& v) const { v.messageAge = static_cast<std::uint16_t>(300 + n); }
  template <class T>
  void operator()(T&) const {}  // links, tasks, queues: the clone tests cover them
};

bool Same(const bool& a, const bool& b) { return a == b; }
bool Same(const std::uint8_t& a, const std::uint8_t& b) { return a == b; }
bool Same(const std::int32_t& a, const std::int32_t& b) { return a == b; }
bool Same(const PortId& a, const PortId& b) { return a == b; }
bool Same(const StpPriVect& a, const StpPriVect& b) { return ComparePriVect(a, b, true) == 0; }
bool Same(const StpTimes& a, const StpTimes& b) { return a == b; }
template <class T>
bool Same(const T&, const T&) {
  return true;
}

TEST_P(PortFieldsTest, ACloneCarriesEveryVariable) {
  StpPort& port = LivePort(*scenario.tail);
  int n = 0;
  for (const PortField& field : Archived()) VisitPortField(port, field, Mark{n++});
  std::unique_ptr<SimWorld> copy(scenario.tail->Clone());
  StpPort& copied = LivePort(*copy);
  EXPECT_EQ(copied.v2004, port.v2004);
  for (const PortField& field : Archived()) {
    bool same = false;
    VisitPortField(port, field, [&](auto& mine) {
      VisitPortField(copied, field, [&](auto& theirs) {
        if constexpr (std::is_same_v<decltype(mine), decltype(theirs)>) same = Same(mine, theirs);
      });
    });
    EXPECT_TRUE(same) << field.name << " is not carried by a clone";
  }
}

INSTANTIATE_TEST_SUITE_P(Revisions, PortFieldsTest, ::testing::Values(StpRevision::D8, StpRevision::Rev2004),
                         [](const auto& revision) { return revision.param == StpRevision::D8 ? "D8" : "Rev2004"; });

TEST(PortFieldListTest, NamesAreUniqueAndFindable) {
  for (const PortField& field : kPortFields) EXPECT_EQ(FindPortField(field.name), &field) << field.name;
  for (const PortField& field : kPortFields2004) EXPECT_EQ(FindPortField(field.name), &field) << field.name;
  EXPECT_EQ(FindPortField("noSuchVariable"), nullptr);
}

}  // namespace
