// Shapes and their cells in the in-memory host.
#include <algorithm>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "host/formula.h"
#include "host/memory_host.h"
#include "vocabulary/names.h"

namespace host {

namespace {

// These tables feed both Create and StandardFormula, so the cells a new shape starts with and the
// defaults reported for them agree.
struct StandardCell {
  const char* name;
  const char* formula;
};

// The local pin starts at the middle of the 1 by 1 inch box. Its formulas are plain lengths, so
// changing Width or Height later does not move it.
const StandardCell k2DCells[] = {
    {"PinX", "0 in"}, {"PinY", "0 in"}, {"Width", "1 in"}, {"Height", "1 in"},
    {"LocPinX", "0.5 in"}, {"LocPinY", "0.5 in"},
};
// A new connector runs from (0, 0) to (1, 0) inches.
const StandardCell kConnectorCells[] = {
    {vocabulary::kBeginX, "0 in"}, {"BeginY", "0 in"}, {vocabulary::kEndX, "1 in"}, {"EndY", "0 in"},
};
const StandardCell kCommonCells[] = {
    {vocabulary::kLineWeight, "0.72 pt"}, {vocabulary::kLineColor, "0"}, {vocabulary::kLinePattern, "1"},
    {"FillForegnd", "1"}, {"FillPattern", "1"},
    {vocabulary::kBeginArrow, "0"}, {vocabulary::kEndArrow, "0"}, {vocabulary::kBeginArrowSize, "2"}, {vocabulary::kEndArrowSize, "2"},
    {"Char.Size", "8 pt"},
};

// Cells whose formula must parse as a length and whose change makes glued connectors follow; see
// IsGeometryCell.
const char* const kNumericCells[] = {"PinX", "PinY", "Width", "Height", "LocPinX", "LocPinY",
                                     vocabulary::kBeginX, "BeginY", vocabulary::kEndX, "EndY"};

// SetFormula and GlueTo tell the two ends apart by the first letter of these names, so a new name
// here must keep to that.
bool IsEndCellName(const std::string& n) {
  return n == vocabulary::kBeginX || n == "BeginY" || n == vocabulary::kEndX || n == "EndY";
}

// Rows are stored from 0 but named from 1: row 0, column 1 of the connection points is
// "Connections.Y1". The column must lie within SectionColumns, as it indexes the name table
// unchecked.
std::string SectionCellName(int section, int row, int column) {
  const std::string n = std::to_string(row + 1);
  switch (section) {
    case kSectionConnectionPoints:
      return (column == 0 ? std::string(vocabulary::kConnectionXPrefix) : "Connections.Y") + n;
    case kSectionActions: {
      static const char* const kColumns[] = {"Menu", "Prompt", "Help", "Action"};
      return "Actions.Row_" + n + "." + kColumns[column];
    }
    case kSectionUser:
      return column == 0 ? "User.Row_" + n : "User.Row_" + n + ".Prompt";
  }
  return {};
}

// The row number of a section cell name: decimal from 1, written as
// std::to_string writes it; false for anything else.
bool ParseRowNumber(std::string_view digits, int& row) {
  // Nine digits at most keep n within a 32-bit int. Refusing a leading zero gives a row a single
  // spelling, so "01" is not another name for "1".
  if (digits.empty() || digits.size() > 9 || digits[0] < '1' || digits[0] > '9') return false;
  int n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + (c - '0');
  }
  row = n - 1;
  return true;
}

// The inverse of SectionCellName.
bool ParseSectionCellName(std::string_view n, int& section, int& row, int& column) {
  // Strips the prefix from n on a match and leaves n whole otherwise, so the attempts below can
  // follow one another.
  auto take = [&n](std::string_view prefix) {
    if (n.substr(0, prefix.size()) != prefix) return false;
    n.remove_prefix(prefix.size());
    return true;
  };
  // On failure the output arguments may already have been written, so callers must look at the
  // result first.
  if (take("Connections.")) {
    if (n.empty() || (n[0] != 'X' && n[0] != 'Y')) return false;
    section = kSectionConnectionPoints;
    column = n[0] == 'X' ? 0 : 1;
    return ParseRowNumber(n.substr(1), row);
  }
  if (take("Actions.Row_")) {
    static const char* const kColumns[] = {"Menu", "Prompt", "Help", "Action"};
    const std::size_t dot = n.find('.');
    if (dot == std::string_view::npos) return false;
    section = kSectionActions;
    // "Actions.Row_2.Prompt" leaves "2.Prompt" after the prefix, which gives row 1, column 1.
    for (column = 0; column < 4; ++column) {
      if (n.substr(dot + 1) == kColumns[column]) return ParseRowNumber(n.substr(0, dot), row);
    }
    return false;
  }
  if (take("User.Row_")) {
    const std::size_t dot = n.find('.');
    section = kSectionUser;
    // Without a dot the name means the first column, and substr(0, npos) below takes the whole
    // rest as the row: "User.Row_3" is row 2, column 0.
    column = dot == std::string_view::npos ? 0 : 1;
    if (column == 1 && n.substr(dot) != ".Prompt") return false;
    return ParseRowNumber(n.substr(0, dot), row);
  }
  return false;
}

// Wider than ParseSectionCellName on purpose of its use in Set: "User.Foo" names no section cell,
// yet must not become an ordinary cell either.
bool IsSectionCellName(const std::string& n) {
  for (const char* prefix : {"Connections.", "Actions.", "User."}) {
    if (n.rfind(prefix, 0) == 0) return true;
  }
  return false;
}

// For shapes with no application to draw from. The generator is seeded once, on first use, and
// later calls continue its sequence.
std::mt19937_64& DetachedUuidRandom() {
  static std::mt19937_64 random{std::random_device{}()};
  return random;
}

}  // namespace

