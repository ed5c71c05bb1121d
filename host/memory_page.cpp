// Pages of the in-memory host: dropping shapes, names, connections and glue.
#include <algorithm>
#include <set>

#include "host/formula.h"
#include "host/memory_host.h"
#include "vocabulary/names.h"

namespace host {

namespace {

// Pre-order, without recursion: groups nest as deep as memory allows.
void Collect(const Ref<MemShape>& shape, std::vector<Ref<MemShape>>& out) {
  out.push_back(shape);
  std::vector<std::pair<const MemShape*, std::size_t>> open{{shape.Get(), 0}};
  while (!open.empty()) {
    auto& [group, next] = open.back();
    if (next == group->children().size()) {
      open.pop_back();
      continue;
    }
    // The index is advanced here, before emplace_back below can reallocate the stack and leave
    // group and next dangling.
    const Ref<MemShape>& child = group->children()[next++];
    out.push_back(child);
    open.emplace_back(child.Get(), 0);
  }
}

// "Bridge.17" and "Bridge" share the base "Bridge".
std::string BaseName(const std::string& name) {
  // Only a purely numeric tail is stripped, and only the last one: "A.1.2" gives "A.1", while
  // "Bridge." and "Bridge.v2" come back whole.
  std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot + 1 == name.size()) return name;
  for (std::size_t i = dot + 1; i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return name;
  }
  return name.substr(0, dot);
}

}  // namespace

Status MemShapes::GetItemByUniqueId(const std::string& unique_id, Ref<Shape>& item) {
  if (Status s = CheckFault(faults_.get(), name_ + ".GetItemByUniqueId"); Failed(s)) return s;
  // A shape that was never asked for its id holds an empty one, so an empty search must stop here
  // or it would match such a shape.
  if (unique_id.empty()) return kMissing;
  for (const auto& top : items_) {
    std::vector<Ref<MemShape>> all;
    Collect(top.As<MemShape>(), all);
    for (const auto& s : all) {
      if (!s->deleted() && s->unique_id() == unique_id) {
        item = s;
        return kOk;
      }
    }
  }
  return kMissing;
}

MemPage::~MemPage() {
  // Shapes kept alive by outside references must not point back at us.
  for (auto& s : shapes_) s->MarkDeleted();
}

void MemPage::Detach() {
  document_ = nullptr;
}

Status MemPage::Fault(std::string_view op) {
  MemApplication* a = app();
  return CheckFault(a ? &a->faults() : nullptr, op);
}

void MemPage::Raise(int code, const HostRef& subject) {
  if (MemApplication* a = app()) a->Raise(code, subject);
}

Status MemPage::GetName(std::string& name) {
  if (Status s = Fault("Page.GetName"); Failed(s)) return s;
  name = name_;
  return kOk;
}

// Hands out a snapshot of the top-level shapes: the list holds its own references, so later drops,
// deletes or reordering on the page do not change it.
Status MemPage::GetShapes(Ref<Shapes>& shapes) {
  if (Status s = Fault("Page.GetShapes"); Failed(s)) return s;
  MemApplication* a = app();
  shapes = Ref<Shapes>(new MemShapes(a ? a->shared_faults() : nullptr, "Shapes",
                                     std::vector<Ref<Shape>>(shapes_.begin(), shapes_.end())));
  return kOk;
}

std::vector<Ref<MemShape>> MemPage::AllShapes() const {
  std::vector<Ref<MemShape>> all;
  for (const auto& s : shapes_) Collect(s, all);
  return all;
}

Ref<MemShape> MemPage::FindByName(const std::string& name) const {
  for (const auto& s : AllShapes()) {
    if (s->name() == name) return s;
  }
  return {};
}

Ref<MemShape> MemPage::FindById(int id) const {
  for (const auto& s : AllShapes()) {
    if (s->id() == id) return s;
  }
  return {};
}

