// The in-memory drawing host: the host's object model kept in memory, with
// the editing a user does (drop, copy, delete, move, glue, select) for front
// ends and tests.
//
// Ownership runs down the tree: the application owns documents and windows,
// a document its pages, a page its shapes and connections, a shape its
// cells and sub-shapes. Back pointers are plain and are cut when an object
// leaves the tree, so a reference kept to a deleted shape or cell stays safe
// and every call on it answers kMissing.
//
// Events are raised synchronously inside the edit, after the drawing is in
// its new state (before, for a shape about to be deleted).
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "host/addon_entry.h"
#include "host/host.h"
#include "host/toolbar.h"

namespace host {

class MemApplication;
class MemDocument;
class MemPage;
class MemShape;
class MemCell;
class MemConnect;
class MemWindow;
class MemUIObject;

// Failures injected into named operations ("Shape.GetName", "Shapes.GetItem",
// "ToolbarItems.Add", ...), for tests of how callers pass them on.
class FaultTable {
 public:
  // From the (skip + 1)-th call of `op` on, every call fails with `status`.
  void Inject(std::string op, Status status, int skip = 0);
  void Clear() { faults_.clear(); }
  Status Check(std::string_view op);

 private:
  struct Fault {
    Status status;
    int skip;
  };
  std::map<std::string, Fault, std::less<>> faults_;
};

Status CheckFault(FaultTable* faults, std::string_view op);

// A version 4 UUID in the host's brace form.
std::string MakeUuid(std::mt19937_64& random);

// A snapshot list of host objects.
template <class T, class Base = Collection<T>>
class MemList : public Base {
 public:
  MemList(std::shared_ptr<FaultTable> faults, std::string name, std::vector<Ref<T>> items)
      : faults_(std::move(faults)), name_(std::move(name)), items_(std::move(items)) {}
  [[nodiscard]] Status GetCount(int& count) override {
    if (Status s = CheckFault(faults_.get(), name_ + ".GetCount"); Failed(s)) return s;
    count = static_cast<int>(items_.size());
    return kOk;
  }
  [[nodiscard]] Status GetItem(int index, Ref<T>& item) override {
    if (Status s = CheckFault(faults_.get(), name_ + ".GetItem"); Failed(s)) return s;
    if (index < 1 || index > static_cast<int>(items_.size())) return kMissing;
    item = items_[static_cast<std::size_t>(index - 1)];
    return kOk;
  }

 protected:
  std::shared_ptr<FaultTable> faults_;
  std::string name_;
  std::vector<Ref<T>> items_;
};

class MemShapes : public MemList<Shape, Shapes> {
 public:
  using MemList::MemList;
  [[nodiscard]] Status GetItemByUniqueId(const std::string& unique_id, Ref<Shape>& item) override;
};

// A message box as the in-memory host showed it.
struct MessageBoxRecord {
  Ref<Window> owner;  // the window active at the time, possibly empty
  std::string caption;
  std::string text;
};

class MemApplication : public Application {
 public:
  static Ref<MemApplication> Create();
  ~MemApplication() override;

  [[nodiscard]] Status GetDocuments(Ref<Documents>& documents) override;
  [[nodiscard]] Status GetActiveWindow(Ref<Window>& window) override;
  [[nodiscard]] Status GetActivePage(Ref<Page>& page) override;
  [[nodiscard]] Status GetEventList(Ref<EventList>& events) override;
  [[nodiscard]] Status GetBuiltInToolbars(int flags, Ref<UIObject>& ui) override;
  [[nodiscard]] Status SetCustomToolbars(const Ref<UIObject>& ui) override;
  [[nodiscard]] Status RunAddon(const std::string& name, const std::string& args) override;
  [[nodiscard]] Status ShowMessageBox(const std::string& caption, const std::string& text) override;
  [[nodiscard]] Status NewUuid(std::string& uuid) override;
  [[nodiscard]] Status FormulaToInches(const std::string& formula, double& inches) override;

  // Documents. A new document has no pages; AddDocument takes one built
  // apart (as the file reader does) into the application.
  Ref<MemDocument> NewDocument(const std::string& name);
  Status AddDocument(const Ref<MemDocument>& document);
  // Closes the document's windows and drops it.
  void CloseDocument(const Ref<MemDocument>& document);
  const std::vector<Ref<MemDocument>>& documents() const { return documents_; }
  // Opens a drawing file as a new document; on failure nothing is added and
  // `error` names the file and what is wrong.
  Status OpenDrawing(const std::filesystem::path& path, Ref<MemDocument>& document,
                     std::string& error);

  // Windows. A new window shows the page and becomes the active one.
  Ref<MemWindow> OpenWindow(const Ref<MemPage>& page);
  void CloseWindow(const Ref<MemWindow>& window);
  const Ref<MemWindow>& active_window() const { return active_window_; }
  const std::vector<Ref<MemWindow>>& windows() const { return windows_; }

