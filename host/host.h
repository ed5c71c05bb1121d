// The host's object model as the add-on sees it: application, documents,
// windows, pages, shapes, cells, connections, events and toolbars.
//
// Every operation returns a Status; a negative one is a failure that callers
// pass on unchanged (they treat it as "absent"). Results come back through
// out-parameters, which are left empty or unchanged on failure.
// Collections are 1-based, like the host's. Those of the drawing (documents,
// pages, shapes, connections, selection) list their members as they were
// when the collection was obtained, so walking one while editing the drawing
// neither skips nor repeats members.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>

#include "host/host_ref.h"

namespace host {

using Status = std::int32_t;

inline constexpr Status kOk = 0;
// The object asked for does not exist (no such shape, cell, item or window,
// or the object has been deleted).
inline constexpr Status kMissing = static_cast<Status>(0x86A54001u);
// An argument the host does not accept (data string 4, unknown section, row
// out of range).
inline constexpr Status kInvalidArgument = static_cast<Status>(0x86A54002u);
// A formula that a numeric cell or the unit conversion cannot read.
inline constexpr Status kBadFormula = static_cast<Status>(0x86A54003u);
// The operation is impossible for this object (gluing a cell that is not a
// connector end, gluing to a cell that is not a connection point, ...).
inline constexpr Status kRefused = static_cast<Status>(0x86A54004u);

inline bool Failed(Status s) { return s < 0; }
// Every operation's status is [[nodiscard]]: a status deliberately not
// looked at is cast to void, with a word on why.

// Host event codes.
enum EventCode : int {
  kEventWindowActivated = 4224,
  kEventWindowTurnedToPage = 704,
  kEventDocumentBeforeClose = 16385,  // may be advised; never raised here
  kEventViewChanged = 703,            // may be advised; never raised here
  kEventSelectionChanged = 701,
  kEventConnectionsAdded = 33024,
  kEventConnectionsDeleted = 16640,
  kEventShapeAdded = 32832,
  kEventBeforeShapeDelete = 16448,
};

// Section numbers of the shape sheet.
enum SectionNumber : int {
  kSectionConnectionPoints = 7,  // columns 0 X, 1 Y; cells Connections.X1, Connections.Y1, ...
  kSectionActions = 240,         // columns 0 Menu, 1 Prompt, 2 Help, 3 Action
  kSectionUser = 242,            // columns 0 Value, 1 Prompt
};
inline constexpr int kActionMenu = 0;
inline constexpr int kActionPrompt = 1;
inline constexpr int kActionHelp = 2;
inline constexpr int kActionAction = 3;
inline constexpr int kUserValue = 0;
inline constexpr int kUserPrompt = 1;
// Row index for AddRow that appends after the last row.
inline constexpr int kRowLast = -2;

// A counted reference to a host object of a known interface. It converts to
// the untyped HostRef the simulation stores, and back with a checked cast.
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(T* object) : ref_(object) {}  // NOLINT: a raw host object adopts a count
  explicit Ref(const HostRef& ref) : ref_(dynamic_cast<T*>(ref.Get()) ? ref : HostRef()) {}
  template <class U, class = std::enable_if_t<std::is_base_of_v<T, U>>>
  Ref(const Ref<U>& other) : ref_(other.Untyped()) {}  // NOLINT: upcast

  T* Get() const { return static_cast<T*>(ref_.Get()); }
  T* operator->() const { return Get(); }
  T& operator*() const { return *Get(); }
  explicit operator bool() const { return static_cast<bool>(ref_); }
  void Reset() { ref_.Reset(); }

  const HostRef& Untyped() const { return ref_; }
  operator const HostRef&() const { return ref_; }  // NOLINT: store in the simulation
  template <class U>
  Ref<U> As() const {
    return Ref<U>(ref_);
  }

  friend bool operator==(const Ref& a, const Ref& b) { return a.ref_ == b.ref_; }

 private:
  HostRef ref_;
};

