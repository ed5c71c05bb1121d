// The in-memory host's toolbars: plain records behind the toolbar interface.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/memory_host.h"
#include "host/toolbar.h"

namespace host {

// The public fields are the storage behind the interface methods. Code that holds the concrete
// type can use them directly, which skips the fault check that the methods make.
class MemToolbarItem : public ToolbarItem {
 public:
  explicit MemToolbarItem(std::shared_ptr<FaultTable> faults) : faults_(std::move(faults)) {}
  [[nodiscard]] Status GetCaption(std::string& caption) override;
  [[nodiscard]] Status SetCaption(const std::string& caption) override;
  [[nodiscard]] Status GetAddOnName(std::string& name) override;
  [[nodiscard]] Status SetAddOnName(const std::string& name) override;
  [[nodiscard]] Status GetAddOnArgs(std::string& args) override;
  [[nodiscard]] Status SetAddOnArgs(const std::string& args) override;
  [[nodiscard]] Status GetControlType(int& type) override;
  [[nodiscard]] Status SetControlType(int type) override;
  [[nodiscard]] Status GetFaceId(int& face) override;
  [[nodiscard]] Status SetFaceId(int face) override;
  [[nodiscard]] Status GetEnabled(bool& enabled) override;
  [[nodiscard]] Status SetEnabled(bool enabled) override;
  [[nodiscard]] Status GetState(int& state) override;
  [[nodiscard]] Status SetState(int state) override;
  [[nodiscard]] Status GetStyle(int& style) override;
  [[nodiscard]] Status SetStyle(int style) override;

  std::string caption;
  std::string addon_name;
  std::string addon_args;
  // A new item is a plain button until SetControlType says otherwise.
  int control_type = kControlButton;
  int face_id = 0;
  bool enabled = true;
  // Zero is the unpressed state; a pressed two-state button holds kStatePressed, which is -1.
  int state = 0;
  int style = 0;

 private:
  std::shared_ptr<FaultTable> faults_;
};

// Owns its items through counted references and hands them out through the list that GetItems
// returns.
class MemToolbar : public Toolbar {
 public:
  explicit MemToolbar(std::shared_ptr<FaultTable> faults) : faults_(std::move(faults)) {}
  [[nodiscard]] Status GetCaption(std::string& caption) override;
  [[nodiscard]] Status SetCaption(const std::string& caption) override;
  [[nodiscard]] Status GetPosition(int& position) override;
  [[nodiscard]] Status SetPosition(int position) override;
  [[nodiscard]] Status GetVisible(int& visible) override;
  [[nodiscard]] Status SetVisible(int visible) override;
  [[nodiscard]] Status GetItems(Ref<ToolbarItems>& items) override;

  std::string caption;
  // Position and visible both start at 0, so a toolbar made by Toolbars::Add is neither docked at
  // the top nor shown until each is set to 1, as BuiltIn does for its own two.
  int position = 0;
  int visible = 0;
  // Kept in the order added; item n of the list is element n - 1 here. Storing references keeps an
  // item already handed out valid when the vector grows.
  std::vector<Ref<MemToolbarItem>> items;

 private:
  std::shared_ptr<FaultTable> faults_;
};

// Has no properties of its own; it is the owner that list views share while they read or extend
// the toolbars.
class MemToolbarSet : public ToolbarSet {
 public:
  explicit MemToolbarSet(std::shared_ptr<FaultTable> faults) : faults_(std::move(faults)) {}
  [[nodiscard]] Status GetToolbars(Ref<Toolbars>& toolbars) override;

  std::vector<Ref<MemToolbar>> toolbars;

 private:
  std::shared_ptr<FaultTable> faults_;
};

// Root of the tree: it maps set ids to toolbar sets and counts refreshes.
class MemUIObject : public UIObject {
 public:
  // The built-in toolbars: the drawing window's set with its two standard bars.
  static Ref<MemUIObject> BuiltIn(std::shared_ptr<FaultTable> faults);
  [[nodiscard]] Status GetToolbarSet(int set_id, Ref<ToolbarSet>& set) override;
  [[nodiscard]] Status UpdateUI() override;

  // Keyed by the id passed to GetToolbarSet. After BuiltIn the only key is kToolbarSetDrawing.
  std::map<int, Ref<MemToolbarSet>> sets;
  int refresh_count = 0;  // UpdateUI calls, for front ends to redraw

 private:
  // Private, so outside code gets an object only from BuiltIn, already holding the drawing
  // window's set.
  explicit MemUIObject(std::shared_ptr<FaultTable> faults) : faults_(std::move(faults)) {}
  std::shared_ptr<FaultTable> faults_;
};

}  // namespace host