// Returns nullptr for a cell that this kind does not start with, such as "BeginY" for a 2D shape
// or "Width" for a connector.
const char* StandardFormula(ShapeKind kind, const std::string& cell_name) {
  for (const auto& c : kCommonCells) {
    if (cell_name == c.name) return c.formula;
  }
  if (kind == ShapeKind::k2D) {
    for (const auto& c : k2DCells) {
      if (cell_name == c.name) return c.formula;
    }
  } else {
    for (const auto& c : kConnectorCells) {
      if (cell_name == c.name) return c.formula;
    }
  }
  return nullptr;
}

// Zero marks a section that is not supported, and callers use it as their validity test. AddRow
// builds this many cells per row, so a column below this number exists in any row. The cell name
// functions must agree with these counts.
int SectionColumns(int section) {
  switch (section) {
    case kSectionConnectionPoints:
      return 2;
    case kSectionActions:
      return 4;
    case kSectionUser:
      return 2;
  }
  return 0;
}

// The name is taken as it is, even if empty or already used; Drop makes it unique when the shape
// reaches a page.
Ref<MemShape> MemShape::Create(const std::string& name, ShapeKind kind) {
  Ref<MemShape> shape(new MemShape(name, kind));
  if (kind == ShapeKind::k2D) {
    for (const auto& c : k2DCells) shape->AddCell(c.name, c.formula);
  } else {
    for (const auto& c : kConnectorCells) shape->AddCell(c.name, c.formula);
  }
  for (const auto& c : kCommonCells) shape->AddCell(c.name, c.formula);
  return shape;
}

MemShape::~MemShape() {
  // Outside references can keep a cell alive longer than its shape. With shape_ cleared, such a
  // cell reports kMissing instead of following a dangling pointer.
  for (auto& c : cells_) c->shape_ = nullptr;
  for (auto& [number, rows] : sections_) {
    for (auto& row : rows) {
      for (auto& c : row.cells) c->shape_ = nullptr;
    }
  }
  // A sub-shape held from outside outlives this group and must not keep a pointer to it.
  for (auto& child : children_) child->parent_ = nullptr;
  // Sub-shapes are released one after another, not each inside its parent's
  // destructor, so a deep group cannot exhaust the stack. The outermost
  // destructor releases what the inner ones hand it.
  static thread_local std::vector<Ref<MemShape>>* releasing = nullptr;
  // An inner destructor, running because of the loop below in an outer one, hands over its
  // children and returns, so the nesting of calls does not grow with the depth of the group.
  if (releasing) {
    for (auto& child : children_) releasing->push_back(std::move(child));
    return;
  }
  std::vector<Ref<MemShape>> pending = std::move(children_);
  releasing = &pending;
  while (!pending.empty()) {
    // Taken off the list before its release: the release can run a destructor that appends to
    // pending.
    Ref<MemShape> last = std::move(pending.back());
    pending.pop_back();
    last = {};
  }
  // Cleared so that the next outermost destructor on this thread does not append to a list that is
  // gone.
  releasing = nullptr;
}

