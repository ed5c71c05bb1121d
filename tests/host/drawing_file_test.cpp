// Drawing files: save then load gives the same drawing, damaged files are
// refused with the file and the place named, and a save never half-writes.
#include "host/drawing_file.h"

#include <algorithm>
#include <csignal>
#include <fstream>
#include <sstream>

#include <sys/resource.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "host/example_drawings.h"
#include "tests/host/host_fixture.h"

namespace host::testing {
namespace {

// Tests drawings on three levels: ParseDrawing and FormatDrawing work on text, ReadDrawing on a
// file, and Save and OpenDrawing on the fixture's live document and application. Two drawings
// count as the same when their formatted texts are equal, so a round trip is checked byte for
// byte. Damaged texts come from a table that feeds one parameterized test. The save tests compare
// the folder's contents and the files' bytes and modes around each save, in a folder made for each
// test.
std::string Slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class DrawingFileTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    dir = std::filesystem::temp_directory_path() /
          ("rstpsim_drawing_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an aborted run may have left under the same name.
    std::filesystem::remove_all(dir);
    // A parameterized test has a slash in its name, as in IsRefusedClearly/another_format, so the
    // path can be several folders deep.
    std::filesystem::create_directories(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  Status Parse(const std::string& text, std::string& error) {
    Ref<MemDocument> d;
    Status s = ParseDrawing(text, "bad.json", d, error);
    EXPECT_EQ(static_cast<bool>(d), !Failed(s));
    return s;
  }

  std::filesystem::path dir;
};

TEST_F(DrawingFileTest, SaveThenLoadGivesTheSameDrawing) {
  // An edited drawing: glue, unique IDs, texts, data, user rows and actions.
  Ref<MemShape> bridge = Drop(stencil::Bridge(2, 4, 0x333));
  Ref<MemShape> seg = Drop(stencil::Segment(0, 0, 1, 1));
  Ref<MemShape> list = Drop(stencil::ChangeList(4, 1.5));
  // Glues the segment's end to connection point 7 of the bridge. After loading, the same glue must
  // lead to Connections.X7 and break when EndX is set.
  ASSERT_EQ(stencil::Glue(seg, false, bridge, 7), kOk);
  std::string id;
  (void)stencil::BodyOf(bridge)->GetUniqueId(id);
  (void)seg->SetData(1, "1");
  (void)seg->SetData(2, "{tag}");
  (void)seg->SetText("a \"quoted\"\nline");
  // Adds two user rows, the second with tag 3, which is read back from the loaded drawing below.
  int row = 0;
  (void)list->AddRow(kSectionUser, kRowLast, 0, row);
  (void)list->AddRow(kSectionUser, kRowLast, 3, row);
  Ref<Cell> value;
  (void)list->GetCellSrc(kSectionUser, 0, kUserValue, value);
  // A formula that is itself a quoted string, with braces and units inside; it has to come back
  // character for character.
  ASSERT_EQ(value->SetFormula("\"1 1 2500 {X} EndX 1 {Y} Connections.X7 2 1.5#in 2#in\""), kOk);
  (void)bridge->AddRow(kSectionActions, 0, 0, row);
  Ref<Cell> action;
  (void)bridge->GetCellSrc(kSectionActions, 0, kActionAction, action);
  ASSERT_EQ(action->SetFormula("RUNADDONWARGS( \"RSTP Sim\",\"CmdBridge_StpRstp\")"), kOk);
  // A cell with a name of its own; the comparison of the formatted texts shows whether it
  // survives.
  bridge->Set("MyOwnCell", "42");

  const std::filesystem::path path = dir / "edited.json";
  std::string error;
  ASSERT_EQ(doc->Save(path, error), kOk) << error;
  Ref<MemDocument> back;
  ASSERT_EQ(app->OpenDrawing(path, back, error), kOk) << error;
  // This line compares the loaded drawing with the one in memory, the next with the bytes in the
  // file, so both the reading and the writing are covered.
  EXPECT_EQ(FormatDrawing(*back), FormatDrawing(*doc));
  EXPECT_EQ(FormatDrawing(*back), Slurp(path));
  EXPECT_FALSE(std::filesystem::exists(dir / "edited.json.saving"));

  // The loaded drawing is live: its glue, IDs and rows work as before.
  Ref<MemPage> loaded = back->pages()[0];
  Ref<MemShape> lseg = loaded->FindByName("Seg");
  ASSERT_TRUE(lseg);
  ASSERT_EQ(Outgoing(lseg).size(), 1u);
  EXPECT_EQ(NameOf(ToCell(Outgoing(lseg)[0])), "Connections.X7");
  Ref<Shapes> shapes;
  (void)loaded->GetShapes(shapes);
  Ref<Shape> body;
  // The ID was asked for before the save, so finding the shape by it shows that unique IDs are
  // stored and not made anew.
  ASSERT_EQ(shapes->GetItemByUniqueId(id, body), kOk);
  EXPECT_EQ(NameOf(body), "IBridge");
  Ref<MemShape> llist = loaded->FindByName("ChangeList");
  Ref<Cell> lvalue;
  ASSERT_EQ(llist->GetCellSrc(kSectionUser, 0, kUserValue, lvalue), kOk);
  std::string f;
  (void)lvalue->GetFormula(f);
  EXPECT_EQ(f, "\"1 1 2500 {X} EndX 1 {Y} Connections.X7 2 1.5#in 2#in\"");
  EXPECT_EQ(llist->sections().at(kSectionUser)[1].tag, 3);
  Ref<MemWindow> w = app->OpenWindow(loaded);
  // Drops the events seen so far, so that the codes checked below come from the change of EndX
  // alone.
  sink->seen.clear();
  // A plain value written to a glued cell breaks its glue, which must be reported as exactly one
  // event.
  ASSERT_EQ(CellOf(lseg, "EndX")->SetFormula("3 in"), kOk);
  EXPECT_EQ(sink->Codes(), std::vector<int>{kEventConnectionsDeleted});
  Ref<MemShape> more = stencil::Hub(1, 1);
  ASSERT_EQ(loaded->Drop(more), kOk);
  EXPECT_GT(more->id(), lseg->id()) << "new shapes get IDs after the loaded ones";
}

TEST_F(DrawingFileTest, CommittedExamplesLoadAndAreCurrent) {
  for (const auto& example : examples::All()) {
    // A relative path: the test has to run with the source folder as its working directory.
    const std::filesystem::path path = std::filesystem::path("examples") / example.file;
    Ref<MemDocument> loaded;
    std::string error;
    ASSERT_EQ(ReadDrawing(path, loaded, error), kOk) << error;
    // Bytes are compared, so a change to the stencils or to the format that alters the text calls
    // for writing the committed examples again.
    EXPECT_EQ(Slurp(path), FormatDrawing(*example.build()))
        << path << " is stale: run make_examples";
  }
}

// One damaged text and part of the error it must bring. `what` also becomes the test's name, so it
// has to differ from the others even after its punctuation is replaced.
struct Damage {
  const char* what;
  std::string text;
  const char* expected;  // a part of the error
  // Makes gtest print the description of a failed case instead of the struct's bytes.
  friend void PrintTo(const Damage& d, std::ostream* os) { *os << d.what; }
};

// Wraps the shapes and connections in an otherwise valid document of one page. Both are pasted in
// as raw JSON, so a case can damage them as it likes and the rest gives no error of its own.
std::string Doc(const std::string& shapes, const std::string& connections = "[]") {
  return R"({"format": "rstpsim-drawing", "version": 1, "pages": [{"name": "P", "shapes": )" + shapes +
         R"(, "connections": )" + connections + "}]}";
}

const char* const kSeg = R"({"id": 1, "name": "Seg", "type": "connector"})";
// Has a single connection point, so Connections.X1 exists and Connections.X2 does not. Together
// with `kSeg`, whose id is 1, it makes the smallest page that can hold a connection.
const char* const kHub =
    R"({"id": 2, "name": "Hub", "connectionPoints": [{"x": "0 in", "y": "0 in"}]})";

class DamagedFileTest : public DrawingFileTest, public ::testing::WithParamInterface<Damage> {};

TEST_P(DamagedFileTest, IsRefusedClearly) {
  // Counted before the attempt, so that a document left registered after a failed load is noticed.
  const std::size_t documents = app->documents().size();
  const std::filesystem::path path = dir / "bad.json";
  std::ofstream(path) << GetParam().text;
  Ref<MemDocument> d;
  std::string error;
  EXPECT_EQ(app->OpenDrawing(path, d, error), kFileError);
  EXPECT_FALSE(d);
  EXPECT_EQ(app->documents().size(), documents) << "nothing is half-loaded";
  // rfind from position 0 tests for a prefix: the error must begin with the path and a colon.
  EXPECT_EQ(error.rfind(path.string() + ":", 0), 0u) << error;
  EXPECT_NE(error.find(GetParam().expected), std::string::npos) << error;
}

// Several numbers are chosen to look valid if cut to fewer bits. 4294967297 is 2^32 + 1 and would
// become version 1; 4294967298 would become 2, the id of the hub; 18446744073709551617 is 2^64 + 1
// and would become id 1. The length "1e308 ft" is a finite number that overflows a double once
// multiplied by 12 for inches.
INSTANTIATE_TEST_SUITE_P(
    Files, DamagedFileTest,
    ::testing::Values(
        Damage{"broken JSON names the line", "{\n  \"format\": \"rstpsim-drawing\",\n  \"version\": 1,,\n}",
               ":3:"},
        Damage{"another format", R"({"format": "svg", "version": 1, "pages": []})", "'format'"},
        Damage{"a newer version", R"({"format": "rstpsim-drawing", "version": 2, "pages": []})",
               "version 2 is not supported"},
        Damage{"an unknown field", Doc(R"([{"id": 1, "name": "Hub", "cels": {}}])"),
               "shape 1 'Hub': unknown field 'cels'"},
        Damage{"a length that is none", Doc(R"([{"id": 4, "name": "Time", "cells": {"PinX": "left"}}])"),
               "shape 4 'Time': cells.PinX: \"left\" is not a length"},
        Damage{"a section cell among the cells",
               Doc(R"([{"id": 4, "name": "Time", "cells": {"User.Row_1": "1"}}])"), "cells.User.Row_1"},
        Damage{"a twice used id", Doc(std::string("[") + kSeg + R"(, {"id": 1, "name": "Hub"}])"),
               "shape 1 'Hub': the id is used twice"},
        Damage{"a twice used name in a group",
               Doc(R"([{"id": 1, "name": "Bridge", "shapes": [{"id": 2, "name": "Bridge"}]}])"),
               "shape 2 'Bridge': the name is used twice"},
        Damage{"a connection point without y",
               Doc(R"([{"id": 2, "name": "Hub", "connectionPoints": [{"x": "1 in"}]}])"),
               "shape 2 'Hub': connectionPoints[0].y is missing"},
        Damage{"a number beyond a double", "1e400", ":1:5: not valid JSON: number overflow parsing '1e400'"},
        Damage{"a number beyond a double deep inside",
               Doc(R"([{"id": 1, "name": "Hub", "connectionPoints": [{"x": "1", "y": "1", "tag": -1e999}]}])"),
               "not valid JSON: number overflow"},
        Damage{"a version beyond 32 bits", R"({"format": "rstpsim-drawing", "version": 4294967297, "pages": []})",
               "version 4294967297 is not supported"},
        Damage{"an id beyond 64 bits", Doc(R"([{"id": 18446744073709551617, "name": "Hub"}])"),
               "'id' must be an integer from 1 to 1000000000"},
        Damage{"a tag beyond 32 bits",
               Doc(R"([{"id": 2, "name": "Hub", "connectionPoints": [{"x": "0", "y": "0", "tag": 4294967296}]}])"),
               "connectionPoints[0].tag must be a 32-bit integer"},
        Damage{"a connection to a shape id beyond 32 bits",
               Doc(std::string("[") + kSeg + ", " + kHub + "]",
                   R"([{"from": 1, "fromCell": "BeginX", "to": 4294967298, "toCell": "Connections.X1"}])"),
               "connection 1: 'to': no shape 4294967298 on the page"},
        Damage{"a length infinite once in inches",
               Doc(R"([{"id": 4, "name": "Time", "cells": {"PinY": "1e308 ft"}}])"),
               "cells.PinY: \"1e308 ft\" is not a length"},
        Damage{"a page size beyond the length limit",
               R"({"format": "rstpsim-drawing", "version": 1, "pages": [{"name": "P", "width": "2e9"}]})",
               "page 'P': 'width': \"2e9\" is not a length"},
        Damage{"a key twice in the document",
               "{\"format\": \"rstpsim-drawing\",\n \"version\": 1,\n \"version\": 2, \"pages\": []}",
               ":3:10: the key \"version\" appears twice in one object"},
        Damage{"a key twice in a shape", Doc(R"([{"id": 1, "name": "Hub", "name": "Seg"}])"),
               "the key \"name\" appears twice"},
        Damage{"a cell twice", Doc(R"([{"id": 1, "name": "Hub", "cells": {"PinX": "1", "PinX": "2"}}])"),
               "the key \"PinX\" appears twice"},
        Damage{"a document with no pages", R"({"format": "rstpsim-drawing", "version": 1, "pages": []})",
               "document: the document has no pages"},
        Damage{"a connection to no shape",
               Doc(std::string("[") + kSeg + "]",
                   R"([{"from": 1, "fromCell": "BeginX", "to": 9, "toCell": "Connections.X1"}])"),
               "connection 1: 'to': no shape 9"},
        Damage{"a connection to no connection point",
               Doc(std::string("[") + kSeg + ", " + kHub + "]",
                   R"([{"from": 1, "fromCell": "BeginX", "to": 2, "toCell": "Connections.X2"}])"),
               "has no connection point cell 'Connections.X2'"},
        Damage{"a connection from a 2-D shape",
               Doc(std::string("[") + kSeg + ", " + kHub + "]",
                   R"([{"from": 2, "fromCell": "BeginX", "to": 2, "toCell": "Connections.X1"}])"),
               "is not a connector"},
        Damage{"an end glued twice",
               Doc(std::string("[") + kSeg + ", " + kHub + "]",
                   R"([{"from": 1, "fromCell": "EndX", "to": 2, "toCell": "Connections.X1"},
                       {"from": 1, "fromCell": "EndX", "to": 2, "toCell": "Connections.X1"}])"),
               "connection 2: 'Seg' EndX is glued twice"}),
    [](const ::testing::TestParamInfo<Damage>& test) {
      std::string name;
      // gtest accepts letters, digits and underscores in a name, so "a twice used id" becomes
      // a_twice_used_id. The cast is needed because isalnum is undefined for negative values,
      // which a plain char can have.
      for (const char* c = test.param.what; *c; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
      return name;
    });

// Each shape holds the next one: depth 2 gives G1 with G2 inside it and an empty list inside that.
// The first loop opens the levels and the second closes them, so building the text needs no
// recursion.
std::string NestedGroups(int depth) {
  std::string shapes;
  for (int id = 1; id <= depth; ++id)
    shapes += R"({"id": )" + std::to_string(id) + R"(, "name": "G)" + std::to_string(id) + R"(", "shapes": [)";
  for (int id = 1; id <= depth; ++id) shapes += "]}";
  return Doc("[" + shapes + "]");
}

// Groups nested deeper than any stack would allow a recursive reader; the
// saved text grows with the square of the depth, so the round trip is
// shown on a shallower nest.
TEST_F(DrawingFileTest, DeeplyNestedGroupsRead) {
  constexpr int kDepth = 10000;
  Ref<MemDocument> d;
  std::string error;
  ASSERT_EQ(ParseDrawing(NestedGroups(kDepth), "deep.json", d, error), kOk) << error;
  ASSERT_EQ(d->pages()[0]->AllShapes().size(), static_cast<std::size_t>(kDepth));
  const Ref<MemShape> deepest = d->pages()[0]->FindById(kDepth);
  ASSERT_TRUE(deepest);
  // Ids rise with the depth, so the parent of shape 10000 is G9999.
  EXPECT_EQ(deepest->parent()->name(), "G" + std::to_string(kDepth - 1));
  double x = 0, y = 0;
  deepest->ToPage(x, y);
  // Each level shifts the point by -0.5, which makes -5000 for 10000 levels. Multiples of a half
  // are exact in a double, so plain equality is enough.
  EXPECT_EQ(x, -0.5 * kDepth);
  // Copying and deleting must also cope with the full depth, not just reading. The copy starts at
  // G1, so two steps down lead to G3.
  Ref<MemShape> copy = d->pages()[0]->shapes()[0]->Clone();
  EXPECT_EQ(copy->children()[0]->children()[0]->name(), "G3");
  // The innermost shape goes first, then the outermost with everything still nested in it.
  EXPECT_EQ(deepest->Delete(), kOk);
  EXPECT_EQ(d->pages()[0]->shapes()[0]->Delete(), kOk);
}

TEST_F(DrawingFileTest, NestedGroupsSaveAndReadBack) {
  Ref<MemDocument> d, again;
  std::string error;
  ASSERT_EQ(ParseDrawing(NestedGroups(300), "deep.json", d, error), kOk) << error;
  const std::string saved = FormatDrawing(*d);
  ASSERT_EQ(ParseDrawing(saved, "deep.json", again, error), kOk) << error;
  // Compared with the first saved text and not with the input, whose layout need not be that of
  // FormatDrawing.
  EXPECT_EQ(FormatDrawing(*again), saved);
}

// Cells and connection points are found by name, however many a shape has.
TEST_F(DrawingFileTest, AShapeWithManyCellsAndConnectionPointsReadsQuickly) {
  // A reader that went through the earlier cells for each new one would make about 100000 x 100000
  // / 2, or five billion, comparisons, which would show in the test's run time.
  constexpr int kCells = 100000, kPoints = 10000;
  std::string cells, points;
  // Gives "C0": "1", "C1": "1" and so on, with a comma before each cell but the first.
  for (int n = 0; n < kCells; ++n) cells += (n ? ", \"C" : "\"C") + std::to_string(n) + R"(": "1")";
  for (int n = 0; n < kPoints; ++n) points += std::string(n ? ", " : "") + R"({"x": "0", "y": "0"})";
  const std::string hub = R"({"id": 2, "name": "Hub", "cells": {)" + cells + R"(}, "connectionPoints": [)" + points + "]}";
  // Glues to the last connection point, the worst case for a search from the front.
  const std::string glue = R"([{"from": 1, "fromCell": "EndX", "to": 2, "toCell": "Connections.X)" +
                           std::to_string(kPoints) + R"("}])";
  Ref<MemDocument> d;
  std::string error;
  ASSERT_EQ(ParseDrawing(Doc(std::string("[") + kSeg + ", " + hub + "]", glue), "many.json", d, error), kOk) << error;
  const Ref<MemShape> h = d->pages()[0]->FindByName("Hub");
  EXPECT_EQ(h->Formula("C" + std::to_string(kCells - 1)), "1");
  // Names count from 1 and rows from 0, so Connections.X10000 is row 9999.
  EXPECT_EQ(d->pages()[0]->connects()[0]->to_cell()->row(), kPoints - 1);
  // Near misses that a loose name parser might accept: a number below the first, a leading zero
  // although X20 exists, an unknown column letter, a number beyond 32 bits, rows of sections this
  // shape doesn't have, and a cell name that differs from C1 by a sign.
  for (const char* absent : {"Connections.X0", "Connections.X020", "Connections.Z1", "Connections.X99999999999",
                             "Actions.Row_1.Menu", "User.Row_1.Value", "C-1"})
    EXPECT_FALSE(h->FindCell(absent)) << absent;
  EXPECT_TRUE(h->FindCell("Connections.Y" + std::to_string(kPoints)));
}

