/*
 * Turns a drawing document into JSON text and reads such text back into a document. Reading has
 * two stages: the parser feeds TreeBuilder, which builds a JSON tree, and DrawingReader then
 * checks that tree and makes the pages, shapes and connections from it. A failure in either stage
 * comes back as a status and a message that starts with the source's name. On each page the shapes
 * must all exist before the connections, which look them up by id. Writing goes the other way,
 * from FormatDrawing through TreeJson and ShapeJson to Dump. Nested groups are walked with
 * explicit stacks in both directions, so their depth does not use up the call stack.
 */
#include "host/drawing_file.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <unordered_set>
#include <utility>
#include <vector>


#include <nlohmann/json.hpp>

#include "files/atomic_file.h"
#include "host/formula.h"
#include "vocabulary/names.h"

namespace host {

using Json = nlohmann::ordered_json;

namespace {

// Ties a section's number to its key in the file and to the keys of its columns, in cell order. A
// null ends the columns early.
struct SectionForm {
  int number;
  const char* key;
  const char* columns[4];
};

// The reader and the writer both go by this table, so a changed key or column order changes what
// is accepted and what is saved together. Rows are written in the table's order.
const SectionForm kSections[] = {
    {kSectionConnectionPoints, "connectionPoints", {"x", "y", nullptr, nullptr}},
    {kSectionActions, "actions", {"menu", "prompt", "help", "action"}},
    {kSectionUser, "user", {"value", "prompt", nullptr, nullptr}},
};

// These two words must stay the ones DrawingReader::Shape accepts for 'type', or a saved drawing
// would be refused on reading.
const char* KindName(ShapeKind kind) { return kind == ShapeKind::kConnector ? "connector" : "shape"; }

// A failure while building: the place in the document and what is wrong.
struct Refusal {
  // ParseDrawing puts the two together after the source, as in "lab.json: page 'P', shape 3 'S':
  // the id is used twice on the page".
  std::string where;
  std::string what;
};

// An integer of the text within [lo, hi] (hi not negative), checked before
// it is narrowed; false for anything else.
bool IntegerIn(const Json& v, std::int64_t lo, std::int64_t hi, std::int64_t& out) {
  // The unsigned case comes first because is_number_integer is true for unsigned values too, and
  // reading a large one as signed would change it.
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    // Compared while still unsigned: 18446744073709551615 would turn into -1 if it were converted
    // first.
    if (u > static_cast<std::uint64_t>(hi)) return false;
    out = static_cast<std::int64_t>(u);
  } else if (v.is_number_integer()) {
    out = v.get<std::int64_t>();
  } else {
    // A number written with a fraction or an exponent is refused even when it is whole, so 1.0 is
    // no integer here.
    return false;
  }
  return out >= lo && out <= hi;
}

// Low enough that an id, and the highest id plus one that Page computes, both fit in a 32-bit int.
// The message in Shape repeats the number as text.
constexpr std::int64_t kIdMax = 1'000'000'000;

// A character iterator that tells how far the parser has read, so that a
// refusal found by the builder below can name its line and column.
struct ReadingIterator {
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;
  const char* at;
  // Points at one counter shared by every copy of the iterator. The parser works on its own
  // copies, and ParseDrawing still sees how far they have read.
  const char** read;
  reference operator*() const { return *at; }
  ReadingIterator& operator++() {
    *read = ++at;
    return *this;
  }
  ReadingIterator operator++(int) {
    ReadingIterator before = *this;
    ++*this;
    return before;
  }
  // Only the positions count; `read` plays no part in finding the end.
  bool operator==(const ReadingIterator& other) const { return at == other.at; }
};

// Builds the JSON tree as the library's own builder does, but refuses a key
// used twice in one object (the library would keep the last), keeps every
// failure as a status instead of an exception, and appends keys without the
// linear search an ordered object does on insertion.
class TreeBuilder : public Json::json_sax_t {
 public:
  bool null() override { return Put(nullptr); }
  bool boolean(bool v) override { return Put(v); }
  bool number_integer(number_integer_t v) override { return Put(v); }
  bool number_unsigned(number_unsigned_t v) override { return Put(v); }
  // The number's original spelling is dropped and just its value kept. The formulas of a drawing
  // are strings, so this does not touch them.
  bool number_float(number_float_t v, const string_t&) override { return Put(v); }
  bool string(string_t& v) override { return Put(std::move(v)); }
  bool binary(binary_t& v) override { return Put(Json::binary(std::move(v))); }
  bool start_object(std::size_t) override { return Open(Json::object()); }
  bool end_object() override { return Close(); }
  bool start_array(std::size_t) override { return Open(Json::array()); }
  bool end_array() override { return Close(); }
  // The set takes a copy of the key before the key is moved into key_, where it waits for the
  // value that follows. Returning false makes the parser stop at once, which leaves
  // error_position_ at 0.
  bool key(string_t& k) override {
    if (!keys_.back().insert(k).second) {
      error_ = "the key \"" + k + "\" appears twice in one object";
      return false;
    }
    key_ = std::move(k);
    return true;
  }
  bool parse_error(std::size_t position, const std::string&, const Json::exception& e) override {
    error_position_ = position;
    std::string what = e.what();
    if (const std::size_t b = what.find("] "); what[0] == '[' && b != std::string::npos) what.erase(0, b + 2);
    if (what.rfind("parse error", 0) == 0) {
      if (const std::size_t c = what.find(": "); c != std::string::npos) what.erase(0, c + 2);
    }
    error_ = "not valid JSON: " + what;
    return false;
  }