Status MemShape::Fault(std::string_view op) const {
  return CheckFault(page_ && page_->app() ? &page_->app()->faults() : nullptr, op);
}

// Gate for the public methods: a fault is reported before anything changes, and a deleted shape
// answers kMissing.
Status MemShape::Usable(std::string_view op) const {
  if (Status s = Fault(op); Failed(s)) return s;
  return deleted_ ? kMissing : kOk;
}

Status MemShape::GetName(std::string& name) {
  if (Status s = Usable("Shape.GetName"); Failed(s)) return s;
  name = name_;
  return kOk;
}

Status MemShape::GetUniqueId(std::string& unique_id) {
  if (Status s = Usable("Shape.GetUniqueId"); Failed(s)) return s;
  // The id is made on first request and kept from then on. Shapes that nobody asks stay without
  // one, which Drop and GetItemByUniqueId treat as having no id.
  if (unique_id_.empty()) {
    MemApplication* app = page_ ? page_->app() : nullptr;
    unique_id_ = MakeUuid(app ? app->uuid_random() : DetachedUuidRandom());
  }
  unique_id = unique_id_;
  return kOk;
}

Status MemShape::GetText(std::string& text) {
  if (Status s = Usable("Shape.GetText"); Failed(s)) return s;
  text = text_;
  return kOk;
}

Status MemShape::SetText(const std::string& text) {
  if (Status s = Usable("Shape.SetText"); Failed(s)) return s;
  text_ = text;
  return kOk;
}

Status MemShape::GetData(int n, std::string& data) {
  if (Status s = Usable("Shape.GetData"); Failed(s)) return s;
  // Slots are numbered 1 to 3 for callers and stored from 0.
  if (n < 1 || n > 3) return kInvalidArgument;
  data = data_[static_cast<std::size_t>(n - 1)];
  return kOk;
}

Status MemShape::SetData(int n, const std::string& data) {
  if (Status s = Usable("Shape.SetData"); Failed(s)) return s;
  if (n < 1 || n > 3) return kInvalidArgument;
  data_[static_cast<std::size_t>(n - 1)] = data;
  return kOk;
}

// Lists the direct sub-shapes only, as a snapshot that later changes to the group do not affect.
Status MemShape::GetShapes(Ref<Shapes>& shapes) {
  if (Status s = Usable("Shape.GetShapes"); Failed(s)) return s;
  MemApplication* app = page_ ? page_->app() : nullptr;
  shapes = Ref<Shapes>(new MemShapes(app ? app->shared_faults() : nullptr, "Shapes",
                                     std::vector<Ref<Shape>>(children_.begin(), children_.end())));
  return kOk;
}

Status MemShape::GetParent(Ref<Shape>& parent) {
  if (Status s = Usable("Shape.GetParent"); Failed(s)) return s;
  // A top-level shape has no parent, which is reported as kMissing.
  if (!parent_) return kMissing;
  parent = Ref<Shape>(parent_);
  return kOk;
}

// Ordinary cells are found by stored name. Section cells store none: their name is parsed into a
// position, so "Connections.Y2" means whatever cell is now at row 1, column 1. An unknown name,
// row or column gives an empty reference.
Ref<MemCell> MemShape::FindCell(const std::string& name) const {
  if (auto it = cell_names_.find(name); it != cell_names_.end()) return Ref<MemCell>(it->second);
  int section = 0, row = 0, column = 0;
  if (!ParseSectionCellName(name, section, row, column)) return {};
  auto it = sections_.find(section);
  if (it == sections_.end() || static_cast<std::size_t>(row) >= it->second.size()) return {};
  const auto& cells = it->second[static_cast<std::size_t>(row)].cells;
  if (static_cast<std::size_t>(column) >= cells.size()) return {};
  return cells[static_cast<std::size_t>(column)];
}