TEST_F(DrawingFileTest, AMissingFileIsNamed) {
  Ref<MemDocument> d;
  std::string error;
  EXPECT_EQ(ReadDrawing(dir / "absent.json", d, error), kFileError);
  EXPECT_NE(error.find("absent.json: cannot open"), std::string::npos) << error;
}

// What a save leaves in the folder besides the files the test made.
std::vector<std::string> FolderList(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
  // Directory order is unspecified, so the names are sorted before they are compared.
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(DrawingFileTest, AFailedSaveLeavesTheOldFileAndNoTemporaryFile) {
  Drop(stencil::Hub(1, 1));
  const std::filesystem::path path = dir / "kept.json";
  std::string error;
  ASSERT_EQ(doc->Save(path, error), kOk) << error;
  const std::string before = Slurp(path);
  // A second hub makes the new text differ from the saved one; otherwise an overwritten file would
  // look the same as a kept one.
  Drop(stencil::Hub(2, 2));
  // A file size limit below the new text makes the write fail halfway.
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  // Writing past the limit raises SIGXFSZ, which by default ends the process. When it is ignored,
  // the write fails with an error that Save can report.
  const auto previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  // Only the soft limit is lowered. The hard one stays, so the old value can be set again without
  // privileges.
  small.rlim_cur = 100;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // The status is kept and checked after the limit is lifted, because the limit holds for the
  // whole process, including test output that goes to a file.
  const Status s = doc->Save(path, error);
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, previous);
  EXPECT_EQ(s, kFileError);
  EXPECT_NE(error.find("kept.json: cannot write"), std::string::npos) << error;
  EXPECT_EQ(Slurp(path), before);
  // Neither the half-written text nor a temporary may stay beside the old file.
  EXPECT_EQ(FolderList(dir), std::vector<std::string>{"kept.json"});
  // A folder where the file should be is refused before anything is made.
  std::filesystem::create_directories(dir / "sub" / "drawing.json" / "x");
  EXPECT_EQ(doc->Save(dir / "sub" / "drawing.json", error), kFileError);
  EXPECT_NE(error.find("drawing.json: is a folder, not a regular file"), std::string::npos) << error;
  EXPECT_EQ(FolderList(dir / "sub"), std::vector<std::string>{"drawing.json"});
}

