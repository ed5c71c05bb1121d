/*
 * Picks an import format from a path's name or from a word and hands the text to that format's
 * reader; an unknown name or word gives nothing, so the caller decides what follows.
 */
#include "apps/topology/import/import.h"

#include <filesystem>

namespace rstpsim {

namespace {

bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

std::optional<ImportFormat> FormatOfPath(const std::string& path) {
  const std::string name = std::filesystem::path(path).filename().string();
  if (EndsWith(name, ".clab.yml") || EndsWith(name, ".clab.yaml")) return ImportFormat::kClab;
  // The whole name must match here, unlike the suffixes around it: lab-topology.yml is not
  // recognised.
  if (name == "topology.yml" || name == "topology.yaml") return ImportFormat::kNetlab;
  if (EndsWith(name, ".dot") || EndsWith(name, ".gv")) return ImportFormat::kDot;
  return std::nullopt;
}

std::optional<ImportFormat> FormatOfWord(const std::string& word) {
  if (word == "clab") return ImportFormat::kClab;
  if (word == "netlab") return ImportFormat::kNetlab;
  if (word == "dot") return ImportFormat::kDot;
  return std::nullopt;
}

Imported ReadImported(ImportFormat format, const std::string& text, const std::string& source) {
  switch (format) {
    case ImportFormat::kClab: return ReadClab(text, source);
    case ImportFormat::kNetlab: return ReadNetlab(text, source);
    case ImportFormat::kDot: return ReadDot(text, source);
  }
  // Each enumerator returns above; this covers a value outside them, so that no path ends without
  // a result.
  return ReadDot(text, source);
}

}  // namespace rstpsim