  Json& root() { return root_; }
  const std::string& error() const { return error_; }
  // Bytes read when the parser stopped at a syntax error; 0 when the
  // builder stopped it.
  std::size_t error_position() const { return error_position_; }

 private:
  // Puts a finished scalar or a newly opened container where it belongs: as the root when nothing
  // is open, else at the end of the innermost open container. Returns the value's final address,
  // which Open keeps.
  Json* Place(Json&& value) {
    if (open_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    Json& parent = *open_.back();
    if (parent.is_array()) {
      auto& items = parent.get_ref<Json::array_t&>();
      items.push_back(std::move(value));
      return &items.back();
    }
    // The key is new in this object, so a plain append keeps it an object.
    auto& fields = parent.get_ref<Json::object_t&>();
    // Has to run before the append. With room already there, emplace_back does not reallocate and
    // so never copies the fields.
    if (fields.size() == fields.capacity()) Grow(fields);
    fields.emplace_back(std::move(key_), std::move(value));
    return &fields.back().second;
  }
  // A growing vector copies pairs with a const key instead of moving them,
  // and copying a deeply nested value recurses; this moves the values.
  static void Grow(Json::object_t& fields) {
    Json::object_t grown;
    // Capacity goes 0, 4, 8, 16 and so on, so appending many fields stays linear overall.
    grown.reserve(std::max<std::size_t>(4, 2 * fields.capacity()));
    for (auto& field : fields) grown.emplace_back(field.first, std::move(field.second));
    // The swap goes through the underlying vector, which exchanges the storage without touching
    // the elements. The moved-from fields are then destroyed along with `grown`.
    static_cast<Json::object_t::Container&>(fields).swap(grown);
  }
  // Always true, as a plain value gives no reason to stop the parser; a refusal by the builder
  // comes from key().
  bool Put(Json&& value) {
    Place(std::move(value));
    return true;
  }
  // An open container is the last item of its parent until it closes, so
  // the pointers kept to it stay valid.
  bool Open(Json&& container) {
    // Noted before the move, after which `container` can no longer be asked.
    const bool object = container.is_object();
    open_.push_back(Place(std::move(container)));
    if (object) keys_.emplace_back();
    return true;
  }
  bool Close() {
    // Asked before open_ is popped. Arrays have no entry in keys_, so popping for one would drop
    // the key set of the object around it.
    if (open_.back()->is_object()) keys_.pop_back();
    open_.pop_back();
    return true;
  }

  Json root_;
  // The containers not yet closed, outermost first; the last one receives the next value.
  std::vector<Json*> open_;
  // One set of used keys for each open object, innermost last, so the same key may appear in
  // different objects.
  std::vector<std::unordered_set<std::string>> keys_;
  // The key read last, consumed by the next Place into an object.
  std::string key_;
  std::string error_;
  std::size_t error_position_ = 0;
};

// "<line>:<column>" of the byte before `end`, counting from 1.
std::string LineColumn(const std::string& text, std::size_t end) {
  std::size_t line = 1, column = 1;
  end = std::min(end, text.size());
  for (std::size_t i = 0; i < end; ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return std::to_string(line) + ":" + std::to_string(column);
}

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
  // Reads one shape without its sub-shapes. The map and the two sets belong to the page and are
  // shared by all its shapes, nested ones included, which makes ids, names and unique IDs unique
  // across the whole page.
  static Ref<MemShape> Shape(const Json& j, const std::string& page_where,
                             std::map<int, Ref<MemShape>>& by_id, std::set<std::string>& names,
                             std::set<std::string>& unique_ids);
  static Ref<MemShape> Tree(const Json& j, const std::string& page_where,
                            std::map<int, Ref<MemShape>>& by_id, std::set<std::string>& names,
                            std::set<std::string>& unique_ids);
  // `glued` holds the connector ends glued so far: (connector, begin).
  static void Connection(MemPage& page, const Json& j, const std::string& where,
                         const std::map<int, Ref<MemShape>>& by_id,
                         std::set<std::pair<const MemShape*, bool>>& glued);
};

// Refuses what is not an object and any field outside `allowed`, so a misspelt key is reported
// rather than ignored. It does not ask for a field to be present; callers check the ones they
// need.
void DrawingReader::Fields(const Json& j, const std::string& where, std::set<std::string> allowed) {
  if (!j.is_object()) throw Refusal{where, "must be a JSON object"};
  for (const auto& [key, value] : j.items()) {
    if (!allowed.count(key)) throw Refusal{where, "unknown field '" + key + "'"};
  }
}

// A missing field and an empty string both give "". A caller to whom the difference matters tests
// contains() itself.
std::string DrawingReader::Text(const Json& j, const char* key, const std::string& where) {
  if (!j.contains(key)) return {};
  const Json& v = j.at(key);
  if (!v.is_string()) throw Refusal{where, std::string("'") + key + "' must be a string"};
  return v.get<std::string>();
}

// Throws a Refusal at the first thing wrong, so a partly built document never reaches the caller.
Ref<MemDocument> DrawingReader::Document(const Json& j, const std::string& fallback_name) {
  Fields(j, "document", {"format", "version", "name", "pages"});
  // A value of another type compares unequal to the string, so this needs no type check of its
  // own.
  if (!j.contains("format") || j.at("format") != kDrawingFormatName)
    throw Refusal{"document", std::string("'format' must be \"") + kDrawingFormatName + "\""};
  if (!j.contains("version") || !j.at("version").is_number_integer())
    throw Refusal{"document", "'version' must be an integer"};
  std::int64_t version = 0;
  // With both bounds equal, exactly one version passes. A whole number of any other value gets the
  // message that names it, while 1.5 or "1" was refused above as no integer.
  if (!IntegerIn(j.at("version"), kDrawingFormatVersion, kDrawingFormatVersion, version))
    throw Refusal{"document", "version " + j.at("version").dump() +
                                  " is not supported (this program reads version " +
                                  std::to_string(kDrawingFormatVersion) + ")"};
  // The fallback stands in for an absent name only; a name given as "" stays empty.
  std::string name = j.contains("name") ? Text(j, "name", "document") : fallback_name;
  Ref<MemDocument> doc(new MemDocument(name));
  if (!j.contains("pages") || !j.at("pages").is_array())
    throw Refusal{"document", "'pages' must be an array"};
  // Callers take pages().front() from an accepted document without asking whether there is one.
  if (j.at("pages").empty()) throw Refusal{"document", "the document has no pages"};
  std::set<std::string> page_names;
  for (const Json& p : j.at("pages")) {
    // An entry that is not an object gets an empty name here and is then refused for that, before
    // anything reads its fields.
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
    // A size the file leaves out stays as AddPage set it.
    if (!j.contains(key)) continue;
    const std::string f = Text(j, key, where);
    double ignored = 0;
    // The converted length is only a check. The formula is kept as the file spells it, so saving
    // writes the same text again.
    if (Failed(FormulaToInches(f, ignored)))
      throw Refusal{where, std::string("'") + key + "': \"" + f + "\" is not a length"};
    (key[0] == 'w' ? page->width : page->height) = f;
  }
  std::map<int, Ref<MemShape>> by_id;
  std::set<std::string> names, unique_ids;
  if (j.contains("shapes")) {
    if (!j.at("shapes").is_array()) throw Refusal{where, "'shapes' must be an array"};
    for (const Json& s : j.at("shapes")) {
      Ref<MemShape> shape = Tree(s, where, by_id, names, unique_ids);
      page->shapes_.push_back(shape);
    }
  }
  // The reader fills shapes_ directly and Shape builds without a page, so the link to the page and
  // its record of names are made here, once the shapes are complete.
  for (const auto& s : page->AllShapes()) {
    s->page_ = page.Get();
    page->names_.insert(s->name());
  }
  // The map is ordered by id, so its last entry is the highest: ids 3, 12 and 7 give 13. Without
  // this a shape added later could get an id already in use.
  page->next_id_ = by_id.empty() ? 1 : by_id.rbegin()->first + 1;
  if (j.contains("connections")) {
    if (!j.at("connections").is_array()) throw Refusal{where, "'connections' must be an array"};
    int n = 0;
    // Kept across all of the page's connections, so a second glue of the same connector end is
    // noticed.
    std::set<std::pair<const MemShape*, bool>> glued;
    for (const Json& c : j.at("connections"))
      Connection(*page, c, where + ", connection " + std::to_string(++n), by_id, glued);
  }
}

Ref<MemShape> DrawingReader::Shape(const Json& j, const std::string& page_where,
                                   std::map<int, Ref<MemShape>>& by_id, std::set<std::string>& names,
                                   std::set<std::string>& unique_ids) {
  if (!j.is_object()) throw Refusal{page_where, "every shape must be a JSON object"};
  std::int64_t id64 = 0;
  // The id is checked first because the later messages name the shape by it. This message has just
  // the name to go by, and leaves it empty if that is missing or no string.
  if (!j.contains("id") || !IntegerIn(j.at("id"), 1, kIdMax, id64))
    throw Refusal{page_where + ", shape '" + (j.contains("name") && j.at("name").is_string()
                                                  ? j.at("name").get<std::string>()
                                                  : std::string()) + "'",
                  "'id' must be an integer from 1 to 1000000000"};
  const int id = static_cast<int>(id64);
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
  // ShapeJson leaves out cells that hold their standard formula, so a cell the file does not
  // mention keeps what Create gave it.
  Ref<MemShape> shape = MemShape::Create(name, type == "connector" ? ShapeKind::kConnector : ShapeKind::k2D);
  by_id[id] = shape;
  shape->id_ = id;
  shape->unique_id_ = Text(j, "uniqueId", where);
  // Shapes without a unique ID are not compared; any number of them may share a page.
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
      // A cell such as "User.Row_1" is refused here because its formula has its own place in the
      // "user" rows; two places could contradict each other.
      if (cell_name.empty() || cell_name.rfind("Connections.", 0) == 0 ||
          cell_name.rfind("Actions.", 0) == 0 || cell_name.rfind("User.", 0) == 0)
        throw Refusal{where, field + ": section cells belong in their section"};
      Ref<MemCell> cell = shape->FindCell(cell_name);
      MemCell* c = cell ? cell.Get() : shape->AddCell(cell_name, "");
      // Just geometry cells must read as a length. Any string is taken for the others.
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
    // Rows are numbered from 0 in messages, as in "user[0]", whereas connections are numbered from
    // 1.
    int r = 0;
    for (const Json& row : rows) {
      const std::string field = std::string(form.key) + "[" + std::to_string(r) + "]";
      std::set<std::string> allowed{"tag"};
      for (const char* col : form.columns) {
        if (col) allowed.insert(col);
      }
      Fields(row, where + ", " + field, allowed);
      std::int64_t tag = 0;
      // An absent tag means 0, which matches ShapeJson leaving a tag of 0 out. The range is
      // checked before the cast to int below.
      if (row.contains("tag") && !IntegerIn(row.at("tag"), std::numeric_limits<int>::min(),
                                            std::numeric_limits<int>::max(), tag))
        throw Refusal{where, field + ".tag must be a 32-bit integer"};
      int added = 0;
      (void)shape->AddRow(form.number, kRowLast, static_cast<int>(tag), added);
      // AddRow reports the new row's index in `added`, and the cells are then filled in place, in
      // the column order of the table.
      auto& cells = shape->sections_[form.number][static_cast<std::size_t>(added)].cells;
      for (int col = 0; col < 4 && form.columns[col]; ++col) {
        const std::string f = Text(row, form.columns[col], where + ", " + field);
        // In the other sections a missing column simply gives an empty formula. A connection point
        // needs both coordinates, and both must be lengths.
        if (form.number == kSectionConnectionPoints) {
          double ignored = 0;
          if (!row.contains(form.columns[col]))
            throw Refusal{where, field + "." + form.columns[col] + " is missing: a connection point needs both"};
          if (Failed(FormulaToInches(f, ignored)))
            throw Refusal{where, field + "." + form.columns[col] + ": \"" + f + "\" is not a length"};
        }
        cells[static_cast<std::size_t>(col)]->formula_ = f;
      }
      ++r;
    }
  }
  // Checked here so that Tree can walk the array without testing it. The sub-shapes themselves are
  // read there.
  if (j.contains("shapes") && !j.at("shapes").is_array()) throw Refusal{where, "'shapes' must be an array"};
  return shape;
}

Ref<MemShape> DrawingReader::Tree(const Json& j, const std::string& page_where,
                                  std::map<int, Ref<MemShape>>& by_id, std::set<std::string>& names,
                                  std::set<std::string>& unique_ids) {
  // Pre-order, as the file lists them, without recursion: groups nest as
  // deep as memory allows.
  struct Open {
    // Points into the JSON tree, which does not change during the walk.
    const Json* children;
    // The index of the child to read next; it keeps the place while a child's own sub-shapes are
    // read.
    std::size_t next;
    MemShape* group;
  };
  auto children = [](const Json& shape) { return shape.contains("shapes") ? &shape.at("shapes") : nullptr; };
  Ref<MemShape> top = Shape(j, page_where, by_id, names, unique_ids);
  std::vector<Open> open;
  if (const Json* c = children(j)) open.push_back({c, 0, top.Get()});
  while (!open.empty()) {
    // This reference lasts until the next push_back, which may move the stack's storage. That is
    // why the push at the end of the loop is the last step.
    Open& o = open.back();
    if (o.next == o.children->size()) {
      open.pop_back();
      continue;
    }
    // Advanced before descending, so the walk goes on with the next sibling afterwards. A group
    // holding A and B, with C inside A, is read as group, A, C, B.
    const Json& child = (*o.children)[o.next++];
    Ref<MemShape> sub = Shape(child, page_where, by_id, names, unique_ids);
    o.group->AddChild(sub);
    if (const Json* c = children(child)) open.push_back({c, 0, sub.Get()});
  }
  return top;
}

void DrawingReader::Connection(MemPage& page, const Json& j, const std::string& where,
                               const std::map<int, Ref<MemShape>>& by_id,
                               std::set<std::pair<const MemShape*, bool>>& glued) {
  Fields(j, where, {"from", "fromCell", "to", "toCell"});
  auto shape_of = [&](const char* key) {
    std::int64_t id = 0;
    if (!j.contains(key) || !j.at(key).is_number_integer())
      throw Refusal{where, std::string("'") + key + "' must be a shape id"};
    // An id out of range is treated as not found before it is narrowed: 5000000000 gives "no shape
    // 5000000000" instead of matching some smaller id. Sub-shapes can be found too, as Shape
    // enters each one in the map.
    auto it = IntegerIn(j.at(key), 1, kIdMax, id) ? by_id.find(static_cast<int>(id)) : by_id.end();
    if (it == by_id.end())
      throw Refusal{where, std::string("'") + key + "': no shape " + j.at(key).dump() + " on the page"};
    return it->second;
  };
  Ref<MemShape> from = shape_of("from");
  Ref<MemShape> to = shape_of("to");
  const std::string from_cell = Text(j, "fromCell", where);
  const std::string to_cell = Text(j, "toCell", where);
  if (from->kind() != ShapeKind::kConnector)
    throw Refusal{where, "'from': shape '" + from->name() + "' is not a connector"};
  if (from_cell != vocabulary::kBeginX && from_cell != vocabulary::kEndX)
    throw Refusal{where, "'fromCell' must be \"BeginX\" or \"EndX\""};
  // The shapes are compared by identity, and this comes after the check that 'from' is a
  // connector.
  if (from == to) throw Refusal{where, "a connector cannot be glued to itself"};
  Ref<MemCell> point = to->FindCell(to_cell);
  // A glue is named by the first cell of the connection point's row, the x one. Naming the y cell
  // of the same row is refused.
  if (!point || point->section() != kSectionConnectionPoints || point->column() != 0)
    throw Refusal{where, "'toCell': shape '" + to->name() + "' has no connection point cell '" + to_cell + "'"};
  // The flag tells the two ends apart, so one connector may have its BeginX and its EndX glued,
  // each once.
  if (!glued.emplace(from.Get(), from_cell == vocabulary::kBeginX).second)
    throw Refusal{where, "'" + from->name() + "' " + from_cell + " is glued twice"};
  page.AddConnect(Ref<MemConnect>(new MemConnect(from, from->FindCell(from_cell), to, point)));
}

// Sets `document` on success only, and `error` on failure only; on the other path each keeps what
// the caller passed in.
Status ParseDrawing(const std::string& json_text, const std::string& source,
                    Ref<MemDocument>& document, std::string& error) {
  TreeBuilder builder;
  // Starts at the first byte, so text that ends before anything is read counts as 0 bytes.
  const char* read = json_text.data();
  const ReadingIterator begin{json_text.data(), &read};
  const ReadingIterator end{json_text.data() + json_text.size(), &read};
  bool parsed = false;
  try {
    parsed = Json::sax_parse(begin, end, &builder);
  } catch (const Json::exception& e) {  // the library's own checks, should any still throw
    builder.parse_error(static_cast<std::size_t>(read - json_text.data()), {}, e);
  }
  if (!parsed) {
    // A syntax error brings its own position; otherwise the builder stopped the parser and the
    // shared counter tells where. Both count bytes read, so one is taken off to point at the last
    // of them. In {"a":1,"a":2} the parser has read 10 bytes when the second key is refused, which
    // gives 1:10, its closing quote.
    const std::size_t stop = builder.error_position() ? builder.error_position()
                                                       : static_cast<std::size_t>(read - json_text.data());
    error = source + ":" + LineColumn(json_text, stop > 0 ? stop - 1 : 0) + ": " + builder.error();
    return kFileError;
  }
  // A document without a name is called after its file: "net/lab.json" gives "lab".
  std::string fallback = std::filesystem::path(source).stem().string();
  try {
    document = DrawingReader::Document(builder.root(), fallback);
  } catch (const Refusal& r) {
    error = source + ": " + r.where + ": " + r.what;
    return kFileError;
  } catch (const Json::exception& e) {  // any check of the library missed above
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
  // An empty file is not caught here; it goes on as empty text, which ParseDrawing refuses as not
  // valid JSON.
  text << in.rdbuf();
  if (in.bad()) {
    error = path.string() + ": cannot read";
    return kFileError;
  }
  return ParseDrawing(text.str(), path.string(), document, error);
}

namespace {

// Writes one shape without its sub-shapes. Fields are saved in the order they are set here, and
// empty texts are left out because the reader takes a missing one as empty.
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
    // A null means the cell has no standard formula, and then it is always written. A cell changed
    // to the empty string is written as well, as that differs from its standard.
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
      // A row must not have more cells than its section has column keys in the table, since each
      // cell takes its key from there.
      for (std::size_t col = 0; col < row.cells.size(); ++col) r[form.columns[col]] = row.cells[col]->formula();
      rows.push_back(r);
    }
    j[form.key] = rows;
  }
  return j;
}