Status MemShape::GetCell(const std::string& name, Ref<Cell>& cell) {
  if (Status s = Usable("Shape.GetCell"); Failed(s)) return s;
  Ref<MemCell> found = FindCell(name);
  if (!found) return kMissing;
  cell = found;
  return kOk;
}

Status MemShape::GetCellSrc(int section, int row, int column, Ref<Cell>& cell) {
  if (Status s = Usable("Shape.GetCellSrc"); Failed(s)) return s;
  // An unsupported section is a bad argument, while a supported one without the requested row or
  // column is merely missing.
  if (SectionColumns(section) == 0) return kInvalidArgument;
  auto it = sections_.find(section);
  if (it == sections_.end() || row < 0 || row >= static_cast<int>(it->second.size()) ||
      column < 0 || column >= SectionColumns(section))
    return kMissing;
  cell = it->second[static_cast<std::size_t>(row)].cells[static_cast<std::size_t>(column)];
  return kOk;
}

Status MemShape::CellExists(const std::string& name, bool, bool& exists) {
  if (Status s = Usable("Shape.CellExists"); Failed(s)) return s;
  exists = static_cast<bool>(FindCell(name));
  return kOk;
}

Status MemShape::CellExistsSrc(int section, int row, int column, bool, bool& exists) {
  if (Status s = Usable("Shape.CellExistsSrc"); Failed(s)) return s;
  auto it = sections_.find(section);
  // An unsupported section is not an error here, unlike in GetCellSrc: it simply yields false with
  // kOk.
  exists = it != sections_.end() && row >= 0 && row < static_cast<int>(it->second.size()) &&
           column >= 0 && column < SectionColumns(section);
  return kOk;
}

Status MemShape::AddRow(int section, int row, int tag, int& added) {
  if (Status s = Usable("Shape.AddRow"); Failed(s)) return s;
  const int columns = SectionColumns(section);
  if (columns == 0) return kInvalidArgument;
  // Indexing creates the section if it is new, so the failure path below has to erase it again.
  // Otherwise a refused call would leave an empty section behind.
  auto& rows = sections_[section];
  const int count = static_cast<int>(rows.size());
  if (row == kRowLast) row = count;
  // A row equal to count is allowed and appends; with 2 rows, 0 to 2 are accepted.
  if (row < 0 || row > count) {
    if (rows.empty()) sections_.erase(section);
    return kInvalidArgument;
  }
  Row fresh;
  fresh.tag = tag;
  for (int c = 0; c < columns; ++c) {
    // Connection point cells need a formula that reads as a length; the other sections start
    // empty.
    const char* initial = section == kSectionConnectionPoints ? "0 in" : "";
    fresh.cells.push_back(Ref<MemCell>(new MemCell(this, {}, section, c, initial)));
  }
  // Rows from this position on move down and their cells are renamed with them: inserting at row 1
  // turns "Connections.X2" into "Connections.X3". Cell references and glue stay with the same
  // point, because they refer to the cell object and not its number.
  rows.insert(rows.begin() + row, std::move(fresh));
  added = row;
  return kOk;
}

Status MemShape::DeleteSection(int section) {
  if (Status s = Usable("Shape.DeleteSection"); Failed(s)) return s;
  if (SectionColumns(section) == 0) return kInvalidArgument;
  auto it = sections_.find(section);
  // Deleting a section the shape does not have counts as success.
  if (it == sections_.end()) return kOk;
  // The rows leave the map before their cells are detached, so the shape no longer finds them, and
  // cells still held outside answer kMissing.
  std::vector<Row> rows = std::move(it->second);
  sections_.erase(it);
  for (auto& row : rows) {
    for (auto& c : row.cells) c->shape_ = nullptr;
  }
  // Connectors glued to the deleted points lose that glue. It comes last because it raises an
  // event, and sinks should find the section already gone.
  if (page_ && section == kSectionConnectionPoints) {
    const std::vector<Ref<MemConnect>> gone = page_->ConnectsOf(this, false);  // a copy: removing edits the index
    page_->RemoveConnects(gone);
  }
  return kOk;
}