class Application;
class Document;
class Page;
class Window;
class Shape;
class Cell;
class Connect;
class Event;
class EventList;
class EventSink;
class UIObject;  // host/toolbar.h

// An ordered, 1-based list of host objects of one kind.
template <class T>
class Collection : public HostObject {
 public:
  [[nodiscard]] virtual Status GetCount(int& count) = 0;
  [[nodiscard]] virtual Status GetItem(int index, Ref<T>& item) = 0;
};

using Documents = Collection<Document>;
using Pages = Collection<Page>;
using Connects = Collection<Connect>;
// The shapes a window has selected.
using Selection = Collection<Shape>;

// The top-level shapes of a page or the sub-shapes of a group, back to front.
class Shapes : public Collection<Shape> {
 public:
  // Finds a shape by its unique ID text among these shapes and everything
  // they contain, so a page's collection finds the shapes inside its groups.
  [[nodiscard]] virtual Status GetItemByUniqueId(const std::string& unique_id, Ref<Shape>& item) = 0;
};

// The running host: its documents, active window and page, event list,
// toolbars, add-ons, message boxes, unique identifiers and units.
class Application : public HostObject {
 public:
  [[nodiscard]] virtual Status GetDocuments(Ref<Documents>& documents) = 0;
  [[nodiscard]] virtual Status GetActiveWindow(Ref<Window>& window) = 0;
  [[nodiscard]] virtual Status GetActivePage(Ref<Page>& page) = 0;
  [[nodiscard]] virtual Status GetEventList(Ref<EventList>& events) = 0;
  // A fresh copy of the built-in toolbars, to be changed and installed.
  [[nodiscard]] virtual Status GetBuiltInToolbars(int flags, Ref<UIObject>& ui) = 0;
  [[nodiscard]] virtual Status SetCustomToolbars(const Ref<UIObject>& ui) = 0;
  // Runs the loaded add-on of that name with an argument text, as a toolbar
  // button or a RUNADDONWARGS("name","args") action formula does.
  [[nodiscard]] virtual Status RunAddon(const std::string& name, const std::string& args) = 0;
  // A modal message box with one OK button, owned by the active window.
  [[nodiscard]] virtual Status ShowMessageBox(const std::string& caption, const std::string& text) = 0;
  // A fresh universally unique identifier, as {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}.
  [[nodiscard]] virtual Status NewUuid(std::string& uuid) = 0;
  // A formula text as inches: a bare number is inches; in, ft, mm, cm and pt convert.
  [[nodiscard]] virtual Status FormulaToInches(const std::string& formula, double& inches) = 0;
};

// One drawing file: a name and its pages.
class Document : public HostObject {
 public:
  [[nodiscard]] virtual Status GetName(std::string& name) = 0;
  [[nodiscard]] virtual Status GetPages(Ref<Pages>& pages) = 0;
};

// A drawing page and its top-level shapes.
class Page : public HostObject {
 public:
  [[nodiscard]] virtual Status GetName(std::string& name) = 0;
  [[nodiscard]] virtual Status GetShapes(Ref<Shapes>& shapes) = 0;
};

// A drawing window: the page it shows and what is selected on it.
class Window : public HostObject {
 public:
  [[nodiscard]] virtual Status GetPage(Ref<Page>& page) = 0;
  [[nodiscard]] virtual Status GetSelection(Ref<Selection>& selection) = 0;
};

// A shape on a page, possibly a group of sub-shapes or a connector (a 1-D
// shape with the end cells BeginX, BeginY, EndX and EndY).
class Shape : public HostObject {
 public:
  // The universal name; copies carry a suffix such as Bridge.2.
  [[nodiscard]] virtual Status GetName(std::string& name) = 0;
  // Made on first request and stable from then on.
  [[nodiscard]] virtual Status GetUniqueId(std::string& unique_id) = 0;
  [[nodiscard]] virtual Status GetText(std::string& text) = 0;
  [[nodiscard]] virtual Status SetText(const std::string& text) = 0;
  // The data strings Data1, Data2 and Data3 (n = 1, 2 or 3).
  [[nodiscard]] virtual Status GetData(int n, std::string& data) = 0;
  [[nodiscard]] virtual Status SetData(int n, const std::string& data) = 0;
  [[nodiscard]] virtual Status GetShapes(Ref<Shapes>& shapes) = 0;
  // The group holding this shape; kMissing for a shape directly on a page.
  [[nodiscard]] virtual Status GetParent(Ref<Shape>& parent) = 0;

