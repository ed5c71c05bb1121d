// The page controller's state machine: one handler per (event, state), the
// state entries with their subscriptions and toolbar, and the typed step and
// time that the play and calculate commands read from the page.
#include <cstdint>
#include <limits>

#include "addon/addon.h"
#include "addon/page.h"
#include "addon/page_report.h"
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

void CZelPage::EnterNoScenario() {
  m_state = S0_NoScenario;
  delete m_pScenario;
  m_pScenario = nullptr;
  if (m_pAddon) {
    m_pAddon->SetEventSubscriptions(kEventsNoScenario);
    m_pAddon->SetToolbarState(kToolbarNoScenario);
  }
}

void CZelPage::EnterPlayable() {
  m_state = S1_Playable;
  if (m_pAddon) {
    m_pAddon->SetEventSubscriptions(kEventsAll);
    m_pAddon->SetToolbarState(kToolbarPlayable);
  }
}

void CZelPage::EnterRecording() {
  m_state = S2_Recording;
  if (m_pAddon) {
    m_pAddon->SetEventSubscriptions(kEventsAll);
    m_pAddon->SetToolbarState(kToolbarRecording);
  }
}

namespace {

using Handler = void (*)(CZelPage&);

void Nothing(CZelPage&) {}

void ActivateS0(CZelPage& p) {
  if (!p.m_pAddon) return;
  p.m_pAddon->SetEventSubscriptions(kEventsNoScenario);
  p.m_pAddon->SetToolbarState(kToolbarNoScenario);
}

void ActivateS1(CZelPage& p) {
  if (!p.m_pAddon) return;
  p.m_pAddon->SetEventSubscriptions(kEventsAll);
  p.m_pAddon->SetToolbarState(kToolbarPlayable);
}

void ActivateS2(CZelPage& p) {
  if (!p.m_pAddon) return;
  p.m_pAddon->SetEventSubscriptions(kEventsAll);
  p.m_pAddon->SetToolbarState(kToolbarRecording);
}

// The page keeps its state, scenario and change list while it is away.
void Deactivate(CZelPage& p) {
  if (p.m_pAddon) p.m_pAddon->GoIdle();
}

void Drop(CZelPage& p) { p.EnterNoScenario(); }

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
    {Ev_ObjsSel, {Nothing, Nothing, Nothing}},
    {Ev_ConAdd, {Nothing, Nothing, Nothing}},
    {Ev_ConDel, {Nothing, Nothing, Nothing}},
    {Ev_PlStart, {Nothing, Nothing, Nothing}},
    {Ev_PlBkOneSt, {Nothing, Nothing, Nothing}},
    {Ev_PlShowTime, {Nothing, Nothing, Nothing}},
    {Ev_PlShowSt, {Nothing, Nothing, Nothing}},
    {Ev_PlFwdOneSt, {Nothing, Nothing, Nothing}},
    {Ev_PlFwdToEnd, {Nothing, Nothing, Nothing}},
    {Ev_RcStart, {Nothing, Nothing, Nothing}},
    {Ev_RcToTime, {Nothing, Nothing, Nothing}},
    {Ev_RcToStep, {Nothing, Nothing, Nothing}},
    {Ev_RcToEnd, {Nothing, Nothing, Nothing}},
    {Ev_ClStart, {Nothing, Nothing, Nothing}},
    {Ev_ClBkOneSt, {Nothing, Nothing, Nothing}},
    {Ev_ClToTime, {Nothing, Nothing, Nothing}},
    {Ev_ClToStep, {Nothing, Nothing, Nothing}},
    {Ev_ClFwdOneSt, {Nothing, Nothing, Nothing}},
    {Ev_ClFwdToEnd, {Nothing, Nothing, Nothing}},
    {Ev_ReOnOff, {Nothing, Nothing, Nothing}},
    {Ev_ReClChList, {Nothing, Nothing, Nothing}},
    {Ev_BrTogPow, {Nothing, Nothing, Nothing}},
    {Ev_BrStpRstp, {Nothing, Nothing, Nothing}},
};

constexpr bool RowsInEventOrder() {
  for (int i = 0; i < kPageEventCount; ++i) {
    if (kDispatchTable[i].event != i) return false;
  }
  return true;
}
static_assert(RowsInEventOrder());

}  // namespace

void CZelPage::Dispatch() {
  if (m_event < 0 || m_event >= kPageEventCount || m_state < 0 || m_state >= kPageStateCount) return;
  kDispatchTable[m_event].handlers[m_state](*this);
}
