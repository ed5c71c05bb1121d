/*
 * Parses YAML text into a node tree and reads checked values out of it. Load gives back the root
 * map, Find looks up keys in it, and Number, Flag and Word each take the raw scalar from Text
 * before checking it. A value that does not fit ends in Fail, which does not return, so a caller
 * that gets a value back needs no error check.
 */
#include "apps/topology/import/yaml_read.h"

#include <charconv>
#include <sstream>

#include <yaml-cpp/eventhandler.h>

namespace rstpsim::import {

namespace {

// Notes where each document starts and nothing else.
class DocumentStarts : public YAML::EventHandler {
 public:
  std::vector<YAML::Mark> starts;
  void OnDocumentStart(const YAML::Mark& mark) override { starts.push_back(mark); }
  void OnDocumentEnd() override {}
  void OnNull(const YAML::Mark&, YAML::anchor_t) override {}
  void OnAlias(const YAML::Mark&, YAML::anchor_t) override {}
  void OnScalar(const YAML::Mark&, const std::string&, YAML::anchor_t, const std::string&) override {}
  void OnSequenceStart(const YAML::Mark&, const std::string&, YAML::anchor_t, YAML::EmitterStyle::value) override {}
  void OnSequenceEnd() override {}
  void OnMapStart(const YAML::Mark&, const std::string&, YAML::anchor_t, YAML::EmitterStyle::value) override {}
  void OnMapEnd() override {}
};

}  // namespace

YAML::Node YamlReader::Load(const std::string& text) const {
  try {
    // yaml-cpp's LoadAll finds documents without end in some damaged
    // texts: the parser looks for a second one, and no further.
    std::istringstream in(text);
    YAML::Parser parser(in);
    DocumentStarts starts;
    for (int k = 0; k < 2 && parser.HandleNextDocument(starts);) ++k;
    if (starts.starts.size() > 1)
      b_.Fail(starts.starts[1].line + 1, "a second YAML document, which is not read: one topology a file");
    // The pass above only recorded where documents start, so the text is parsed a second time to
    // build the nodes.
    YAML::Node doc = YAML::Load(text);
    if (!doc.IsMap()) b_.Fail(doc.IsDefined() ? Line(doc) : 1, "the file is no YAML map of a topology");
    return doc;
  } catch (const YAML::Exception& e) {
    b_.Fail(e.mark.line + 1, "not YAML: " + e.msg);
  }
}

// The whole key is tried before it is split, so a literal "stp.priority" wins over the nested
// form; of two equal keys the first counts.
YAML::Node YamlReader::Find(const YAML::Node& map, const std::string& key) {
  if (!map.IsDefined() || !map.IsMap()) return YAML::Node(YAML::NodeType::Undefined);
  for (auto it = map.begin(); it != map.end(); ++it) {
    if ((*it).first.IsScalar() && (*it).first.Scalar() == key) return (*it).second;
  }
  const std::size_t dot = key.find('.');
  if (dot == std::string::npos) return YAML::Node(YAML::NodeType::Undefined);
  // Splits at the first dot: "a.b.c" looks up "a", then "b.c" in its value, again whole before
  // split. A missing "a" passes an undefined node on, which the outer call returns as undefined.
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
  // from_chars accepts no leading blank or plus sign and stops at the first non-digit, so "12x"
  // leaves r.ptr short of end. A number too large for long sets r.ec. The bounds must themselves
  // fit an int, for the cast below.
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
  // A missing key and a key with nothing after it both pass, and Find treats either as a map
  // without keys.
  if (n.IsDefined() && !n.IsNull() && !n.IsMap()) Fail(n, what + " must be a map");
}

}  // namespace rstpsim::import
