// An application with one document, one page and a window on it, and a sink
// that records every event it is advised for.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/memory_host.h"
#include "host/stencil.h"

namespace host::testing {

struct SeenEvent {
  int code;
  HostRef subject;
};

class RecordingSink : public EventSink {
 public:
  void OnHostEvent(int code, const HostRef& subject) override {
    seen.push_back({code, subject});
    if (during) during(code, subject);
  }
  std::vector<int> Codes() const {
    std::vector<int> codes;
    for (const auto& e : seen) codes.push_back(e.code);
    return codes;
  }
  std::vector<SeenEvent> seen;
  std::function<void(int, const HostRef&)> during;  // runs inside the edit
};

inline constexpr int kAllEvents[] = {
    kEventWindowActivated, kEventWindowTurnedToPage, kEventDocumentBeforeClose, kEventViewChanged,
    kEventSelectionChanged, kEventConnectionsAdded,  kEventConnectionsDeleted,  kEventShapeAdded,
    kEventBeforeShapeDelete,
};

class HostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app = MemApplication::Create();
    doc = app->NewDocument("test");
    page = doc->AddPage("Page-1");
    window = app->OpenWindow(page);
    sink = Ref<RecordingSink>(new RecordingSink());
    Ref<EventList> list;
    ASSERT_EQ(app->GetEventList(list), kOk);
    for (int code : kAllEvents) {
      Ref<Event> e;
      ASSERT_EQ(list->AddAdvise(code, sink, e), kOk);
      events.push_back(e);
    }
  }

  Ref<MemShape> Drop(Ref<MemShape> shape) {
    EXPECT_EQ(page->Drop(shape), kOk);
    return shape;
  }

  // Cells and names through the interface, as the add-on reads them.
  static std::string NameOf(const Ref<Shape>& s) {
    std::string n;
    EXPECT_EQ(s->GetName(n), kOk);
    return n;
  }
  static std::string NameOf(const Ref<Cell>& c) {
    std::string n;
    EXPECT_EQ(c->GetName(n), kOk);
    return n;
  }
  static std::string FormulaOf(const Ref<MemShape>& s, const std::string& cell) {
    Ref<Cell> c;
    EXPECT_EQ(s->GetCell(cell, c), kOk) << cell;
    std::string f;
    if (c) (void)c->GetFormula(f);
    return f;
  }
  static Ref<Cell> CellOf(const Ref<MemShape>& s, const std::string& name) {
    Ref<Cell> c;
    EXPECT_EQ(s->GetCell(name, c), kOk) << name;
    return c;
  }
  static std::vector<Ref<Connect>> Items(const Ref<Connects>& connects) {
    int n = 0;
    EXPECT_EQ(connects->GetCount(n), kOk);
    std::vector<Ref<Connect>> items;
    for (int i = 1; i <= n; ++i) {
      Ref<Connect> c;
      EXPECT_EQ(connects->GetItem(i, c), kOk);
      items.push_back(c);
    }
    return items;
  }
  static std::vector<Ref<Connect>> Outgoing(const Ref<MemShape>& s) {
    Ref<Connects> c;
    EXPECT_EQ(s->GetOutgoingConnects(c), kOk);
    return Items(c);
  }
  static std::vector<Ref<Connect>> Incoming(const Ref<MemShape>& s) {
    Ref<Connects> c;
    EXPECT_EQ(s->GetIncomingConnects(c), kOk);
    return Items(c);
  }
  static Ref<Shape> FromSheet(const Ref<Connect>& c) {
    Ref<Shape> s;
    EXPECT_EQ(c->GetFromSheet(s), kOk);
    return s;
  }
  static Ref<Shape> ToSheet(const Ref<Connect>& c) {
    Ref<Shape> s;
    EXPECT_EQ(c->GetToSheet(s), kOk);
    return s;
  }
  static Ref<Cell> FromCell(const Ref<Connect>& c) {
    Ref<Cell> x;
    EXPECT_EQ(c->GetFromCell(x), kOk);
    return x;
  }
  static Ref<Cell> ToCell(const Ref<Connect>& c) {
    Ref<Cell> x;
    EXPECT_EQ(c->GetToCell(x), kOk);
    return x;
  }

  Ref<MemApplication> app;
  Ref<MemDocument> doc;
  Ref<MemPage> page;
  Ref<MemWindow> window;
  Ref<RecordingSink> sink;
  std::vector<Ref<Event>> events;
};

}  // namespace host::testing
