// The controller of one drawing page: its host page with the settings and
// marker shapes read from it (the drawing's page data), its scenario, its
// change list, and its mode, which only its state machine changes. Front
// ends see it through PageView (addon/page_view.h).
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "addon/change_list.h"
#include "addon/page_view.h"
#include "drawing/page_data.h"
#include "host/host.h"
#include "sim/calculate.h"
#include "sim/scenario.h"

class CZelAddon;

// What the add-on tells a page: it became or stopped being current, the
// drawing or selection changed, or a command arrived.
enum PageEvent : int {
  Ev_Unused = 0,
  Ev_ReSel,
  Ev_UnSel,
  Ev_MajorCh,
  Ev_ObjsSel,
  Ev_ConAdd,
  Ev_ConDel,
  Ev_PlStart,
  Ev_PlBkOneSt,
  Ev_PlShowTime,
  Ev_PlShowSt,
  Ev_PlFwdOneSt,
  Ev_PlFwdToEnd,
  Ev_RcStart,
  Ev_RcToTime,
  Ev_RcToStep,
  Ev_RcToEnd,
  Ev_ClStart,
  Ev_ClBkOneSt,
  Ev_ClToTime,
  Ev_ClToStep,
  Ev_ClFwdOneSt,
  Ev_ClFwdToEnd,
  Ev_ReOnOff,
  Ev_ReClChList,
  Ev_BrTogPow,
  Ev_BrStpRstp,
  kPageEventCount
};

class CZelPage : public drawing::PageData {
 public:
  CZelPage(CZelAddon* addon, host::Ref<host::Page> page);
  virtual ~CZelPage();
  CZelPage(const CZelPage&) = delete;
  CZelPage& operator=(const CZelPage&) = delete;

  // The state machine: takes the event as m_event and runs the handler of
  // (m_event, m_state).
  void Dispatch(int event);
  int state() const { return m_state; }
  // The last event dispatched; 0 before the first.
  int event() const { return m_event; }
  // The owning add-on; null for a controller without one.
  CZelAddon* addon() const { return m_pAddon; }
  void EnterNoScenario();
  void EnterPlayable();
  void EnterRecording();
  // The StepNumb and Time texts as the user typed them (time in ms).
  std::int32_t ReadTypedStep() const;
  std::int32_t ReadTypedTime() const;
  // The application the add-on holds; null for a controller without one.
  host::Application* HostApp() const;

  // Change recorder (addon/recorder.cpp).
  // Fills the pair's begin and end records with where the segment's ends
  // are now; a record that cannot be read stays never captured.
  void CaptureSegmentEnds(const host::Ref<host::Shape>& segment, CSegTermMov (&pair)[2]) const;
  // Records a change at the current world's time when the end's connection
  // changed, and nothing when it did not or when the records cannot make a
  // change that reads back.
  void RecordSegmentChange(const CSegTermMov& before, const CSegTermMov& after);
  // A glue made or broken on the selected segment while recording: capture
  // after, record the begin then the end end, persist and show, and take
  // the new positions as the next "before".
  void RecordConnectionChange(const host::Ref<host::Shape>& segment);
  // Rewrites the stored rows and the shown list when the list is dirty.
  void PersistAndShowChangeList();
  void ShowChangeList();
  // The clear command's part: no stored rows, an empty list, the header shown.
  void ClearChangeList();
  // Reads the stored rows into the list, skipping damaged ones; always 0.
  host::Status LoadChangeList();
  // Binds the loaded changes to the page's shapes, dropping those whose
  // shapes or cells are gone; negative only when the page's shapes cannot
  // be had.
  host::Status ResolveChangeList();
  // With a random seed, every bridge of the head world not switched off
  // starts off and gets a generated power-on within its first 2 s.
  void AddRandomPowerOn();
  // The change writer of the activity list and the results file.
  void WriteChangesAt(std::int32_t t, std::ostream& os) const;
  // Puts a change onto the drawing or takes it back. Values are absolute,
  // so applying a change twice leaves the drawing as applying it once.
  void ApplyChange(const CLine& change, bool forward);
  // The time of the scenario's current world; 0 without a scenario.
  std::int32_t CurrentTimeMs() const;

  // Bridge actions (addon/bridge_actions.cpp).
  // The bridge's two shortcut menu rows, replacing whatever rows it had.
  void InstallBridgeActions(const host::Ref<host::Shape>& bridge);
  void InstallAllBridgeActions();
  // The power state in the body's LinePattern; a bridge without a body is on.
  static int ReadPower(const host::Ref<host::Shape>& bridge);
  // Writes "3", "2" or "1"; a bridge without a body is never written.
  static void WritePower(const host::Ref<host::Shape>& bridge, int state);
  // The power and version commands outside recording, on the single
  // selected bridge: off comes on, anything else goes off; RSTP and STP
  // swap.
  void TogglePower(host::Application& app);
  void ToggleVersion(host::Application& app);
  // The power command while recording. True when the bridge was starting:
  // it is now off, nothing was recorded, and the page must drop its
  // scenario.
  bool RecordPowerToggle(host::Application& app);

