// The change list's stored rows: any formula is refused or read into a
// change whose stored form reads back to the same stored form.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "addon/change_list.h"
#include "fuzz/fuzz_page_run.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view formula(reinterpret_cast<const char*>(data), size);
  const auto change = ParseStoredChange(formula);
  if (!change) return 0;
  std::string stored, display;
  change->FormatStored(stored);
  change->FormatDisplay(display);
  const auto again = ParseStoredChange(stored);
  if (!again) fuzz::Fail("a stored change is refused on reading it back", stored);
  std::string restored;
  again->FormatStored(restored);
  if (restored != stored) fuzz::Fail("a stored change reads back differently", stored + "\n" + restored);
  return 0;
}
