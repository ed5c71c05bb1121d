#include "host/drawing_file.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "host/formula.h"

namespace host {

using Json = nlohmann::ordered_json;

namespace {

struct SectionForm {
  int number;
  const char* key;
  const char* columns[4];
};

const SectionForm kSections[] = {
    {kSectionConnectionPoints, "connectionPoints", {"x", "y", nullptr, nullptr}},
    {kSectionActions, "actions", {"menu", "prompt", "help", "action"}},
    {kSectionUser, "user", {"value", "prompt", nullptr, nullptr}},
};

const char* KindName(ShapeKind kind) { return kind == ShapeKind::kConnector ? "connector" : "shape"; }

// A failure while building: the place in the document and what is wrong.
struct Refusal {
  std::string where;
  std::string what;
};

}  // namespace

// Builds documents from JSON; a friend of the memory classes so that IDs,
// names and unique IDs come back exactly as saved.
class DrawingReader {
 public:
  static Ref<MemDocument> Document(const Json& j, const std::string& fallback_name);

 private:
  static void Fields(const Json& j, const std::string& where, std::set<std::string> allowed);
  static std::string Text(const Json& j, const char* key, const std::string& where);
  static void Page(MemDocument& doc, const Json& j, const std::string& where);
  static Ref<MemShape> Shape(MemPage& page, const Json& j, const std::string& page_where,
                             std::map<int, Ref<MemShape>>& by_id, std::set<std::string>& names,
                             std::set<std::string>& unique_ids);
  static void Connection(MemPage& page, const Json& j, const std::string& where,
                         const std::map<int, Ref<MemShape>>& by_id);
};

void DrawingReader::Fields(const Json& j, const std::string& where, std::set<std::string> allowed) {
  if (!j.is_object()) throw Refusal{where, "must be a JSON object"};
  for (const auto& [key, value] : j.items()) {
    if (!allowed.count(key)) throw Refusal{where, "unknown field '" + key + "'"};
  }
}

std::string DrawingReader::Text(const Json& j, const char* key, const std::string& where) {
  if (!j.contains(key)) return {};
  const Json& v = j.at(key);
  if (!v.is_string()) throw Refusal{where, std::string("'") + key + "' must be a string"};
  return v.get<std::string>();
}

Ref<MemDocument> DrawingReader::Document(const Json& j, const std::string& fallback_name) {
  Fields(j, "document", {"format", "version", "name", "pages"});
  if (!j.contains("format") || j.at("format") != kDrawingFormatName)
    throw Refusal{"document", std::string("'format' must be \"") + kDrawingFormatName + "\""};
  if (!j.contains("version") || !j.at("version").is_number_integer())
    throw Refusal{"document", "'version' must be an integer"};
  const int version = j.at("version").get<int>();
  if (version != kDrawingFormatVersion)
    throw Refusal{"document", "version " + std::to_string(version) +
                                  " is not supported (this program reads version " +
                                  std::to_string(kDrawingFormatVersion) + ")"};
  std::string name = j.contains("name") ? Text(j, "name", "document") : fallback_name;
  Ref<MemDocument> doc(new MemDocument(name));
  if (!j.contains("pages") || !j.at("pages").is_array())
    throw Refusal{"document", "'pages' must be an array"};
  std::set<std::string> page_names;
  for (const Json& p : j.at("pages")) {
    const std::string page_name = p.is_object() ? Text(p, "name", "page") : "";
    const std::string where = "page '" + page_name + "'";
    if (page_name.empty()) throw Refusal{where, "'name' must be a non-empty string"};
    if (!page_names.insert(page_name).second) throw Refusal{where, "the page name is used twice"};
    Page(*doc, p, where);
  }
  return doc;
}

void DrawingReader::Page(MemDocument& doc, const Json& j, const std::string& where) {
  Fields(j, where, {"name", "width", "height", "shapes", "connections"});
  Ref<MemPage> page = doc.AddPage(Text(j, "name", where));
  for (const char* key : {"width", "height"}) {
    if (!j.contains(key)) continue;
    const std::string f = Text(j, key, where);
    double ignored = 0;
    if (Failed(FormulaToInches(f, ignored)))
      throw Refusal{where, std::string("'") + key + "': \"" + f + "\" is not a length"};
    (key[0] == 'w' ? page->width : page->height) = f;
  }
  std::map<int, Ref<MemShape>> by_id;
  std::set<std::string> names, unique_ids;
  if (j.contains("shapes")) {
    if (!j.at("shapes").is_array()) throw Refusal{where, "'shapes' must be an array"};
    for (const Json& s : j.at("shapes")) {
      Ref<MemShape> shape = Shape(*page, s, where, by_id, names, unique_ids);
      page->shapes_.push_back(shape);
    }
  }
  for (const auto& s : page->AllShapes()) {
    s->page_ = page.Get();
    page->names_.insert(s->name());
  }
  page->next_id_ = by_id.empty() ? 1 : by_id.rbegin()->first + 1;
  if (j.contains("connections")) {
    if (!j.at("connections").is_array()) throw Refusal{where, "'connections' must be an array"};
    int n = 0;
    for (const Json& c : j.at("connections"))
      Connection(*page, c, where + ", connection " + std::to_string(++n), by_id);
  }
}

Ref<MemShape> DrawingReader::Shape(MemPage& page, const Json& j, const std::string& page_where,
                                   std::map<int, Ref<MemShape>>& by_id, std::set<std::string>& names,
                                   std::set<std::string>& unique_ids) {
  if (!j.is_object()) throw Refusal{page_where, "every shape must be a JSON object"};
  if (!j.contains("id") || !j.at("id").is_number_integer() || j.at("id").get<long long>() < 1 ||
      j.at("id").get<long long>() > 1'000'000'000)
    throw Refusal{page_where + ", shape '" + (j.contains("name") && j.at("name").is_string()
                                                  ? j.at("name").get<std::string>()
                                                  : std::string()) + "'",
                  "'id' must be a positive integer"};
  const int id = j.at("id").get<int>();
  std::string where = page_where + ", shape " + std::to_string(id);
  const std::string name = Text(j, "name", where);
  if (name.empty()) throw Refusal{where, "'name' must be a non-empty string"};
  where += " '" + name + "'";
  Fields(j, where, {"id", "name", "type", "uniqueId", "text", "data1", "data2", "data3", "cells",
                    "connectionPoints", "actions", "user", "shapes"});
  if (by_id.count(id)) throw Refusal{where, "the id is used twice on the page"};
  if (!names.insert(name).second) throw Refusal{where, "the name is used twice on the page"};
  const std::string type = j.contains("type") ? Text(j, "type", where) : "shape";
  if (type != "shape" && type != "connector")
    throw Refusal{where, "'type' must be \"shape\" or \"connector\""};
  Ref<MemShape> shape = MemShape::Create(name, type == "connector" ? ShapeKind::kConnector : ShapeKind::k2D);
  by_id[id] = shape;
  shape->id_ = id;
  shape->unique_id_ = Text(j, "uniqueId", where);
  if (!shape->unique_id_.empty() && !unique_ids.insert(shape->unique_id_).second)
    throw Refusal{where, "'uniqueId' is used twice on the page"};
  shape->text_ = Text(j, "text", where);
  for (int n = 1; n <= 3; ++n) {
    const std::string key = "data" + std::to_string(n);
    shape->data_[static_cast<std::size_t>(n - 1)] = Text(j, key.c_str(), where);
  }
  if (j.contains("cells")) {
    const Json& cells = j.at("cells");
    if (!cells.is_object()) throw Refusal{where, "'cells' must be an object"};
    for (const auto& [cell_name, value] : cells.items()) {
      const std::string field = "cells." + cell_name;
      if (!value.is_string()) throw Refusal{where, field + " must be a string"};
      const std::string formula = value.get<std::string>();
      if (cell_name.empty() || cell_name.rfind("Connections.", 0) == 0 ||
          cell_name.rfind("Actions.", 0) == 0 || cell_name.rfind("User.", 0) == 0)
        throw Refusal{where, field + ": section cells belong in their section"};
      Ref<MemCell> cell = shape->FindCell(cell_name);
      MemCell* c = cell ? cell.Get() : shape->AddCell(cell_name, "");
      if (shape->IsGeometryCell(c)) {
        double ignored = 0;
        if (Failed(FormulaToInches(formula, ignored)))
          throw Refusal{where, field + ": \"" + formula + "\" is not a length"};
      }
      c->formula_ = formula;
    }
  }
  for (const SectionForm& form : kSections) {
    if (!j.contains(form.key)) continue;
    const Json& rows = j.at(form.key);
    if (!rows.is_array()) throw Refusal{where, std::string("'") + form.key + "' must be an array"};
    int r = 0;
    for (const Json& row : rows) {
      const std::string field = std::string(form.key) + "[" + std::to_string(r) + "]";
      std::set<std::string> allowed{"tag"};
      for (const char* col : form.columns) {
        if (col) allowed.insert(col);
      }
      Fields(row, where + ", " + field, allowed);
      int tag = 0;
      if (row.contains("tag")) {
        if (!row.at("tag").is_number_integer()) throw Refusal{where, field + ".tag must be an integer"};
        tag = row.at("tag").get<int>();
      }
      int added = 0;
      shape->AddRow(form.number, kRowLast, tag, added);
      auto& cells = shape->sections_[form.number][static_cast<std::size_t>(added)].cells;
      for (int col = 0; col < 4 && form.columns[col]; ++col) {
        const std::string f = Text(row, form.columns[col], where + ", " + field);
        if (form.number == kSectionConnectionPoints) {
          double ignored = 0;
          if (!row.contains(form.columns[col]) || Failed(FormulaToInches(f, ignored)))
            throw Refusal{where, field + "." + form.columns[col] + ": \"" + f + "\" is not a length"};
        }
        cells[static_cast<std::size_t>(col)]->formula_ = f;
      }
      ++r;
    }
  }
  if (j.contains("shapes")) {
    if (!j.at("shapes").is_array()) throw Refusal{where, "'shapes' must be an array"};
    for (const Json& child : j.at("shapes")) {
      Ref<MemShape> sub = Shape(page, child, page_where, by_id, names, unique_ids);
      shape->AddChild(sub);
    }
  }
  return shape;
}

void DrawingReader::Connection(MemPage& page, const Json& j, const std::string& where,
                               const std::map<int, Ref<MemShape>>& by_id) {
  Fields(j, where, {"from", "fromCell", "to", "toCell"});
  auto shape_of = [&](const char* key) {
    if (!j.contains(key) || !j.at(key).is_number_integer())
      throw Refusal{where, std::string("'") + key + "' must be a shape id"};
    auto it = by_id.find(j.at(key).get<int>());
    if (it == by_id.end())
      throw Refusal{where, std::string("'") + key + "': no shape " + std::to_string(j.at(key).get<long long>()) +
                               " on the page"};
    return it->second;
  };
  Ref<MemShape> from = shape_of("from");
  Ref<MemShape> to = shape_of("to");
  const std::string from_cell = Text(j, "fromCell", where);
  const std::string to_cell = Text(j, "toCell", where);
  if (from->kind() != ShapeKind::kConnector)
    throw Refusal{where, "'from': shape '" + from->name() + "' is not a connector"};
  if (from_cell != "BeginX" && from_cell != "EndX")
    throw Refusal{where, "'fromCell' must be \"BeginX\" or \"EndX\""};
  if (from == to) throw Refusal{where, "a connector cannot be glued to itself"};
  Ref<MemCell> point = to->FindCell(to_cell);
  if (!point || point->section() != kSectionConnectionPoints || point->column() != 0)
    throw Refusal{where, "'toCell': shape '" + to->name() + "' has no connection point cell '" + to_cell + "'"};
  if (page.ConnectOfEnd(from.Get(), from_cell == "BeginX"))
    throw Refusal{where, "'" + from->name() + "' " + from_cell + " is glued twice"};
  page.connects_.push_back(Ref<MemConnect>(new MemConnect(from, from->FindCell(from_cell), to, point)));
}

Status ParseDrawing(const std::string& json_text, const std::string& source,
                    Ref<MemDocument>& document, std::string& error) {
  Json j;
  try {
    j = Json::parse(json_text);
  } catch (const Json::parse_error& e) {
    // Report the line and column of the byte where parsing stopped.
    std::size_t line = 1, column = 1;
    const std::size_t end = std::min<std::size_t>(e.byte > 0 ? e.byte - 1 : 0, json_text.size());
    for (std::size_t i = 0; i < end; ++i) {
      if (json_text[i] == '\n') {
        ++line;
        column = 1;
      } else {
        ++column;
      }
    }
    std::string what = e.what();
    const std::size_t colon = what.rfind(": ");
    if (colon != std::string::npos) what = what.substr(colon + 2);
    error = source + ":" + std::to_string(line) + ":" + std::to_string(column) + ": not valid JSON: " + what;
    return kFileError;
  }
  std::string fallback = std::filesystem::path(source).stem().string();
  try {
    document = DrawingReader::Document(j, fallback);
  } catch (const Refusal& r) {
    error = source + ": " + r.where + ": " + r.what;
    return kFileError;
  } catch (const Json::exception& e) {  // a number out of range and the like
    error = source + ": " + e.what();
    return kFileError;
  }
  return kOk;
}

Status ReadDrawing(const std::filesystem::path& path, Ref<MemDocument>& document,
                   std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = path.string() + ": cannot open: " + std::strerror(errno);
    return kFileError;
  }
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) {
    error = path.string() + ": cannot read";
    return kFileError;
  }
  return ParseDrawing(text.str(), path.string(), document, error);
}