  [[nodiscard]] virtual Status GetCell(const std::string& name, Ref<Cell>& cell) = 0;
  [[nodiscard]] virtual Status GetCellSrc(int section, int row, int column, Ref<Cell>& cell) = 0;
  // Whether the cell exists on this shape (local_only false also counts
  // inherited cells; shapes here inherit nothing, so both answers agree).
  [[nodiscard]] virtual Status CellExists(const std::string& name, bool local_only, bool& exists) = 0;
  [[nodiscard]] virtual Status CellExistsSrc(int section, int row, int column, bool local_only, bool& exists) = 0;
  // Inserts a row before `row` (kRowLast appends), making the section when
  // the shape has none; `added` is the new row's index.
  [[nodiscard]] virtual Status AddRow(int section, int row, int tag, int& added) = 0;
  // Removes the whole section with its rows; a missing section is no error.
  [[nodiscard]] virtual Status DeleteSection(int section) = 0;

  // One step in the z-order of the shape's page or group.
  [[nodiscard]] virtual Status BringForward() = 0;
  [[nodiscard]] virtual Status SendBackward() = 0;

  // Connections whose from-sheet is this shape (a connector's glued ends).
  [[nodiscard]] virtual Status GetOutgoingConnects(Ref<Connects>& connects) = 0;
  // Connections whose to-sheet is this shape (connectors glued to it).
  [[nodiscard]] virtual Status GetIncomingConnects(Ref<Connects>& connects) = 0;
};

// One cell of a shape's sheet.
class Cell : public HostObject {
 public:
  // The formula exactly as written; a text in double quotes is a string formula.
  [[nodiscard]] virtual Status GetFormula(std::string& formula) = 0;
  // Writing a glued connector end's X or Y formula breaks its glue.
  [[nodiscard]] virtual Status SetFormula(const std::string& formula) = 0;
  [[nodiscard]] virtual Status GetName(std::string& name) = 0;
  // Glues this connector end cell (BeginX/Y, EndX/Y) to a connection point
  // cell of another shape: the end moves onto the point and is connected.
  [[nodiscard]] virtual Status GlueTo(const Ref<Cell>& connection_point) = 0;
};

// A glued connector end: the connector and its end cell, the shape and the
// connection point cell it is glued to.
class Connect : public HostObject {
 public:
  [[nodiscard]] virtual Status GetFromSheet(Ref<Shape>& shape) = 0;
  [[nodiscard]] virtual Status GetFromCell(Ref<Cell>& cell) = 0;
  [[nodiscard]] virtual Status GetToSheet(Ref<Shape>& shape) = 0;
  [[nodiscard]] virtual Status GetToCell(Ref<Cell>& cell) = 0;
};

// Receives the events it is advised for, synchronously inside the edit that
// raises them. `subject` is the window (window and selection events), the
// shape (shape events) or a Connects collection (connection events).
// The application holds an advised sink, so a sink that held the
// application in return would keep both alive.
class EventSink : public HostObject {
 public:
  virtual void OnHostEvent(int code, const HostRef& subject) = 0;
};

// The application's list of advised events.
class EventList : public HostObject {
 public:
  [[nodiscard]] virtual Status AddAdvise(int code, const Ref<EventSink>& sink, Ref<Event>& event) = 0;
};

// One advise; deleting it stops its events at once.
class Event : public HostObject {
 public:
  [[nodiscard]] virtual Status Delete() = 0;
};

}  // namespace host