  // Add-on libraries: load sends load then enumerate; unload sends end then
  // unload. Send passes any other message to the add-on of that name.
  Status LoadLibrary(AddonEntry entry);
  Status UnloadLibrary(AddonEntry entry);
  Status SendAddonMessage(const std::string& addon, int code, bool* enabled = nullptr);
  // What the user's click does: an enabled button runs its add-on; a shape's
  // action row runs its RUNADDONWARGS("name","args") formula.
  Status PressButton(const Ref<ToolbarItem>& item);
  Status RunShapeAction(const Ref<MemShape>& shape, int row);
  const Ref<MemUIObject>& custom_toolbars() const { return custom_toolbars_; }

  const std::vector<MessageBoxRecord>& messages() const { return messages_; }
  void ClearMessages() { messages_.clear(); }

  // Makes the generated unique IDs repeatable.
  void SeedUuids(std::uint64_t seed) { uuid_random_.seed(seed); }
  FaultTable& faults() { return *faults_; }
  const std::shared_ptr<FaultTable>& shared_faults() const { return faults_; }

  // Calls every sink advised for `code` that is still advised when its turn
  // comes; sinks may edit the drawing and advise or delete events meanwhile.
  void Raise(int code, const HostRef& subject);
  int AdviseCount(int code) const;

 private:
  friend class MemEventList;
  friend class MemEvent;
  friend class MemWindow;
  MemApplication();
  void Activate(const Ref<MemWindow>& window);

  struct Advise {
    int code;
    Ref<EventSink> sink;
    Ref<Event> event;
  };
  struct Library {
    AddonEntry entry;
    std::vector<AddonDescriptor> addons;
  };

  std::shared_ptr<FaultTable> faults_;
  std::vector<Ref<MemDocument>> documents_;
  std::vector<Ref<MemWindow>> windows_;
  Ref<MemWindow> active_window_;
  Ref<EventList> event_list_;
  std::vector<Advise> advises_;
  std::vector<Library> libraries_;
  Ref<MemUIObject> custom_toolbars_;
  std::vector<MessageBoxRecord> messages_;
  std::mt19937_64 uuid_random_;

 public:
  std::mt19937_64& uuid_random() { return uuid_random_; }
};

class MemDocument : public Document {
 public:
  explicit MemDocument(std::string name) : name_(std::move(name)) {}
  ~MemDocument() override;

  [[nodiscard]] Status GetName(std::string& name) override;
  [[nodiscard]] Status GetPages(Ref<Pages>& pages) override;

  Ref<MemPage> AddPage(const std::string& name);
  const std::vector<Ref<MemPage>>& pages() const { return pages_; }
  const std::string& name() const { return name_; }
  void set_name(std::string name) { name_ = std::move(name); }
  // Writes the document as a drawing file (a new file renamed over the old).
  Status Save(const std::filesystem::path& path, std::string& error) const;

  MemApplication* app() const { return app_; }

 private:
  friend class MemApplication;
  MemApplication* app_ = nullptr;
  std::string name_;
  std::vector<Ref<MemPage>> pages_;
};

class MemPage : public Page {
 public:
  MemPage(MemDocument* document, std::string name)
      : document_(document), name_(std::move(name)) {}
  ~MemPage() override;

  [[nodiscard]] Status GetName(std::string& name) override;
  [[nodiscard]] Status GetShapes(Ref<Shapes>& shapes) override;

  // Puts a shape built apart (a stencil shape, a copy) onto the page: every
  // shape of it gets a page ID and a name unique on the page (a taken name
  // gets the suffix "." and the ID, as copies do). Raises shape added.
  Status Drop(const Ref<MemShape>& shape);
  // Drops a copy of a shape of this page (without unique IDs or glue).
  Status Duplicate(const Ref<MemShape>& shape, Ref<MemShape>& copy);

  const std::vector<Ref<MemShape>>& shapes() const { return shapes_; }
  const std::vector<Ref<MemConnect>>& connects() const { return connects_; }
  // Any shape of the page, sub-shapes included.
  Ref<MemShape> FindByName(const std::string& name) const;
  Ref<MemShape> FindById(int id) const;
  std::vector<Ref<MemShape>> AllShapes() const;  // pre-order, back to front

  const std::string& name() const { return name_; }
  std::string width = "11 in";
  std::string height = "8.5 in";
  int next_id() const { return next_id_; }

  MemDocument* document() const { return document_; }
  MemApplication* app() const { return document_ ? document_->app() : nullptr; }

