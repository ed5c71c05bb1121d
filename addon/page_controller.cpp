// The page controller's state machine: one handler per (event, state), the
// state entries with their subscriptions and toolbar, and the typed step and
// time that the play and calculate commands read from the page.
#include <cstdint>
#include <limits>

#include "addon/addon.h"
#include "addon/page.h"
#include "addon/page_report.h"
#include "addon/page_run.h"
#include "sim/scenario.h"
#include "sim/world.h"

namespace {

constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t kInt32Min = std::numeric_limits<std::int32_t>::min();

std::int32_t Saturate(std::int64_t v) {
  return static_cast<std::int32_t>(v > kInt32Max ? kInt32Max : v < kInt32Min ? kInt32Min : v);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Skips leading blanks and reads a sign; returns -1 or 1.
int ReadSign(std::string_view text, std::size_t& i) {
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) return text[i++] == '-' ? -1 : 1;
  return 1;
}

// Digits from i on, held below a cap that every caller saturates from.
std::int64_t ReadDigits(std::string_view text, std::size_t& i) {
  std::int64_t v = 0;
  for (; i < text.size() && IsDigit(text[i]); ++i) {
    if (v <= kInt32Max) v = v * 10 + (text[i] - '0');
  }
  return v;
}

std::string TextOf(const host::Ref<host::Shape>& shape) {
  std::string text;
  if (shape) (void)shape->GetText(text);
  return text;
}

}  // namespace

std::int32_t ParseTypedStep(std::string_view text) {
  std::size_t i = 0;
  const int sign = ReadSign(text, i);
  return Saturate(sign * ReadDigits(text, i));
}

std::int32_t ParseTypedTime(std::string_view text) {
  std::size_t i = 0;
  const int sign = ReadSign(text, i);
  const std::int64_t whole = ReadDigits(text, i);
  std::int64_t fraction = 0;
  // Any one separator character, then the digits of the fraction: the first
  // three are milliseconds, later ones are below what the page shows.
  if (i + 1 < text.size() && IsDigit(text[i + 1])) {
    ++i;
    int digits = 0;
    for (; i < text.size() && IsDigit(text[i]); ++i) {
      if (digits < 3) {
        fraction = fraction * 10 + (text[i] - '0');
        ++digits;
      }
    }
    for (; digits < 3; ++digits) fraction *= 10;
  }
  return Saturate(sign * (whole * 1000 + fraction));
}

std::int32_t CZelPage::ReadTypedStep() const { return ParseTypedStep(TextOf(m_stepShape)); }

std::int32_t CZelPage::ReadTypedTime() const { return ParseTypedTime(TextOf(m_timeShape)); }

host::Application* CZelPage::HostApp() const { return m_pAddon ? m_pAddon->Application() : nullptr; }