// A shape and its sub-shapes into `out`, without recursion. Every array is
// sized before its items are filled, so the pointers kept stay valid.
void TreeJson(const MemShape& top, Json& out) {
  std::vector<std::pair<const MemShape*, Json*>> pending{{&top, &out}};
  while (!pending.empty()) {
    // Copied out before the pop, which destroys the entry.
    auto [shape, j] = pending.back();
    pending.pop_back();
    *j = ShapeJson(*shape);
    if (shape->children().empty()) continue;
    // Added after ShapeJson's fields, so "shapes" comes last in the object.
    Json& children = (*j)["shapes"] = Json::array();
    // Makes one null slot for each child. The stack takes the last child first, but each writes
    // into its own slot, so the saved order is still that of the group.
    children.get_ref<Json::array_t&>().resize(shape->children().size());
    for (std::size_t i = 0; i < shape->children().size(); ++i)
      pending.emplace_back(shape->children()[i].Get(), &children[i]);
  }
}

// The text Json::dump(2) writes, without its recursion. Texts that are not
// UTF-8 (a shape text set through the host) get replacement characters
// rather than an exception.
std::string Dump(const Json& root) {
  auto scalar = [](const Json& v) { return v.dump(-1, ' ', false, Json::error_handler_t::replace); };
  std::string out;
  struct Open {
    const Json* container;
    std::size_t next;
  };
  std::vector<Open> open;
  // Writes a scalar or an empty container whole. For any other container it writes the opening
  // bracket and leaves the items to the loop below.
  auto value = [&](const Json& v) {
    if (v.is_structured() && !v.empty()) {
      out += v.is_object() ? "{\n" : "[\n";
      open.push_back({&v, 0});
    } else {
      out += v.is_object() ? "{}" : v.is_array() ? "[]" : scalar(v);
    }
  };
  value(root);
  while (!open.empty()) {
    Open& o = open.back();
    // Two spaces for each open container; the closing bracket takes one level less. An item of an
    // array that is a field of the root has two containers open and is indented by 4, and the
    // array's bracket by 2.
    const std::string indent(2 * open.size(), ' ');
    if (o.next == o.container->size()) {
      out += "\n" + indent.substr(2) + (o.container->is_object() ? "}" : "]");
      open.pop_back();
      continue;
    }
    if (o.next > 0) out += ",\n";
    out += indent;
    if (o.container->is_object()) {
      const auto& field = *(o.container->get_ref<const Json::object_t&>().begin() +
                            static_cast<std::ptrdiff_t>(o.next++));
      // `next` has already moved on when value() runs, because value() may push to the stack and
      // leave `o` invalid. Nothing uses `o` after that call, and the same holds for the array case
      // below.
      out += scalar(Json(field.first)) + ": ";
      value(field.second);
    } else {
      value((*o.container)[o.next++]);
    }
  }
  return out;
}

}  // namespace