// Names on a page are unique, so if the excepted shape bears this name, the entry in names_ is its
// own and does not count as taken.
bool MemPage::NameTaken(const std::string& name, const MemShape* except) const {
  return names_.count(name) && !(except && except->name() == name);
}

Status MemPage::Drop(const Ref<MemShape>& shape) {
  // Accepts only the root of a tree that is on no page; a sub-shape has to come with its group.
  if (!shape || shape->page_ || shape->parent_ || shape->deleted_) return kInvalidArgument;
  std::vector<Ref<MemShape>> tree;
  Collect(shape, tree);
  std::set<std::string> unique_ids;  // only a shape that brings one needs them
  for (const auto& s : tree) {
    if (!s->unique_id_.empty() && unique_ids.empty()) {
      for (const auto& on_page : AllShapes()) {
        if (!on_page->unique_id().empty()) unique_ids.insert(on_page->unique_id());
      }
      // The empty entry makes the set non-empty even when no shape on the page has an id, so the
      // page is scanned at most once.
      unique_ids.insert("");
    }
  }
  for (const auto& s : tree) {
    // Ids follow pre-order, so a group gets a lower id than its sub-shapes.
    s->id_ = next_id_++;
    if (s->name_.empty()) s->name_ = "Sheet." + std::to_string(s->id_);
    // A clash is settled by counting up from the new id: if "Bridge.17" is taken and the id is 23,
    // "Bridge.23" is tried, then "Bridge.24".
    if (names_.count(s->name_)) {
      const std::string base = BaseName(s->name_);
      int n = s->id_;
      do {
        s->name_ = base + "." + std::to_string(n++);
      } while (names_.count(s->name_));
    }
    // Recorded inside the loop so that later shapes of the same tree also avoid this name.
    names_.insert(s->name_);
    // The shape already on the page keeps a shared unique id. The newcomer loses its own and gets
    // a fresh one when GetUniqueId is next called.
    if (!s->unique_id_.empty() && !unique_ids.insert(s->unique_id_).second) s->unique_id_.clear();
    s->page_ = this;
  }
  shapes_.push_back(shape);
  Raise(kEventShapeAdded, shape);
  return kOk;
}

// A sub-shape may be duplicated too; its copy lands at the top level of the page. Drop supplies
// the new id and settles the name, and copy is left alone on failure.
Status MemPage::Duplicate(const Ref<MemShape>& shape, Ref<MemShape>& copy) {
  if (!shape || shape->page_ != this) return kInvalidArgument;
  Ref<MemShape> made = shape->Clone();
  if (Status s = Drop(made); Failed(s)) return s;
  copy = made;
  return kOk;
}

// GlueTo records either end by its X cell and allows one connection per end, so comparing that
// name is enough and the first match is the sole one.
Ref<MemConnect> MemPage::ConnectOfEnd(const MemShape* connector, bool begin) const {
  for (const auto& c : ConnectsOf(connector, true)) {
    if ((c->from_cell()->name() == vocabulary::kBeginX) == begin) return c;
  }
  return {};
}

// The reference points into the index, where RemoveConnects may erase the list. Copy it before
// removing anything.
const std::vector<Ref<MemConnect>>& MemPage::ConnectsOf(const MemShape* shape, bool from) const {
  static const std::vector<Ref<MemConnect>> kNone;
  const auto& index = from ? from_index_ : to_index_;
  auto it = index.find(shape);
  return it == index.end() ? kNone : it->second;
}

// connects_ and the two indexes must hold the same connections; RemoveConnects is the counterpart.
void MemPage::AddConnect(const Ref<MemConnect>& connect) {
  connects_.push_back(connect);
  from_index_[connect->from().Get()].push_back(connect);
  to_index_[connect->to().Get()].push_back(connect);
}

