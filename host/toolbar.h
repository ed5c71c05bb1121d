// The host's toolbars: a UI object holds toolbar sets, a set holds toolbars,
// a toolbar holds items (buttons and separators). The add-on takes a copy of
// the built-in toolbars, adds its own toolbar to set 2 and installs the copy
// as the application's custom toolbars.
#pragma once

#include <string>

#include "host/host.h"

namespace host {

class ToolbarSet;
class Toolbar;
class ToolbarItem;

// The toolbar set of the drawing window.
inline constexpr int kToolbarSetDrawing = 2;
// Control types of toolbar items.
inline constexpr int kControlButton = 2;
inline constexpr int kControlToggleButton = 3;
inline constexpr int kControlSeparator = 0x4000;
// State of a pressed two-state button.
inline constexpr int kStatePressed = -1;

// A whole user interface of toolbars; changes show after UpdateUI once it is
// installed.
class UIObject : public HostObject {
 public:
  virtual Status GetToolbarSet(int set_id, Ref<ToolbarSet>& set) = 0;
  virtual Status UpdateUI() = 0;
};

// Live lists: an added member shows at once.
class Toolbars : public Collection<Toolbar> {
 public:
  virtual Status Add(Ref<Toolbar>& toolbar) = 0;
};

class ToolbarItems : public Collection<ToolbarItem> {
 public:
  virtual Status Add(Ref<ToolbarItem>& item) = 0;
};

// The toolbars shown in one kind of window.
class ToolbarSet : public HostObject {
 public:
  virtual Status GetToolbars(Ref<Toolbars>& toolbars) = 0;
};

// One toolbar. Position (1 docks it at the top) and Visible (1 shows it) are
// its two display properties.
class Toolbar : public HostObject {
 public:
  virtual Status GetCaption(std::string& caption) = 0;
  virtual Status SetCaption(const std::string& caption) = 0;
  virtual Status GetPosition(int& position) = 0;
  virtual Status SetPosition(int position) = 0;
  virtual Status GetVisible(int& visible) = 0;
  virtual Status SetVisible(int visible) = 0;
  virtual Status GetItems(Ref<ToolbarItems>& items) = 0;
};

// A button or separator. A button runs the add-on named by AddOnName with
// AddOnArgs; FaceID picks one of the host's built-in images; State
// kStatePressed shows a two-state button pressed; Style 1 shows the image.
class ToolbarItem : public HostObject {
 public:
  virtual Status GetCaption(std::string& caption) = 0;
  virtual Status SetCaption(const std::string& caption) = 0;
  virtual Status GetAddOnName(std::string& name) = 0;
  virtual Status SetAddOnName(const std::string& name) = 0;
  virtual Status GetAddOnArgs(std::string& args) = 0;
  virtual Status SetAddOnArgs(const std::string& args) = 0;
  virtual Status GetControlType(int& type) = 0;
  virtual Status SetControlType(int type) = 0;
  virtual Status GetFaceId(int& face) = 0;
  virtual Status SetFaceId(int face) = 0;
  virtual Status GetEnabled(bool& enabled) = 0;
  virtual Status SetEnabled(bool enabled) = 0;
  virtual Status GetState(int& state) = 0;
  virtual Status SetState(int state) = 0;
  virtual Status GetStyle(int& style) = 0;
  virtual Status SetStyle(int style) = 0;
};

}  // namespace host