// The shape must have a parent or a page; callers check this first, since page_ is dereferenced
// when there is no parent.
std::vector<Ref<MemShape>>& MemShape::Siblings() {
  return parent_ ? parent_->children_ : page_->shapes_;
}

Status MemShape::BringForward() {
  if (Status s = Usable("Shape.BringForward"); Failed(s)) return s;
  if (!page_ && !parent_) return kOk;
  auto& list = Siblings();
  auto it = std::find(list.begin(), list.end(), Ref<MemShape>(this));
  // Later in the list is further to the front. One step swaps neighbours, so A in [A, B, C] moves
  // to [B, A, C]; the last shape stays put and the call still succeeds.
  if (it != list.end() && it + 1 != list.end()) std::iter_swap(it, it + 1);
  return kOk;
}

Status MemShape::SendBackward() {
  if (Status s = Usable("Shape.SendBackward"); Failed(s)) return s;
  if (!page_ && !parent_) return kOk;
  auto& list = Siblings();
  auto it = std::find(list.begin(), list.end(), Ref<MemShape>(this));
  // The mirror image of BringForward: the first shape is already at the back and stays there.
  if (it != list.end() && it != list.begin()) std::iter_swap(it, it - 1);
  return kOk;
}

// Covers connections that start at this very shape, not those of its sub-shapes. The list is a
// copy, so it stays intact when glue is removed later. A shape off the page gets an empty list.
Status MemShape::GetOutgoingConnects(Ref<Connects>& connects) {
  if (Status s = Usable("Shape.GetOutgoingConnects"); Failed(s)) return s;
  std::vector<Ref<Connect>> mine;
  if (page_) {
    const auto& glued = page_->ConnectsOf(this, true);
    mine.assign(glued.begin(), glued.end());
  }
  MemApplication* app = page_ ? page_->app() : nullptr;
  connects = Ref<Connects>(
      new MemList<Connect>(app ? app->shared_faults() : nullptr, "Connects", std::move(mine)));
  return kOk;
}

Status MemShape::GetIncomingConnects(Ref<Connects>& connects) {
  if (Status s = Usable("Shape.GetIncomingConnects"); Failed(s)) return s;
  std::vector<Ref<Connect>> mine;
  if (page_) {
    const auto& glued = page_->ConnectsOf(this, false);
    mine.assign(glued.begin(), glued.end());
  }
  MemApplication* app = page_ ? page_->app() : nullptr;
  connects = Ref<Connects>(
      new MemList<Connect>(app ? app->shared_faults() : nullptr, "Connects", std::move(mine)));
  return kOk;
}

Status MemShape::AddChild(const Ref<MemShape>& child) {
  if (deleted_ || page_) return kRefused;  // groups are built apart from a page
  // A child must be free: no other parent, no page and not deleted, so that a shape has one owner.
  if (!child || child.Get() == this || child->parent_ || child->page_ || child->deleted_)
    return kInvalidArgument;
  // The child points back with a plain pointer while the group holds a counted reference. Counted
  // references both ways would keep the two alive forever.
  child->parent_ = this;
  children_.push_back(child);
  return kOk;
}

MemCell* MemShape::AddCell(const std::string& name, const std::string& formula) {
  // Section 0 marks an ordinary cell, one that carries its own name.
  cells_.push_back(Ref<MemCell>(new MemCell(this, name, 0, 0, formula)));
  // The index keeps plain pointers, which stay valid as cells_ grows because only the references
  // move, not the cells. For a repeated name the first cell stays the one that is found.
  cell_names_.try_emplace(name, cells_.back().Get());
  return cells_.back().Get();
}

Status MemShape::Set(const std::string& cell_name, const std::string& formula) {
  if (deleted_) return kMissing;
  // An existing cell goes through SetFormula, with its length check and its effect on glue; a new
  // one is added without either.
  if (Ref<MemCell> c = FindCell(cell_name)) return c->SetFormula(formula);
  if (cell_name.empty() || IsSectionCellName(cell_name)) return kInvalidArgument;
  AddCell(cell_name, formula);
  return kOk;
}