 private:
  friend class MemShape;
  friend class MemCell;
  friend class MemDocument;
  friend class DrawingReader;
  void Raise(int code, const HostRef& subject);
  Status Fault(std::string_view op);
  bool NameTaken(const std::string& name, const MemShape* except) const;
  // Re-places the glued connector ends that `moved` (a shape whose geometry
  // changed) carries or is glued to, on their connection points.
  void FollowGlue(const MemShape* moved);
  void Place(const MemConnect& connect);
  Ref<MemConnect> ConnectOfEnd(const MemShape* connector, bool begin) const;
  // The connections that start (from) or end on the shape, in glue order.
  const std::vector<Ref<MemConnect>>& ConnectsOf(const MemShape* shape, bool from) const;
  void AddConnect(const Ref<MemConnect>& connect);
  // Removes the connections, raising one connections-deleted event for them.
  void RemoveConnects(const std::vector<Ref<MemConnect>>& gone);
  void Detach();

  MemDocument* document_;
  std::string name_;
  std::vector<Ref<MemShape>> shapes_;
  std::vector<Ref<MemConnect>> connects_;
  // connects_ by the shape each starts and ends on, so that a shape's
  // connections are found without a search of the page.
  std::unordered_map<const MemShape*, std::vector<Ref<MemConnect>>> from_index_, to_index_;
  std::unordered_set<std::string> names_;  // of every shape on the page
  int next_id_ = 1;
};

enum class ShapeKind { k2D, kConnector };

class MemShape : public Shape {
 public:
  // A new shape apart from any page, with the standard cells of its kind.
  static Ref<MemShape> Create(const std::string& name, ShapeKind kind);
  ~MemShape() override;

  [[nodiscard]] Status GetName(std::string& name) override;
  [[nodiscard]] Status GetUniqueId(std::string& unique_id) override;
  [[nodiscard]] Status GetText(std::string& text) override;
  [[nodiscard]] Status SetText(const std::string& text) override;
  [[nodiscard]] Status GetData(int n, std::string& data) override;
  [[nodiscard]] Status SetData(int n, const std::string& data) override;
  [[nodiscard]] Status GetShapes(Ref<Shapes>& shapes) override;
  [[nodiscard]] Status GetParent(Ref<Shape>& parent) override;
  [[nodiscard]] Status GetCell(const std::string& name, Ref<Cell>& cell) override;
  [[nodiscard]] Status GetCellSrc(int section, int row, int column, Ref<Cell>& cell) override;
  [[nodiscard]] Status CellExists(const std::string& name, bool local_only, bool& exists) override;
  [[nodiscard]] Status CellExistsSrc(int section, int row, int column, bool local_only, bool& exists) override;
  [[nodiscard]] Status AddRow(int section, int row, int tag, int& added) override;
  [[nodiscard]] Status DeleteSection(int section) override;
  [[nodiscard]] Status BringForward() override;
  [[nodiscard]] Status SendBackward() override;
  [[nodiscard]] Status GetOutgoingConnects(Ref<Connects>& connects) override;
  [[nodiscard]] Status GetIncomingConnects(Ref<Connects>& connects) override;

  // Building and inspecting (also on shapes apart from a page).
  Status AddChild(const Ref<MemShape>& child);
  // Sets a cell's formula, adding the cell when the shape has none of that name.
  Status Set(const std::string& cell_name, const std::string& formula);
  std::string Formula(const std::string& cell_name) const;  // empty when absent
  double Inches(const std::string& cell_name) const;        // 0 when absent or unreadable
  // Appends a connection point at (x, y) inches from the shape's lower left
  // corner; its cells are Connections.X<n>, Connections.Y<n>.
  int AddConnectionPoint(double x, double y);
  // The user's delete: shape about to be deleted, connections deleted, and
  // selection changed for windows that had it selected.
  Status Delete();
  // A copy apart from any page, without unique IDs.
  Ref<MemShape> Clone() const;
  // Where a point of the shape's own coordinates lies on the page.
  void ToPage(double& x, double& y) const;

  ShapeKind kind() const { return kind_; }
  int id() const { return id_; }
  const std::string& name() const { return name_; }
  Status Rename(const std::string& name);
  const std::string& text() const { return text_; }
  const std::string& data(int n) const { return data_[static_cast<std::size_t>(n - 1)]; }
  const std::string& unique_id() const { return unique_id_; }
  const std::vector<Ref<MemShape>>& children() const { return children_; }
  MemShape* parent() const { return parent_; }
  MemPage* page() const { return page_; }
  bool deleted() const { return deleted_; }

  struct Row {
    int tag = 0;
    std::vector<Ref<MemCell>> cells;
  };
  const std::vector<Ref<MemCell>>& cells() const { return cells_; }
  const std::map<int, std::vector<Row>>& sections() const { return sections_; }
  // Any cell by name, section cells included, in constant time.
  Ref<MemCell> FindCell(const std::string& name) const;