namespace {

using Handler = void (*)(CZelPage&);

// Playing to the end and recalculating to the end aim past the last step
// with two different numbers; both reach the tail of any shorter scenario.
constexpr std::int32_t kPlayToEnd = 999999;
constexpr std::int32_t kRecalcToEnd = 99999;

std::int32_t StepAfter(std::int32_t step, int by) {
  return Saturate(static_cast<std::int64_t>(step) + by);
}

int Classify(CZelPage& p, host::Ref<host::Shape>& shape) {
  shape.Reset();
  host::Application* app = p.HostApp();
  return app ? ClassifySelection(*app, shape) : kSelectionNone;
}

void Nothing(CZelPage&) {}

void Subscribe(CZelPage& p, const EventSet& events, const ToolbarVector& toolbar) {
  CZelAddon* addon = p.addon();
  if (!addon) return;
  addon->SetEventSubscriptions(events);
  addon->SetToolbarState(toolbar);
}

void ActivateS0(CZelPage& p) {
  Subscribe(p, kEventsNoScenario, kToolbarNoScenario);
  p.InstallAllBridgeActions();
}
void ActivateS1(CZelPage& p) { Subscribe(p, kEventsAll, kToolbarPlayable); }
void ActivateS2(CZelPage& p) { Subscribe(p, kEventsAll, kToolbarRecording); }

// The page keeps its state, scenario and change list while it is away.
void Deactivate(CZelPage& p) {
  if (CZelAddon* addon = p.addon()) addon->GoIdle();
}

void Drop(CZelPage& p) { p.EnterNoScenario(); }

void SelectS0(CZelPage& p) {
  host::Ref<host::Shape> shape;
  if (Classify(p, shape) == kSelectionBridge) p.InstallBridgeActions(shape);
}

void Select(CZelPage& p) {
  host::Ref<host::Shape> shape;
  switch (Classify(p, shape)) {
    case kSelectionSegment:
      p.CaptureSelectedSegment(shape);
      break;
    case kSelectionBridge:
      p.InstallBridgeActions(shape);
      break;
    default:
      break;
  }
}

// Moving the probe onto another port only asks for a new report; any other
// glue change makes the scenario stale.
void ConnectS1(CZelPage& p) {
  host::Ref<host::Shape> shape;
  if (Classify(p, shape) == kSelectionProbe)
    ReportProbe(p);
  else
    p.EnterNoScenario();
}

void ConnectS2(CZelPage& p) {
  host::Ref<host::Shape> shape;
  switch (Classify(p, shape)) {
    case kSelectionSegment:
      p.RecordConnectionChange(shape);
      p.CountChangesAsDrawn();
      break;
    case kSelectionProbe:
      ReportProbe(p);
      break;
    default:
      break;
  }
}

void GoTo(CZelPage& p, std::int32_t step) {
  if (!p.scenario()) return;
  p.scenario()->GotoStep(step);
  ShowCurrentWorld(p);
}

std::int32_t StepNearTypedTime(CZelPage& p) {
  return p.scenario() ? p.scenario()->lines.StepNearTime(p.ReadTypedTime()) : 1;
}

// Stepping counts from the number shown in StepNumb, so a typed number is
// the base.
void PlayStart(CZelPage& p) { GoTo(p, 1); }
void PlayBack(CZelPage& p) { GoTo(p, StepAfter(p.ReadTypedStep(), -1)); }
void PlayShowTime(CZelPage& p) { GoTo(p, StepNearTypedTime(p)); }
void PlayShowStep(CZelPage& p) { GoTo(p, p.ReadTypedStep()); }
void PlayForward(CZelPage& p) { GoTo(p, StepAfter(p.ReadTypedStep(), 1)); }
void PlayToEnd(CZelPage& p) { GoTo(p, kPlayToEnd); }

// A fresh scenario from the drawing, calculated to stability into the
// results file, then shown at the step the command asks for. The typed step
// and time are read after the rebuild, which finds their shapes.
void Recalc(CZelPage& p, std::int32_t (*target)(CZelPage&)) {
  host::Application* app = p.HostApp();
  if (!app) return;
  p.RestoreDrawing();
  if (host::Failed(RebuildAndWriteResults(p, *app))) {
    p.EnterNoScenario();
    return;
  }
  GoTo(p, target(p));
  if (p.state() != S1_Playable) p.EnterPlayable();
}
void RecalcStart(CZelPage& p) {
  Recalc(p, [](CZelPage&) { return std::int32_t{1}; });
}
void RecalcToTime(CZelPage& p) { Recalc(p, StepNearTypedTime); }
void RecalcToStep(CZelPage& p) {
  Recalc(p, [](CZelPage& q) { return q.ReadTypedStep(); });
}
void RecalcToEnd(CZelPage& p) {
  Recalc(p, [](CZelPage&) { return kRecalcToEnd; });
}

// After every calculation: the activity list, and the last step shown.
void CalculateAndShow(CZelPage& p, CalcMode mode, std::int32_t timeMs, std::int32_t step) {
  host::Application* app = p.HostApp();
  SimScenario* scenario = p.scenario();
  if (!app || !scenario) return;
  (void)Calculate(p, *app, mode, timeMs, step);
  BuildActivityList(p);
  scenario->currentWorld = scenario->tail;
  ShowCurrentWorld(p);
}

void CalcS0(CZelPage& p, CalcMode mode) {
  host::Application* app = p.HostApp();
  if (!app || host::Failed(RebuildScenario(p, *app))) return;
  if (mode == ToTime)
    CalculateAndShow(p, ToTime, p.ReadTypedTime(), 0);
  else
    CalculateAndShow(p, ToStep, 0, p.ReadTypedStep());
  p.EnterPlayable();
}
void CalcS0ToTime(CZelPage& p) { CalcS0(p, ToTime); }
void CalcS0ToStep(CZelPage& p) { CalcS0(p, ToStep); }

// A time not later than the one shown starts again from step 1.
void CalcToTime(CZelPage& p) {
  if (!p.scenario()) return;
  const std::int32_t t = p.ReadTypedTime();
  if (t <= p.scenario()->currentWorld->Time()) p.RestoreDrawing();
  CalculateAndShow(p, ToTime, t, 0);
}

void CalcToStep(CZelPage& p) {
  if (!p.scenario()) return;
  const std::int32_t s = p.ReadTypedStep();
  if (s <= p.scenario()->currentWorld->step) return;
  CalculateAndShow(p, ToStep, 0, s);
}

void CalcForward(CZelPage& p) {
  if (!p.scenario()) return;
  CalculateAndShow(p, ToStep, 0, StepAfter(p.scenario()->currentWorld->step, 1));
}

void CalcToStability(CZelPage& p) {
  if (p.scenario()) CalculateAndShow(p, ToStability, 0, 0);
}

// Ignored at step 1. A segment selected already is captured as "before".
void StartRecording(CZelPage& p) {
  if (!p.scenario() || p.scenario()->currentWorld->step <= 1) return;
  host::Ref<host::Shape> shape;
  if (Classify(p, shape) == kSelectionSegment) p.CaptureSelectedSegment(shape);
  p.EnterRecording();
}

void StopRecording(CZelPage& p) {
  BuildActivityList(p);
  ShowCurrentWorld(p);
  p.EnterPlayable();
}

// Back to step 1 with the drawing as it was before any change. The later
// steps were calculated with the changes and go with them, so that playing
// on cannot show what no longer happens. The whole step is shown, so that
// the Step and Time texts are not left at the step the user was on.
void ClearChanges(CZelPage& p) {
  SimScenario* scenario = p.scenario();
  if (p.changes().GetSize() == 0 || !scenario) return;
  scenario->GotoStep(1);
  p.SyncDrawing();
  scenario->drawingWorld = scenario->currentWorld;
  scenario->TruncateAfterCurrent();
  p.ClearChangeList();
  // The clear moved the selected segment's ends back, so the next change
  // recorded must start from where they are now.
  host::Ref<host::Shape> shape;
  if (Classify(p, shape) == kSelectionSegment) p.CaptureSelectedSegment(shape);
  BuildActivityList(p);
  ShowCurrentWorld(p);
}

void TogglePower(CZelPage& p) {
  if (host::Application* app = p.HostApp()) p.TogglePower(*app);
}
void TogglePowerThenDrop(CZelPage& p) {
  TogglePower(p);
  p.EnterNoScenario();
}
void ToggleVersion(CZelPage& p) {
  if (host::Application* app = p.HostApp()) p.ToggleVersion(*app);
}
void ToggleVersionThenDrop(CZelPage& p) {
  ToggleVersion(p);
  p.EnterNoScenario();
}
// A bridge that was still starting goes off unrecorded, and the scenario
// no longer matches the drawing.
void RecordPowerToggle(CZelPage& p) {
  host::Application* app = p.HostApp();
  if (!app) return;
  if (p.RecordPowerToggle(*app))
    p.EnterNoScenario();
  else
    p.CountChangesAsDrawn();
}

struct Row {
  int event;
  Handler handlers[kPageStateCount];
};

// Rows in event order; columns S0_NoScenario, S1_Playable, S2_Recording.
constexpr Row kDispatchTable[kPageEventCount] = {
    {Ev_Unused, {Nothing, Nothing, Nothing}},
    {Ev_ReSel, {ActivateS0, ActivateS1, ActivateS2}},
    {Ev_UnSel, {Deactivate, Deactivate, Deactivate}},
    {Ev_MajorCh, {Nothing, Drop, Drop}},
    {Ev_ObjsSel, {SelectS0, Select, Select}},
    {Ev_ConAdd, {Nothing, ConnectS1, ConnectS2}},
    {Ev_ConDel, {Nothing, ConnectS1, ConnectS2}},
    {Ev_PlStart, {Nothing, PlayStart, Nothing}},
    {Ev_PlBkOneSt, {Nothing, PlayBack, Nothing}},
    {Ev_PlShowTime, {Nothing, PlayShowTime, Nothing}},
    {Ev_PlShowSt, {Nothing, PlayShowStep, Nothing}},
    {Ev_PlFwdOneSt, {Nothing, PlayForward, Nothing}},
    {Ev_PlFwdToEnd, {Nothing, PlayToEnd, Nothing}},
    {Ev_RcStart, {RecalcStart, RecalcStart, Nothing}},
    {Ev_RcToTime, {RecalcToTime, RecalcToTime, Nothing}},
    {Ev_RcToStep, {RecalcToStep, RecalcToStep, Nothing}},
    {Ev_RcToEnd, {RecalcToEnd, RecalcToEnd, Nothing}},
    {Ev_ClStart, {Nothing, PlayStart, Nothing}},
    {Ev_ClBkOneSt, {Nothing, PlayBack, Nothing}},
    {Ev_ClToTime, {CalcS0ToTime, CalcToTime, Nothing}},
    {Ev_ClToStep, {CalcS0ToStep, CalcToStep, Nothing}},
    {Ev_ClFwdOneSt, {Nothing, CalcForward, Nothing}},
    {Ev_ClFwdToEnd, {Nothing, CalcToStability, Nothing}},
    {Ev_ReOnOff, {Nothing, StartRecording, StopRecording}},
    {Ev_ReClChList, {Nothing, ClearChanges, ClearChanges}},
    {Ev_BrTogPow, {TogglePower, TogglePowerThenDrop, RecordPowerToggle}},
    {Ev_BrStpRstp, {ToggleVersion, ToggleVersionThenDrop, ToggleVersionThenDrop}},
};

constexpr bool RowsInEventOrder() {
  for (int i = 0; i < kPageEventCount; ++i) {
    if (kDispatchTable[i].event != i) return false;
  }
  return true;
}
static_assert(RowsInEventOrder());

}  // namespace

void CZelPage::EnterNoScenario() {
  m_state = S0_NoScenario;
  m_pScenario.reset();
  Subscribe(*this, kEventsNoScenario, kToolbarNoScenario);
}

void CZelPage::EnterPlayable() {
  m_state = S1_Playable;
  Subscribe(*this, kEventsAll, kToolbarPlayable);
}

// Recording goes on from the step shown: later steps are discarded.
void CZelPage::EnterRecording() {
  m_state = S2_Recording;
  Subscribe(*this, kEventsAll, kToolbarRecording);
  if (!m_pScenario) return;
  m_pScenario->TruncateAfterTime(m_pScenario->currentWorld->Time());
  BuildActivityList(*this);
  ShowCurrentWorld(*this);
}

void CZelPage::Dispatch(int event) {
  m_event = event;
  if (m_event < 0 || m_event >= kPageEventCount || m_state < 0 || m_state >= kPageStateCount) return;
  kDispatchTable[m_event].handlers[m_state](*this);
}
