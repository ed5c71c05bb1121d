/*
 * Keeps toolbars as records in memory and serves them through the toolbar interface. A caller goes
 * from a UI object to a set, through a list view to a toolbar, and through a second list view to
 * its items, and each step hands out a reference to the stored record, so a change made through
 * one reference shows through the others. Every interface call first gives its name to CheckFault
 * and, on failure, returns that status before touching the records or the output argument. Objects
 * made here inherit the fault table of the object that makes them.
 */
#include "host/memory_toolbar.h"

#include <type_traits>

namespace host {

namespace {

// Live views of a toolbar set's toolbars and a toolbar's items.
class MemToolbarList : public Toolbars {
 public:
  // The view holds a Ref to the set, not a copy of its vector. A toolbar added through one view
  // therefore shows in views fetched earlier, and the set stays alive as long as a view of it
  // does.
  MemToolbarList(std::shared_ptr<FaultTable> faults, Ref<MemToolbarSet> set)
      : faults_(std::move(faults)), set_(std::move(set)) {}
  Status GetCount(int& count) override {
    if (Status s = CheckFault(faults_.get(), "Toolbars.GetCount"); Failed(s)) return s;
    count = static_cast<int>(set_->toolbars.size());
    return kOk;
  }
  Status GetItem(int index, Ref<Toolbar>& item) override {
    if (Status s = CheckFault(faults_.get(), "Toolbars.GetItem"); Failed(s)) return s;
    // Indexes start at 1: with two toolbars, 1 and 2 are found while 0 and 3 give kMissing. The
    // test must come before the cast below, where index 0 would wrap to a huge unsigned subscript.
    if (index < 1 || index > static_cast<int>(set_->toolbars.size())) return kMissing;
    item = set_->toolbars[static_cast<std::size_t>(index - 1)];
    return kOk;
  }
  // The new toolbar joins the end of the set before the caller gets it, still with an empty
  // caption, position 0 and visible 0; the caller fills it in through the returned reference. A
  // failed check leaves the set unchanged.
  Status Add(Ref<Toolbar>& toolbar) override {
    if (Status s = CheckFault(faults_.get(), "Toolbars.Add"); Failed(s)) return s;
    Ref<MemToolbar> added(new MemToolbar(faults_));
    set_->toolbars.push_back(added);
    toolbar = added;
    return kOk;
  }

 private:
  std::shared_ptr<FaultTable> faults_;
  Ref<MemToolbarSet> set_;
};

// Works on a toolbar's items as MemToolbarList does on a set's toolbars, with the same 1-based
// indexes and shared ownership.
class MemItemList : public ToolbarItems {
 public:
  MemItemList(std::shared_ptr<FaultTable> faults, Ref<MemToolbar> toolbar)
      : faults_(std::move(faults)), toolbar_(std::move(toolbar)) {}
  Status GetCount(int& count) override {
    if (Status s = CheckFault(faults_.get(), "ToolbarItems.GetCount"); Failed(s)) return s;
    count = static_cast<int>(toolbar_->items.size());
    return kOk;
  }
  Status GetItem(int index, Ref<ToolbarItem>& item) override {
    if (Status s = CheckFault(faults_.get(), "ToolbarItems.GetItem"); Failed(s)) return s;
    if (index < 1 || index > static_cast<int>(toolbar_->items.size())) return kMissing;
    item = toolbar_->items[static_cast<std::size_t>(index - 1)];
    return kOk;
  }
  // Appends an item with the defaults of MemToolbarItem, an enabled plain button, so a separator
  // needs its control type set afterwards.
  Status Add(Ref<ToolbarItem>& item) override {
    if (Status s = CheckFault(faults_.get(), "ToolbarItems.Add"); Failed(s)) return s;
    Ref<MemToolbarItem> added(new MemToolbarItem(faults_));
    toolbar_->items.push_back(added);
    item = added;
    return kOk;
  }

