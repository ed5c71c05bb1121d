// Reading a YAML document with its lines: lookups that never throw on a
// missing key or a wrong shape, and refusals that name the line.
#pragma once

#include <optional>
#include <string>

#include <yaml-cpp/yaml.h>

#include "apps/topology/import/net_builder.h"

namespace rstpsim::import {

class YamlReader {
 public:
  explicit YamlReader(NetBuilder& b) : b_(b) {}

  // The document, or a refusal with the parser's line and message.
  YAML::Node Load(const std::string& text) const;

  static int Line(const YAML::Node& n) { return n.Mark().line + 1; }
  [[noreturn]] void Fail(const YAML::Node& at, const std::string& what) const { b_.Fail(Line(at), what); }

  // A key of a map; an undefined node when the map lacks it or is no map.
  // A dotted key ("stp.priority") is found written either way, as netlab
  // reads it: "stp.priority: 4096" or "stp: {priority: 4096}".
  static YAML::Node Find(const YAML::Node& map, const std::string& key);

  std::string Text(const YAML::Node& n, const std::string& what) const;
  // A whole number from `low` to `high`, refused with the range otherwise.
  int Number(const YAML::Node& n, const std::string& what, long low, long high) const;
  bool Flag(const YAML::Node& n, const std::string& what) const;
  // A text of `words`, refused with the words otherwise.
  std::string Word(const YAML::Node& n, const std::string& what, std::initializer_list<const char*> words) const;
  void ExpectMap(const YAML::Node& n, const std::string& what) const;

  NetBuilder& builder() const { return b_; }

 private:
  NetBuilder& b_;
};

}  // namespace rstpsim::import
