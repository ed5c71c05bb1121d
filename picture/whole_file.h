// Output files written whole or not at all.
#pragma once

#include <filesystem>
#include <string>

namespace picture {

// Writes `bytes` into a new file beside `path` and renames it over `path`,
// so a failure leaves neither a half-written file nor a stray one. False
// with `error` naming the file and why.
bool WriteWholeFile(const std::filesystem::path& path, const std::string& bytes, std::string& error);

}  // namespace picture