  // The selected segment's ends as they are now: the "before" of the next
  // change recorded on it.
  void CaptureSelectedSegment(const host::Ref<host::Shape>& segment) { CaptureSegmentEnds(segment, m_segBefore); }

  // The page's scenario, null when it has none; the page owns it.
  SimScenario* scenario() { return m_pScenario.get(); }
  const SimScenario* scenario() const { return m_pScenario.get(); }
  // Takes `scenario` in place of the page's own; null drops it.
  void SetScenario(std::unique_ptr<SimScenario> scenario) { m_pScenario = std::move(scenario); }
  // The recorded changes, by time; the recorder and the clear command change them.
  const CLinePtrArray& changes() const { return m_changeList; }

  // Applies or undoes recorded changes so that the drawing shows exactly
  // those up to the current world's time (addon/page_run.cpp).
  void SyncDrawing();
  // Undoes every recorded change on the drawing and moves the scenario, if
  // any, to step 1.
  void RestoreDrawing();
  // Counts the changes up to the current world's time as on the drawing
  // without applying them: a change recorded at the time shown was made
  // there by the user, and counting it keeps a later step back or clear
  // undoing it.
  void CountChangesAsDrawn();

  // How a front end watches every calculation of the page: its progress
  // (empty: no display) and the most the recorded steps may hold.
  void Watch(CalcWatch watch) { m_watch = std::move(watch); }
  const CalcWatch& watch() const { return m_watch; }
  // How every calculation of the page advances; the per-millisecond
  // reference is for tests and benchmarks that hold the two side by side.
  void SetCalcLoop(CalcLoop loop) { m_calcLoop = loop; }
  // How the page's last calculation ended, for a front end to report.
  CalcOutcome lastCalcOutcome() const { return m_lastCalcOutcome; }

 private:
  friend CalcResult Calculate(CZelPage& page, host::Application& app, CalcMode mode, std::int32_t targetTimeMs,
                              std::int32_t targetStep);

  friend struct PageTestAccess;

  std::unique_ptr<SimScenario> m_pScenario;
  // Recorder scratch: the begin end and the end end of the selected segment.
  CSegTermMov m_segBefore[2];
  CSegTermMov m_segAfter[2];
  CLinePtrArray m_changeList;
  // How many changes, from the first, are on the drawing now. Kept rather
  // than derived from the drawn world's time, which cannot tell whether the
  // changes at 0 ms have been applied.
  int m_changesOnDrawing = 0;
  CalcWatch m_watch;
  CalcLoop m_calcLoop = CalcLoop::EventDriven;
  CalcOutcome m_lastCalcOutcome = CalcOutcome::NothingToRun;
  CZelAddon* m_pAddon;
  int m_state = S0_NoScenario;
  int m_event = 0;
};

// Every controller made since load, newest first; owns them.
class CZelPageList {
 public:
  CZelPageList() = default;
  CZelPageList(const CZelPageList&) = delete;
  CZelPageList& operator=(const CZelPageList&) = delete;
  ~CZelPageList() { DeleteAll(); }

  void AddHead(std::unique_ptr<CZelPage> page);
  // The first controller from the head whose page is the same host object.
  CZelPage* Find(const host::Ref<host::Page>& page) const;
  // Deletes every controller, from the head.
  void DeleteAll();
  int GetCount() const { return static_cast<int>(m_pages.size()); }
  CZelPage* GetAt(int index) const { return m_pages[static_cast<std::size_t>(index)].get(); }

 private:
  std::vector<std::unique_ptr<CZelPage>> m_pages;
};

enum SelectionKind : int {
  kSelectionNone = 0,
  kSelectionSegment = 1,
  kSelectionProbe = 2,
  kSelectionBridge = 3,
};

// The typed forms: a decimal step (sign and digits, the rest ignored) and a
// time in seconds with up to three decimals read as ms. Both saturate.
std::int32_t ParseTypedStep(std::string_view text);
std::int32_t ParseTypedTime(std::string_view text);

// What the active window's selection is when it holds exactly one shape: a
// segment, a port probe or a bridge (that shape in `shape`); otherwise
// kSelectionNone with `shape` empty.
int ClassifySelection(host::Application& app, host::Ref<host::Shape>& shape);