namespace {

Json ShapeJson(const MemShape& s) {
  Json j;
  j["id"] = s.id();
  j["name"] = s.name();
  j["type"] = KindName(s.kind());
  if (!s.unique_id().empty()) j["uniqueId"] = s.unique_id();
  if (!s.text().empty()) j["text"] = s.text();
  for (int n = 1; n <= 3; ++n) {
    if (!s.data(n).empty()) j["data" + std::to_string(n)] = s.data(n);
  }
  Json cells = Json::object();
  for (const auto& c : s.cells()) {
    const char* standard = StandardFormula(s.kind(), c->name());
    if (!standard || c->formula() != standard) cells[c->name()] = c->formula();
  }
  if (!cells.empty()) j["cells"] = cells;
  for (const SectionForm& form : kSections) {
    auto it = s.sections().find(form.number);
    if (it == s.sections().end()) continue;
    Json rows = Json::array();
    for (const auto& row : it->second) {
      Json r;
      if (row.tag != 0) r["tag"] = row.tag;
      for (std::size_t col = 0; col < row.cells.size(); ++col) r[form.columns[col]] = row.cells[col]->formula();
      rows.push_back(r);
    }
    j[form.key] = rows;
  }
  if (!s.children().empty()) {
    Json children = Json::array();
    for (const auto& child : s.children()) children.push_back(ShapeJson(*child));
    j["shapes"] = children;
  }
  return j;
}

}  // namespace