 private:
  std::shared_ptr<FaultTable> faults_;
  Ref<MemToolbar> toolbar_;
};

// Copies the field out only once the check has passed, so on failure the caller's variable keeps
// its old value.
template <class T>
Status Read(FaultTable* faults, const char* op, const T& field, T& out) {
  if (Status s = CheckFault(faults, op); Failed(s)) return s;
  out = field;
  return kOk;
}

// Counterpart of Read: a failed check leaves the stored field as it was.
template <class T>
Status Write(FaultTable* faults, const char* op, T& field, const T& value) {
  if (Status s = CheckFault(faults, op); Failed(s)) return s;
  field = value;
  return kOk;
}

}  // namespace

// Fault names drop the "Mem" of the class: "ToolbarItem.SetCaption".
#define HOST_ITEM_PROPERTY(Name, Type, field)                                      \
  Status MemToolbarItem::Get##Name(Type& out) {                                    \
    return Read(faults_.get(), "ToolbarItem.Get" #Name, field, out);               \
  }                                                                                \
  Status MemToolbarItem::Set##Name(std::conditional_t<std::is_same_v<Type, std::string>, \
                                                      const Type&, Type> value) {  \
    return Write(faults_.get(), "ToolbarItem.Set" #Name, field, Type(value));      \
  }

// Each line defines one getter and setter pair. The first argument forms both the method names and
// the fault names, so AddOnName gives GetAddOnName and "ToolbarItem.GetAddOnName". Strings are
// passed by const reference, int and bool by value, to match the declarations in the class.
HOST_ITEM_PROPERTY(Caption, std::string, caption)
HOST_ITEM_PROPERTY(AddOnName, std::string, addon_name)
HOST_ITEM_PROPERTY(AddOnArgs, std::string, addon_args)
HOST_ITEM_PROPERTY(ControlType, int, control_type)
HOST_ITEM_PROPERTY(FaceId, int, face_id)
HOST_ITEM_PROPERTY(Enabled, bool, enabled)
HOST_ITEM_PROPERTY(State, int, state)
HOST_ITEM_PROPERTY(Style, int, style)
#undef HOST_ITEM_PROPERTY

Status MemToolbar::GetCaption(std::string& out) {
  return Read(faults_.get(), "Toolbar.GetCaption", caption, out);
}
Status MemToolbar::SetCaption(const std::string& value) {
  return Write(faults_.get(), "Toolbar.SetCaption", caption, value);
}
Status MemToolbar::GetPosition(int& out) {
  return Read(faults_.get(), "Toolbar.GetPosition", position, out);
}
Status MemToolbar::SetPosition(int value) {
  return Write(faults_.get(), "Toolbar.SetPosition", position, value);
}
Status MemToolbar::GetVisible(int& out) {
  return Read(faults_.get(), "Toolbar.GetVisible", visible, out);
}
Status MemToolbar::SetVisible(int value) {
  return Write(faults_.get(), "Toolbar.SetVisible", visible, value);
}
// Makes a new view on each call. The view takes its own Ref to this toolbar, so the items stay
// reachable even if the caller drops the toolbar first.
Status MemToolbar::GetItems(Ref<ToolbarItems>& out) {
  if (Status s = CheckFault(faults_.get(), "Toolbar.GetItems"); Failed(s)) return s;
  out = Ref<ToolbarItems>(new MemItemList(faults_, Ref<MemToolbar>(this)));
  return kOk;
}

Status MemToolbarSet::GetToolbars(Ref<Toolbars>& out) {
  if (Status s = CheckFault(faults_.get(), "ToolbarSet.GetToolbars"); Failed(s)) return s;
  out = Ref<Toolbars>(new MemToolbarList(faults_, Ref<MemToolbarSet>(this)));
  return kOk;
}

// Fills the records directly instead of through the setters, so no fault check runs while the
// built-in toolbars are being made.
Ref<MemUIObject> MemUIObject::BuiltIn(std::shared_ptr<FaultTable> faults) {
  Ref<MemUIObject> ui(new MemUIObject(faults));
  Ref<MemToolbarSet> drawing(new MemToolbarSet(faults));
  for (const char* caption : {"Standard", "Formatting"}) {
    Ref<MemToolbar> bar(new MemToolbar(faults));
    bar->caption = caption;
    bar->position = 1;
    bar->visible = 1;
    drawing->toolbars.push_back(bar);
  }
  // This is the one set a new object holds; asking GetToolbarSet for another id gives kMissing.
  ui->sets[kToolbarSetDrawing] = drawing;
  return ui;
}

Status MemUIObject::GetToolbarSet(int set_id, Ref<ToolbarSet>& set) {
  if (Status s = CheckFault(faults_.get(), "UIObject.GetToolbarSet"); Failed(s)) return s;
  // Uses find because operator[] would insert an empty reference under an unknown id.
  auto it = sets.find(set_id);
  if (it == sets.end()) return kMissing;
  set = it->second;
  return kOk;
}

// Redraws nothing itself; it only counts the calls that pass the fault check.
Status MemUIObject::UpdateUI() {
  if (Status s = CheckFault(faults_.get(), "UIObject.UpdateUI"); Failed(s)) return s;
  ++refresh_count;
  return kOk;
}

}  // namespace host