std::string FormatDrawing(const MemDocument& document) {
  // Keys are made in their order first and filled in after, and trees are
  // moved rather than copied: copying a deeply nested group would recurse.
  Json j;
  j["format"] = kDrawingFormatName;
  j["version"] = kDrawingFormatVersion;
  j["name"] = document.name();
  // The last key added to the root. A further key could make the object reallocate and leave this
  // reference dangling.
  Json& pages = j["pages"] = Json::array();
  for (const auto& page : document.pages()) {
    Json& p = pages.emplace_back();
    p["name"] = page->name();
    p["width"] = page->width;
    p["height"] = page->height;
    p["shapes"] = Json::array();
    p["connections"] = Json::array();
    // Both references are taken once both keys exist, because adding "connections" may move the
    // value of "shapes".
    Json& shapes = p["shapes"];
    Json& connections = p["connections"];
    shapes.get_ref<Json::array_t&>().resize(page->shapes().size());
    for (std::size_t i = 0; i < page->shapes().size(); ++i) TreeJson(*page->shapes()[i], shapes[i]);
    for (const auto& c : page->connects()) {
      Json& cj = connections.emplace_back();
      // Shapes are referred to by id, which the reader finds again in the page's map; the cells
      // are referred to by name.
      cj["from"] = c->from()->id();
      cj["fromCell"] = c->from_cell()->name();
      cj["to"] = c->to()->id();
      cj["toCell"] = c->to_cell()->name();
    }
  }
  return Dump(j) + "\n";
}

// The whole text is made before the file helper is called, so formatting is finished by the time
// anything is written.
Status WriteDrawing(const MemDocument& document, const std::filesystem::path& path,
                    std::string& error) {
  return files::WriteWholeFile(path, FormatDrawing(document), error) ? kOk : kFileError;
}

}  // namespace host