 private:
  friend class MemCell;
  friend class MemPage;
  friend class DrawingReader;
  MemShape(std::string name, ShapeKind kind) : name_(std::move(name)), kind_(kind) {}
  Status Fault(std::string_view op) const;
  Status Usable(std::string_view op) const;  // fault, then kMissing when deleted
  std::vector<Ref<MemShape>>& Siblings();
  void ForEach(void (*visit)(MemShape&, void*), void* context);
  void MarkDeleted();
  int RowIndexOf(const MemCell* cell) const;
  MemCell* AddCell(const std::string& name, const std::string& formula);
  bool IsGeometryCell(const MemCell* cell) const;
  Ref<MemShape> CloneAlone() const;  // without sub-shapes

  MemPage* page_ = nullptr;
  MemShape* parent_ = nullptr;
  bool deleted_ = false;
  int id_ = 0;
  std::string name_;
  ShapeKind kind_;
  std::string unique_id_;
  std::string text_;
  std::array<std::string, 3> data_;
  std::vector<Ref<MemCell>> cells_;
  std::unordered_map<std::string, MemCell*> cell_names_;  // of cells_, the first of a name
  std::map<int, std::vector<Row>> sections_;
  std::vector<Ref<MemShape>> children_;
};

// Columns of each section this host keeps; other section numbers are refused.
int SectionColumns(int section);
// The formula every new shape of the kind has in that cell; null for a cell
// that is not one of the standard cells.
const char* StandardFormula(ShapeKind kind, const std::string& cell_name);

class MemCell : public Cell {
 public:
  [[nodiscard]] Status GetFormula(std::string& formula) override;
  [[nodiscard]] Status SetFormula(const std::string& formula) override;
  [[nodiscard]] Status GetName(std::string& name) override;
  [[nodiscard]] Status GlueTo(const Ref<Cell>& connection_point) override;

  const std::string& formula() const { return formula_; }
  std::string name() const;
  MemShape* shape() const { return shape_; }
  int section() const { return section_; }
  int column() const { return column_; }
  int row() const;  // -1 for a cell outside the sections

 private:
  friend class MemShape;
  friend class MemPage;
  friend class DrawingReader;
  MemCell(MemShape* shape, std::string name, int section, int column, std::string formula)
      : shape_(shape), name_(std::move(name)), section_(section), column_(column),
        formula_(std::move(formula)) {}
  Status Usable(std::string_view op) const;

  MemShape* shape_;
  std::string name_;  // cells outside the sections only
  int section_;       // 0 outside the sections
  int column_;
  std::string formula_;
};

class MemConnect : public Connect {
 public:
  MemConnect(Ref<MemShape> from, Ref<MemCell> from_cell, Ref<MemShape> to, Ref<MemCell> to_cell)
      : from_(std::move(from)), from_cell_(std::move(from_cell)), to_(std::move(to)),
        to_cell_(std::move(to_cell)) {}
  [[nodiscard]] Status GetFromSheet(Ref<Shape>& shape) override;
  [[nodiscard]] Status GetFromCell(Ref<Cell>& cell) override;
  [[nodiscard]] Status GetToSheet(Ref<Shape>& shape) override;
  [[nodiscard]] Status GetToCell(Ref<Cell>& cell) override;

  const Ref<MemShape>& from() const { return from_; }
  const Ref<MemCell>& from_cell() const { return from_cell_; }
  const Ref<MemShape>& to() const { return to_; }
  const Ref<MemCell>& to_cell() const { return to_cell_; }

 private:
  Status Fault(std::string_view op) const;
  Ref<MemShape> from_;
  Ref<MemCell> from_cell_;
  Ref<MemShape> to_;
  Ref<MemCell> to_cell_;
};

class MemWindow : public Window {
 public:
  [[nodiscard]] Status GetPage(Ref<Page>& page) override;
  [[nodiscard]] Status GetSelection(Ref<Selection>& selection) override;

  // Makes this the active window; raises window activated when it was not.
  void Activate();
  // Turns to another page of the application's documents: the selection is
  // emptied and window turned to page raised (nothing for the page shown).
  Status TurnTo(const Ref<MemPage>& page);
  // Selects shapes of the window's page; raises selection changed when the
  // selection differs.
  Status Select(const std::vector<Ref<MemShape>>& shapes);
  Status SelectNone() { return Select({}); }

  const Ref<MemPage>& page() const { return page_; }
  const std::vector<Ref<MemShape>>& selection() const { return selection_; }

 private:
  friend class MemApplication;
  friend class MemShape;
  MemWindow(MemApplication* app, Ref<MemPage> page) : app_(app), page_(std::move(page)) {}
  // Drops deleted shapes; true when the selection changed.
  bool Prune();

  MemApplication* app_;
  Ref<MemPage> page_;
  std::vector<Ref<MemShape>> selection_;
};

}  // namespace host
