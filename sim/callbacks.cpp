/*
 * Keeps the table that turns a callback into an archive index and back; the bridge model's slots
 * stay empty until Install fills them, so installation must come before objects holding those
 * functions are written.
 */
#include "sim/callbacks.h"

#include "sim/archive.h"

void NoOpCallback(CObject*, const void*, int) {}

// Defined with the kernel machinery they drive (task.cpp, lan.cpp).
void TaskRunFn(CObject* task, const void*, int);
void TaskWindowFn(CObject* task, const void*, int);
void LanBroadcastFn(CObject* sender, const void* frame, int);

namespace SimCallbackTable {

namespace detail {
// Slots 5, 6, 9, 12 and 13 repeat NoOpCallback, so a function read from them is written back as 4,
// the first match.
constinit std::array<SimCallback, kSize> entries = {
    nullptr,       nullptr,       nullptr,       nullptr,       //
    NoOpCallback,  NoOpCallback,  NoOpCallback,  TaskRunFn,     //
    TaskWindowFn,  NoOpCallback,  nullptr,       nullptr,       //
    NoOpCallback,  NoOpCallback,  nullptr,       LanBroadcastFn};
}  // namespace detail

namespace {

bool Installable(int index) {
  switch (index) {
    case kPortTxTaskFn:
    case kPortSmTaskFn:
    case kBridgeTaskFn:
    case kBridgeTickFn:
    case kPortRxLoggedFn:
    case kPortTxLoggedFn:
    case kPortRxFn:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool Install(int index, SimCallback fn) {
  if (!Installable(index) || !fn) return false;
  detail::entries[static_cast<std::size_t>(index)] = fn;
  return true;
}

}  // namespace SimCallbackTable

// A function missing from the table does not survive the round trip: it is written as 0xDEADBEEF,
// which ReadCallback turns into NoOpCallback.
void WriteCallback(Archive& ar, SimCallback fn) { ar.Write32(SimCallbackTable::IndexOf(fn)); }

SimCallback ReadCallback(Archive& ar) { return SimCallbackTable::At(ar.Read32()); }
