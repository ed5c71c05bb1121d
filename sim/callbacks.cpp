#include "sim/callbacks.h"

#include <array>

#include "sim/archive.h"

void NoOpCallback(CObject*, const void*, int) {}

// Defined with the kernel machinery they drive (task.cpp, lan.cpp).
void TaskRunFn(CObject* task, const void*, int);
void TaskWindowFn(CObject* task, const void*, int);
void LanBroadcastFn(CObject* sender, const void* frame, int);

namespace SimCallbackTable {
namespace {

constexpr std::uint32_t kNotInTable = 0xDEADBEEF;

// Null marks an entry the bridge model has not installed: it reads as
// NoOpCallback but never matches a function on writing. Constant
// initialized, so that the lookups of every clone need no guard.
constinit std::array<SimCallback, kSize> g_entries = {
    nullptr,       nullptr,       nullptr,       nullptr,       //
    NoOpCallback,  NoOpCallback,  NoOpCallback,  TaskRunFn,     //
    TaskWindowFn,  NoOpCallback,  nullptr,       nullptr,       //
    NoOpCallback,  NoOpCallback,  nullptr,       LanBroadcastFn};

std::array<SimCallback, kSize>& Entries() { return g_entries; }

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
  Entries()[index] = fn;
  return true;
}

SimCallback At(std::uint32_t index) {
  if (index >= static_cast<std::uint32_t>(kSize)) return NoOpCallback;
  SimCallback fn = Entries()[index];
  return fn ? fn : NoOpCallback;
}

std::uint32_t IndexOf(SimCallback fn) {
  const auto& entries = Entries();
  for (int i = 0; i < kSize; ++i)
    if (entries[i] && entries[i] == fn) return static_cast<std::uint32_t>(i);
  return kNotInTable;
}

}  // namespace SimCallbackTable

void WriteCallback(Archive& ar, SimCallback fn) { ar.Write32(SimCallbackTable::IndexOf(fn)); }

SimCallback ReadCallback(Archive& ar) { return SimCallbackTable::At(ar.Read32()); }

void SerializeCallback(Archive& ar, SimCallback& fn) {
  if (ar.IsStoring())
    WriteCallback(ar, fn);
  else
    fn = ReadCallback(ar);
}