std::string FormatDrawing(const MemDocument& document) {
  Json j;
  j["format"] = kDrawingFormatName;
  j["version"] = kDrawingFormatVersion;
  j["name"] = document.name();
  Json pages = Json::array();
  for (const auto& page : document.pages()) {
    Json p;
    p["name"] = page->name();
    p["width"] = page->width;
    p["height"] = page->height;
    Json shapes = Json::array();
    for (const auto& s : page->shapes()) shapes.push_back(ShapeJson(*s));
    p["shapes"] = shapes;
    Json connections = Json::array();
    for (const auto& c : page->connects()) {
      Json cj;
      cj["from"] = c->from()->id();
      cj["fromCell"] = c->from_cell()->name();
      cj["to"] = c->to()->id();
      cj["toCell"] = c->to_cell()->name();
      connections.push_back(cj);
    }
    p["connections"] = connections;
    pages.push_back(p);
  }
  j["pages"] = pages;
  return j.dump(2) + "\n";
}

Status WriteDrawing(const MemDocument& document, const std::filesystem::path& path,
                    std::string& error) {
  const std::string text = FormatDrawing(document);
  std::filesystem::path temp = path;
  temp += ".saving";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) {
      error = path.string() + ": cannot write " + temp.string() + ": " + std::strerror(errno);
      return kFileError;
    }
    out << text;
    out.flush();
    if (!out) {
      error = path.string() + ": writing " + temp.string() + " failed";
      out.close();
      std::error_code ignored;
      std::filesystem::remove(temp, ignored);
      return kFileError;
    }
  }
  std::error_code ec;
  std::filesystem::rename(temp, path, ec);
  if (ec) {
    error = path.string() + ": cannot replace the file: " + ec.message();
    std::filesystem::remove(temp, ec);
    return kFileError;
  }
  return kOk;
}

}  // namespace host