// A missing cell gives an empty string, the same as a cell whose formula is empty.
std::string MemShape::Formula(const std::string& cell_name) const {
  Ref<MemCell> c = FindCell(cell_name);
  return c ? c->formula_ : std::string();
}

// A missing cell or a formula that is not a length counts as 0.
double MemShape::Inches(const std::string& cell_name) const {
  double v = 0;
  if (Failed(FormulaToInches(Formula(cell_name), v))) return 0;
  return v;
}

// Returns the row counted from 0, so the first point gives 0 although its cells are named with 1.
// The formulas are written directly, as nothing can be glued to a brand-new point yet.
int MemShape::AddConnectionPoint(double x, double y) {
  int row = 0;
  (void)AddRow(kSectionConnectionPoints, kRowLast, 0, row);
  auto& cells = sections_[kSectionConnectionPoints][static_cast<std::size_t>(row)].cells;
  cells[0]->formula_ = InchesFormula(x);
  cells[1]->formula_ = InchesFormula(y);
  return row;
}

// Shifts a point by pin minus local pin at each level up to the page. In a shape with PinX 2
// inside a group with PinX 5, both with LocPinX 0.5, x = 0 becomes 1.5 and then 6. Connectors have
// no pin and add nothing.
void MemShape::ToPage(double& x, double& y) const {
  for (const MemShape* s = this; s; s = s->parent_) {
    if (s->kind_ == ShapeKind::k2D) {
      x += s->Inches("PinX") - s->Inches("LocPinX");
      y += s->Inches("PinY") - s->Inches("LocPinY");
    }
  }
}

// Searches by identity, so the answer follows the cell when rows are inserted before it. The
// result is -1 once the cell is no longer in the section.
int MemShape::RowIndexOf(const MemCell* cell) const {
  auto it = sections_.find(cell->section_);
  if (it == sections_.end()) return -1;
  for (std::size_t r = 0; r < it->second.size(); ++r) {
    const auto& cells = it->second[r].cells;
    if (static_cast<std::size_t>(cell->column_) < cells.size() &&
        cells[static_cast<std::size_t>(cell->column_)].Get() == cell)
      return static_cast<int>(r);
  }
  return -1;
}

bool MemShape::IsGeometryCell(const MemCell* cell) const {
  if (cell->section_ == kSectionConnectionPoints) return true;
  // Cells of the other sections hold free text, even where their content looks like a length.
  if (cell->section_ != 0) return false;
  return std::any_of(std::begin(kNumericCells), std::end(kNumericCells),
                     [cell](const char* n) { return cell->name_ == n; });
}

void MemShape::ForEach(void (*visit)(MemShape&, void*), void* context) {
  // Pre-order without recursion, as deep as groups nest.
  visit(*this, context);
  // The stack holds plain pointers and child positions, so visit must not add or remove shapes in
  // this tree.
  std::vector<std::pair<MemShape*, std::size_t>> open{{this, 0}};
  while (!open.empty()) {
    auto& [group, next] = open.back();
    if (next == group->children_.size()) {
      open.pop_back();
      continue;
    }
    MemShape* child = group->children_[next++].Get();
    visit(*child, context);
    open.emplace_back(child, 0);
  }
}

// Marks the whole tree and cuts it from the page, but leaves parent and child links alone, so a
// deleted group still owns its sub-shapes.
void MemShape::MarkDeleted() {
  ForEach(
      [](MemShape& s, void*) {
        s.deleted_ = true;
        s.page_ = nullptr;
      },
      nullptr);
}

Status MemShape::Rename(const std::string& name) {
  if (deleted_) return kMissing;
  if (name.empty()) return kInvalidArgument;
  // A shape may be renamed to the name it has. Off the page clashes are allowed, since Drop
  // settles them.
  if (page_ && page_->NameTaken(name, this)) return kRefused;
  if (page_) {
    // Erase comes before insert so that renaming to the same name still leaves it in the set.
    page_->names_.erase(name_);
    page_->names_.insert(name);
  }
  name_ = name;
  return kOk;
}

