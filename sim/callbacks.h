// The fixed table of every function a simulation object may hold.
//
// Objects hold plain functions rather than virtual calls, and a clone archives
// a function as its index here, so the order of the table is fixed. The
// entries that belong to the bridge model are installed by it, which keeps
// the kernel free of bridge code while the indices stay where they are.
#pragma once

#include <array>
#include <cstdint>

class Archive;
class CObject;

// Every callback has one shape: the object it acts on, an optional frame,
// and a flag (a link hook's up/down). Callers pass what their role defines.
using SimCallback = void (*)(CObject* subject, const void* frame, int flag);

void NoOpCallback(CObject* subject, const void* frame, int flag);

namespace SimCallbackTable {

inline constexpr int kSize = 16;

enum Index : int {
  kPortTxTaskFn = 0,
  kPortSmTaskFn = 1,
  kBridgeTaskFn = 2,
  kBridgeTickFn = 3,
  kNoOp = 4,
  kTaskRunFn = 7,
  kTaskWindowFn = 8,
  kPortRxLoggedFn = 10,
  kPortTxLoggedFn = 11,
  kPortRxFn = 14,
  kLanBroadcastFn = 15,
};

// Installs the bridge model's function at one of its indices (0-3, 10, 11,
// 14). Any other index is refused and returns false.
bool Install(int index, SimCallback fn);

namespace detail {
// Null marks an entry the bridge model has not installed: it reads as
// NoOpCallback but never matches a function on writing. Every clone looks
// functions up here, so the lookups are inline.
extern constinit std::array<SimCallback, kSize> entries;
inline constexpr std::uint32_t kNotInTable = 0xDEADBEEF;
}  // namespace detail

// The function at an index; NoOpCallback for an index outside the table or
// an entry not installed.
inline SimCallback At(std::uint32_t index) {
  if (index >= static_cast<std::uint32_t>(kSize)) return NoOpCallback;
  SimCallback fn = detail::entries[index];
  return fn ? fn : NoOpCallback;
}

// The index of the first entry equal to fn: 4 for NoOpCallback, 0xDEADBEEF
// for a function not in the table.
inline std::uint32_t IndexOf(SimCallback fn) {
  if (!fn) return detail::kNotInTable;
  for (std::uint32_t i = 0; i < static_cast<std::uint32_t>(kSize); ++i)
    if (detail::entries[i] == fn) return i;
  return detail::kNotInTable;
}

}  // namespace SimCallbackTable

void WriteCallback(Archive& ar, SimCallback fn);
SimCallback ReadCallback(Archive& ar);