TEST_F(DrawingFileTest, ASaveWritesThroughNoLinkButTheTargetsOwn) {
  Drop(stencil::Hub(1, 1));
  std::string error;
  // A link squatting on the old temporary name leads nowhere it may write.
  std::ofstream(dir / "victim.txt") << "keep me";
  // A save that opened this fixed name for writing would follow the link and overwrite victim.txt.
  std::filesystem::create_symlink(dir / "victim.txt", dir / "kept.json.saving");
  ASSERT_EQ(doc->Save(dir / "kept.json", error), kOk) << error;
  EXPECT_EQ(Slurp(dir / "victim.txt"), "keep me");
  EXPECT_EQ(Slurp(dir / "kept.json"), FormatDrawing(*doc));

  // Saving over a linked drawing writes the file the link leads to, through
  // a relative link and a chain of two.
  std::filesystem::create_directories(dir / "real");
  std::ofstream(dir / "real" / "d.json") << "old";
  // A relative target is resolved from the folder of the link, not from the working directory, so
  // this leads to real/d.json under `dir`.
  std::filesystem::create_symlink("real/d.json", dir / "link.json");
  // Makes the chain link2.json, link.json, real/d.json; the save has to follow it to the end.
  std::filesystem::create_symlink(dir / "link.json", dir / "link2.json");
  ASSERT_EQ(doc->Save(dir / "link2.json", error), kOk) << error;
  // Renaming a temporary over the given path would replace the link with a regular file, and the
  // real drawing would keep its old text.
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.json"));
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "link2.json"));
  EXPECT_EQ(Slurp(dir / "real" / "d.json"), FormatDrawing(*doc));
  // The folder of the real file is checked for leftovers too, since the writing happens there.
  EXPECT_EQ(FolderList(dir / "real"), std::vector<std::string>{"d.json"});
}

TEST_F(DrawingFileTest, ASaveKeepsTheOldFilesPermissions) {
  Drop(stencil::Hub(1, 1));
  const std::filesystem::path path = dir / "private.json";
  std::ofstream(path) << "old";
  // Mode 0600: a save that replaced the file with one of default mode would open a private drawing
  // to others.
  std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  std::string error;
  ASSERT_EQ(doc->Save(path, error), kOk) << error;
  EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  // The umask belongs to the whole process, so it is fixed for this one save and then put back.
  // With 022 a new file asked for as 0666 gets 0644.
  const mode_t mask = ::umask(022);
  ASSERT_EQ(doc->Save(dir / "fresh.json", error), kOk) << error;
  ::umask(mask);
  // With no old file to copy the mode from, the result must be 0644 and not the 0600 that a
  // temporary made by mkstemp starts with.
  EXPECT_EQ(std::filesystem::status(dir / "fresh.json").permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                std::filesystem::perms::group_read | std::filesystem::perms::others_read);
}

}  // namespace
}  // namespace host::testing