Ref<MemShape> MemShape::Clone() const {
  Ref<MemShape> top = CloneAlone();
  std::vector<std::pair<const MemShape*, MemShape*>> open{{this, top.Get()}};
  while (!open.empty()) {
    // Copied out, not bound by reference, because the entry is popped on the next line.
    auto [from, to] = open.back();
    open.pop_back();
    for (const auto& child : from->children_) {
      Ref<MemShape> copy = child->CloneAlone();
      // All children of a shape are added before any of them is opened, so the copy keeps their
      // order. AddChild accepts them because the copies are on no page.
      to->AddChild(copy);
      open.emplace_back(child.Get(), copy.Get());
    }
  }
  return top;
}

// Copies the name, text, data, cells and section rows, but not the id, unique id or glue.
// Sub-shapes are left to Clone.
Ref<MemShape> MemShape::CloneAlone() const {
  Ref<MemShape> copy(new MemShape(name_, kind_));
  copy->text_ = text_;
  copy->data_ = data_;
  for (const auto& c : cells_) copy->AddCell(c->name_, c->formula_);
  for (const auto& [number, rows] : sections_) {
    auto& out = copy->sections_[number];
    for (const auto& row : rows) {
      Row r;
      r.tag = row.tag;
      for (const auto& c : row.cells)
        r.cells.push_back(Ref<MemCell>(new MemCell(copy.Get(), {}, number, c->column_, c->formula_)));
      out.push_back(std::move(r));
    }
  }
  return copy;
}

Status MemShape::Delete() {
  if (Status s = Usable("Shape.Delete"); Failed(s)) return s;
  if (!page_) return kMissing;
  // Taking the shape out of its list may drop the last other reference, and this one keeps it
  // alive until the method ends.
  Ref<MemShape> keep(this);
  MemPage* page = page_;
  // Raised before anything is touched, so sinks still see the shape in place. They may also change
  // the drawing, so the glue is gathered afterwards.
  page->Raise(kEventBeforeShapeDelete, keep);
  if (deleted_ || page_ != page) return kOk;  // a sink deleted it first
  auto inside = [this](const MemShape* s) {
    for (; s; s = s->parent_) {
      if (s == this) return true;
    }
    return false;
  };
  std::vector<Ref<MemConnect>> gone;
  // Glue at either end counts, including that of sub-shapes, which the climb through parent_
  // finds.
  for (const auto& c : page->connects_) {
    if (inside(c->from().Get()) || inside(c->to().Get())) gone.push_back(c);
  }
  // Siblings reads parent_ and page_, so this has to come before both are cleared below.
  auto& list = Siblings();
  list.erase(std::remove(list.begin(), list.end(), keep), list.end());
  // Frees the names of the whole tree for reuse on the page. The page is passed in as context for
  // the visitor.
  ForEach([](MemShape& s, void* p) { static_cast<MemPage*>(p)->names_.erase(s.name_); }, page);
  MarkDeleted();
  parent_ = nullptr;
  // Uses the saved page, as page_ is null by now. Sinks of this event find the shape already
  // deleted and off the page.
  page->RemoveConnects(gone);
  if (MemApplication* app = page->app()) {
    // A copy, because a sink of the event below may change the application's windows during the
    // loop.
    std::vector<Ref<MemWindow>> windows = app->windows();
    for (const auto& w : windows) {
      if (w->Prune()) app->Raise(kEventSelectionChanged, w);
    }
  }
  return kOk;
}

Status MemCell::Usable(std::string_view op) const {
  // The owner is gone when the shape was destroyed or the section that held this cell was deleted.
  if (!shape_) return kMissing;
  if (Status s = shape_->Fault(op); Failed(s)) return s;
  return shape_->deleted_ ? kMissing : kOk;
}

// A section cell works out its name from its present row, so the name changes when rows are
// inserted above it.
std::string MemCell::name() const {
  if (section_ == 0) return name_;
  if (!shape_) return {};
  return SectionCellName(section_, shape_->RowIndexOf(this), column_);
}

// Gives -1 for an ordinary cell and for one without an owner; Place relies on this to skip lost
// points.
int MemCell::row() const { return section_ == 0 || !shape_ ? -1 : shape_->RowIndexOf(this); }

