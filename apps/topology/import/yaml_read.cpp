#include "apps/topology/import/yaml_read.h"

#include <charconv>

namespace rstpsim::import {

YAML::Node YamlReader::Load(const std::string& text) const {
  try {
    const std::vector<YAML::Node> docs = YAML::LoadAll(text);
    if (docs.size() > 1) b_.Fail(Line(docs[1]), "a second YAML document, which is not read: one topology a file");
    YAML::Node doc = docs.empty() ? YAML::Node() : docs.front();
    if (!doc.IsMap()) b_.Fail(doc.IsDefined() ? Line(doc) : 1, "the file is no YAML map of a topology");
    return doc;
  } catch (const YAML::Exception& e) {
    b_.Fail(e.mark.line + 1, "not YAML: " + e.msg);
  }
}

YAML::Node YamlReader::Find(const YAML::Node& map, const std::string& key) {
  if (!map.IsDefined() || !map.IsMap()) return YAML::Node(YAML::NodeType::Undefined);
  for (auto it = map.begin(); it != map.end(); ++it) {
    if ((*it).first.IsScalar() && (*it).first.Scalar() == key) return (*it).second;
  }
  const std::size_t dot = key.find('.');
  if (dot == std::string::npos) return YAML::Node(YAML::NodeType::Undefined);
  return Find(Find(map, key.substr(0, dot)), key.substr(dot + 1));
}

std::string YamlReader::Text(const YAML::Node& n, const std::string& what) const {
  if (!n.IsScalar()) Fail(n, what + " must be a text");
  return n.Scalar();
}

int YamlReader::Number(const YAML::Node& n, const std::string& what, long low, long high) const {
  const std::string text = Text(n, what);
  long value = 0;
  const char* end = text.data() + text.size();
  auto r = std::from_chars(text.data(), end, value);
  if (text.empty() || r.ec != std::errc() || r.ptr != end || value < low || value > high)
    Fail(n, what + " '" + text + "' is not a number from " + std::to_string(low) + " to " + std::to_string(high));
  return static_cast<int>(value);
}

bool YamlReader::Flag(const YAML::Node& n, const std::string& what) const {
  const std::string text = Text(n, what);
  for (const char* t : {"true", "True", "TRUE", "yes", "Yes", "on"})
    if (text == t) return true;
  for (const char* f : {"false", "False", "FALSE", "no", "No", "off"})
    if (text == f) return false;
  Fail(n, what + " '" + text + "' is not true or false");
}

std::string YamlReader::Word(const YAML::Node& n, const std::string& what, std::initializer_list<const char*> words) const {
  const std::string text = Text(n, what);
  std::string list;
  for (const char* w : words) {
    if (text == w) return text;
    list += (list.empty() ? "" : ", ") + std::string(w);
  }
  Fail(n, what + " '" + text + "' is not one of " + list);
}

void YamlReader::ExpectMap(const YAML::Node& n, const std::string& what) const {
  if (n.IsDefined() && !n.IsNull() && !n.IsMap()) Fail(n, what + " must be a map");
}

}  // namespace rstpsim::import
