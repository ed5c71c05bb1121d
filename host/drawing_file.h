// The drawing file: one document as versioned JSON (docs/drawing-format.md).
#pragma once

#include <filesystem>
#include <string>

#include "host/memory_host.h"

namespace host {

inline constexpr const char* kDrawingFormatName = "rstpsim-drawing";
inline constexpr int kDrawingFormatVersion = 1;
// The drawing file cannot be read or written; the error text says why.
inline constexpr Status kFileError = static_cast<Status>(0x86A54005u);

// Builds a document apart from any application. On failure `document` stays
// empty and `error` reads "<source>: <where>: <what>".
[[nodiscard]] Status ParseDrawing(const std::string& json_text, const std::string& source,
                    Ref<MemDocument>& document, std::string& error);
[[nodiscard]] Status ReadDrawing(const std::filesystem::path& path, Ref<MemDocument>& document,
                   std::string& error);

std::string FormatDrawing(const MemDocument& document);
// Writes a new file with a fresh name beside `path` (or beside the file a
// symbolic link `path` leads to), synced and with the old file's
// permissions, and renames it over; a failed save leaves the old file as it
// was and no new file (docs/drawing-format.md).
[[nodiscard]] Status WriteDrawing(const MemDocument& document, const std::filesystem::path& path,
                    std::string& error);

}  // namespace host