Status MemCell::GetFormula(std::string& formula) {
  if (Status s = Usable("Cell.GetFormula"); Failed(s)) return s;
  formula = formula_;
  return kOk;
}

Status MemCell::GetName(std::string& name) {
  if (Status s = Usable("Cell.GetName"); Failed(s)) return s;
  name = this->name();
  return kOk;
}

Status MemCell::SetFormula(const std::string& formula) {
  if (Status s = Usable("Cell.SetFormula"); Failed(s)) return s;
  const bool geometry = shape_->IsGeometryCell(this);
  if (geometry) {
    double ignored = 0;
    // Checked before the formula is stored, so a refused one leaves the old value. The parsed
    // number is dropped and the text kept as given.
    if (Failed(FormulaToInches(formula, ignored))) return kBadFormula;
  }
  formula_ = formula;
  MemPage* page = shape_->page_;
  // Off a page there is no glue to update, and cells that are not geometry do not move anything.
  if (!page || !geometry) return kOk;
  if (shape_->kind_ == ShapeKind::kConnector && IsEndCellName(name_)) {
    // Moving a glued end by hand pulls it off its connection point.
    if (Ref<MemConnect> glued = page->ConnectOfEnd(shape_, name_[0] == 'B')) {
      // The new formula is already stored, so the end stays where it was put and sinks see that
      // position.
      page->RemoveConnects({glued});
      return kOk;
    }
  }
  // Moving a shape, a group or a single connection point draws the glued connector ends along.
  page->FollowGlue(shape_);
  return kOk;
}

Status MemCell::GlueTo(const Ref<Cell>& connection_point) {
  if (Status s = Usable("Cell.GlueTo"); Failed(s)) return s;
  Ref<MemCell> target = connection_point.As<MemCell>();
  if (!target || !target->shape_ || target->shape_->deleted_) return kMissing;
  MemShape* connector = shape_;
  MemPage* page = connector->page_;
  // Glue joins an end cell of a connector to a connection point of a different shape on the same
  // page; everything else is refused.
  if (connector->kind_ != ShapeKind::kConnector || section_ != 0 || !IsEndCellName(name_) ||
      target->section_ != kSectionConnectionPoints || !page ||
      target->shape_->page_ != page || target->shape_ == connector)
    return kRefused;
  const bool begin = name_[0] == 'B';
  // Either coordinate may be named by the caller, but the X cells stand for the end and for the
  // point. ConnectOfEnd and the comparison with the old glue depend on this.
  Ref<MemCell> from_cell = connector->FindCell(begin ? vocabulary::kBeginX : vocabulary::kEndX);
  // Counted references, since sinks run below and could otherwise release either shape while it is
  // still in use.
  Ref<MemShape> to(target->shape_);
  const int row = to->RowIndexOf(target.Get());
  Ref<MemCell> to_cell = to->sections_[kSectionConnectionPoints][static_cast<std::size_t>(row)].cells[0];
  Ref<MemShape> from(connector);
  if (Ref<MemConnect> old = page->ConnectOfEnd(connector, begin)) {
    if (old->to_cell() == to_cell) {
      // Gluing an end to the point it already sits on only refreshes its position, with no events.
      page->Place(*old);
      return kOk;
    }
    page->RemoveConnects({old});
    // A sink may have edited the drawing meanwhile.
    if (from->page_ != page || to->page_ != page || !to_cell->shape_) return kMissing;
    // A sink may have glued this end again; refusing keeps the rule of one connection per end.
    if (page->ConnectOfEnd(connector, begin)) return kRefused;
  }
  Ref<MemConnect> made(new MemConnect(from, from_cell, to, to_cell));
  page->AddConnect(made);
  // The end is moved before the event, so sinks read the final coordinates.
  page->Place(*made);
  MemApplication* app = page->app();
  page->Raise(kEventConnectionsAdded,
              Ref<Connects>(new MemList<Connect>(app ? app->shared_faults() : nullptr, "Connects",
                                                 {Ref<Connect>(made)})));
  return kOk;
}

}  // namespace host
