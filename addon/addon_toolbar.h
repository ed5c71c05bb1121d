// The add-on's toolbar: built once per load into a copy of the host's
// built-in toolbars, then only told which buttons are enabled and whether
// the recorder's On/Off button shows pressed.
#pragma once

#include <array>

#include "host/host.h"
#include "host/toolbar.h"

// One flag per command, in command order, and last the pressed state of the
// On/Off button. The three commands without a button keep their flags too.
enum ToolbarFlag : int {
  kTbPlayGotoStart = 0,
  kTbPlayBackOneStep,
  kTbPlayShowTime,
  kTbPlayShowStep,
  kTbPlayFwdOneStep,
  kTbPlayFwdToEnd,
  kTbReCaGotoStart,
  kTbReCaToTime,
  kTbReCaToStep,
  kTbReCaToEnd,
  kTbCalcGotoStart,
  kTbCalcBackOneStep,
  kTbCalcToTime,
  kTbCalcToStep,
  kTbCalcFwdOneStep,
  kTbCalcFwdToEnd,
  kTbRecClearChList,
  kTbRecOnOff,
  kTbRecPressed,
  kToolbarFlagCount
};
using ToolbarVector = std::array<bool, kToolbarFlagCount>;

extern const ToolbarVector kToolbarIdle;
extern const ToolbarVector kToolbarNoScenario;
extern const ToolbarVector kToolbarPlayable;
extern const ToolbarVector kToolbarRecording;

// One toolbar item as it is built: a button (its enable flag says which
// command it runs) or a separator (flag -1, no caption or command).
struct ToolbarItemRow {
  const char* caption;
  const char* command;
  int controlType;
  int face;
  int flag;
};
inline constexpr int kToolbarItemCount = 18;
inline constexpr int kToolbarButtonCount = 15;
extern const std::array<ToolbarItemRow, kToolbarItemCount> kToolbarItems;

class CZelToolbar {
 public:
  // Builds the toolbar on first use, then applies the vector to every button
  // the build made and refreshes the host's user interface.
  void SetToolbarState(host::Application* app, const ToolbarVector& flags);

  bool built() const { return m_built; }
  // The button of item order i (0 to 14), empty until built.
  const host::Ref<host::ToolbarItem>& button(int i) const {
    return m_buttons[static_cast<std::size_t>(i)];
  }

 private:
  void Build(host::Application& app);

  bool m_built = false;
  host::Ref<host::UIObject> m_ui;
  std::array<host::Ref<host::ToolbarItem>, kToolbarButtonCount> m_buttons;
};