void MemPage::RemoveConnects(const std::vector<Ref<MemConnect>>& gone) {
  if (gone.empty()) return;
  auto unindex = [](auto& index, const MemShape* shape, const Ref<MemConnect>& c) {
    auto it = index.find(shape);
    if (it == index.end()) return;
    it->second.erase(std::remove(it->second.begin(), it->second.end(), c), it->second.end());
    // Dropping an emptied list keeps no key behind for a shape without connections.
    if (it->second.empty()) index.erase(it);
  };
  for (const auto& g : gone) {
    connects_.erase(std::remove(connects_.begin(), connects_.end(), g), connects_.end());
    unindex(from_index_, g->from().Get(), g);
    unindex(to_index_, g->to().Get(), g);
  }
  MemApplication* a = app();
  // One event covers the whole batch, raised after the list and indexes are updated, so a sink
  // already sees the page without them.
  Raise(kEventConnectionsDeleted,
        Ref<Connects>(new MemList<Connect>(a ? a->shared_faults() : nullptr, "Connects",
                                           std::vector<Ref<Connect>>(gone.begin(), gone.end()))));
}

void MemPage::FollowGlue(const MemShape* moved) {
  auto inside = [moved](const MemShape* s) {
    for (; s; s = s->parent()) {
      if (s == moved) return true;
    }
    return false;
  };
  // Place writes formulas directly and leaves connects_ untouched, so this loop neither recurses
  // nor loses its iterator.
  for (const auto& c : connects_) {
    if (inside(c->to().Get()) || inside(c->from().Get())) Place(*c);
  }
}

void MemPage::Place(const MemConnect& c) {
  MemShape* to = c.to().Get();
  const int row = c.to_cell()->row();
  // A point whose section was deleted has no owner and no row, so there is nothing to place the
  // end on.
  if (!c.to_cell()->shape() || row < 0) return;
  const auto& cells = to->sections_.at(kSectionConnectionPoints)[static_cast<std::size_t>(row)].cells;
  double x = 0, y = 0;  // a point whose formula does not parse sits at the origin
  (void)FormulaToInches(cells[0]->formula(), x);
  (void)FormulaToInches(cells[1]->formula(), y);
  // From the shape's own coordinates to the page's: x = 1 on a top-level shape with PinX 4 and
  // LocPinX 0.5 becomes 4.5.
  to->ToPage(x, y);
  MemShape* connector = c.from().Get();
  // A connector inside a group stores its ends relative to that group, so the group's origin on
  // the page is subtracted.
  if (MemShape* group = connector->parent()) {
    double ox = 0, oy = 0;
    group->ToPage(ox, oy);
    x -= ox;
    y -= oy;
  }
  const bool begin = c.from_cell()->name() == vocabulary::kBeginX;
  // Written straight to formula_: SetFormula would take this for a move by hand and remove the
  // glue.
  c.from_cell()->formula_ = InchesFormula(x);
  connector->FindCell(begin ? "BeginY" : "EndY")->formula_ = InchesFormula(y);
}

// The fault table is reached through the connector's page, so it is out of reach once the
// connector is deleted.
Status MemConnect::Fault(std::string_view op) const {
  MemPage* page = from_->page();
  return CheckFault(page && page->app() ? &page->app()->faults() : nullptr, op);
}

Status MemConnect::GetFromSheet(Ref<Shape>& shape) {
  if (Status s = Fault("Connect.GetFromSheet"); Failed(s)) return s;
  shape = from_;
  return kOk;
}

Status MemConnect::GetFromCell(Ref<Cell>& cell) {
  if (Status s = Fault("Connect.GetFromCell"); Failed(s)) return s;
  cell = from_cell_;
  return kOk;
}

Status MemConnect::GetToSheet(Ref<Shape>& shape) {
  if (Status s = Fault("Connect.GetToSheet"); Failed(s)) return s;
  shape = to_;
  return kOk;
}

// This is the first cell of the glued row, even if the glue was requested on the second.
Status MemConnect::GetToCell(Ref<Cell>& cell) {
  if (Status s = Fault("Connect.GetToCell"); Failed(s)) return s;
  cell = to_cell_;
  return kOk;
}

}  // namespace host
