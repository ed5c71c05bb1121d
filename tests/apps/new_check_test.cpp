// rstpsim new and rstpsim check, and what every subcommand does with bad
// arguments and bad files, as a user meets them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <set>

#include <nlohmann/json.hpp>

#include "tests/apps/tool_runner.h"

namespace {

using nlohmann::json;
using tool::Folder;
using tool::Has;
using tool::Result;
using tool::Rstpsim;

// Bounds one run of the tool. The file tests need it because opening a pipe that has no writer
// blocks, so a tool that tried to read one would otherwise hang the suite.
tool::Options Within(int seconds) {
  tool::Options o;
  o.timeout_s = seconds;
  return o;
}

// Sends the tool's standard output to the given path, so a test can choose a device whose writes
// fail.
tool::Options StdoutTo(const std::string& path) {
  tool::Options o;
  o.stdout_path = path;
  return o;
}

// Reads a cell as a plain number. std::stod stops at the first character that can't belong to a
// number, so "4.9 in" gives 4.9 and the unit is dropped, not converted. A missing cell counts as
// 0, while a cell whose text starts with no number throws.
double Inches(const json& shape, const char* cell) {
  if (!shape.contains("cells") || !shape["cells"].contains(cell)) return 0;
  return std::stod(shape["cells"][cell].get<std::string>());
}

// The edges of a shape in page coordinates with y growing upwards, so bottom is the smaller of the
// two heights.
struct Box {
  std::string name;
  double left, right, bottom, top;
};

// Every top-level 2-D shape of the first page, as a box on the page.
std::vector<Box> Boxes(const json& doc) {
  std::vector<Box> boxes;
  for (const auto& s : doc["pages"][0]["shapes"]) {
    // A shape without a type counts as an ordinary one; those of another type are left out of the
    // overlap test. Shapes nested in a group are not visited, so a group counts as one box.
    if (s.value("type", "shape") != "shape") continue;
    const double x = Inches(s, "PinX"), y = Inches(s, "PinY"), w = Inches(s, "Width"), h = Inches(s, "Height");
    // The pin is taken as the centre of the shape: PinX 3 with Width 2 gives left 2 and right 4.
    boxes.push_back({s["name"], x - w / 2, x + w / 2, y - h / 2, y + h / 2});
  }
  return boxes;
}

// The parameter is the part of the command line that follows "new": the kind, its size and any
// options, passed on word for word.
class NewKinds : public ::testing::TestWithParam<std::vector<std::string>> {};

// Each kind makes a drawing that checks clean, whose shapes lie apart on
// the page and whose segments are glued at both ends (or are edge stubs).
TEST_P(NewKinds, MakesADrawingThatPassesCheckWithoutOverlaps) {
  Folder dir;
  std::vector<std::string> args = {"new"};
  for (const auto& a : GetParam()) args.push_back(a);
  args.insert(args.end(), {"-o", "net.json"});
  Result made = Rstpsim(dir.path(), args);
  ASSERT_EQ(made.exit, 0) << made.err;
  // The drawing is judged twice: first by the tool's own check, then from the JSON below, which
  // tests the layout without relying on what check reports.
  Result checked = Rstpsim(dir.path(), {"check", "net.json"});
  EXPECT_EQ(checked.exit, 0) << checked.out << checked.err;
  EXPECT_TRUE(Has(checked.out, "  passes\n")) << checked.out;

  const json doc = json::parse(tool::ReadFile(dir / "net.json"));
  const json& page = doc["pages"][0];
  // Page sizes are stored as text, and a page that gives none is measured as 11 by 8.5.
  const double width = std::stod(page.value("width", "11")), height = std::stod(page.value("height", "8.5"));
  const auto boxes = Boxes(doc);
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    const Box& a = boxes[i];
    EXPECT_TRUE(a.left >= 0 && a.bottom >= 0 && a.right <= width && a.top <= height) << a.name << " leaves the page";
    // Starting at i + 1 compares each pair once and never a box with itself.
    for (std::size_t j = i + 1; j < boxes.size(); ++j) {
      const Box& b = boxes[j];
      // Two boxes are apart as soon as one axis separates them, and touching edges are allowed: a
      // box ending at 2 and one starting at 2 don't overlap. Only boxes that share ground on both
      // axes fail.
      const bool apart = a.right <= b.left || b.right <= a.left || a.top <= b.bottom || b.top <= a.bottom;
      EXPECT_TRUE(apart) << a.name << " overlaps " << b.name;
    }
  }
  std::map<int, int> glued_ends;
  // Each connection records one glued end, and its "from" is the id of the shape that end belongs
  // to. A segment glued at both ends therefore counts 2.
  for (const auto& c : page["connections"]) ++glued_ends[c["from"].get<int>()];
  for (const auto& s : page["shapes"]) {
    if (s["name"].get<std::string>().rfind("Seg", 0) == 0) {
      // One glued end is enough here, since an edge stub has its other end free. A segment with no
      // connection at all isn't in the map, so the lookup gives 0 and the test fails.
      EXPECT_GE(glued_ends[s["id"].get<int>()], 1) << s["name"] << " hangs free at both ends";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, NewKinds,
    ::testing::Values(std::vector<std::string>{"line", "1"}, std::vector<std::string>{"line", "9"},
                      std::vector<std::string>{"ring", "3"}, std::vector<std::string>{"ring", "12"},
                      std::vector<std::string>{"star", "8"}, std::vector<std::string>{"grid", "3x4"},
                      std::vector<std::string>{"tree", "3"}, std::vector<std::string>{"tree", "2", "--fanout", "5"},
                      std::vector<std::string>{"random", "12", "--seed", "7"},
                      std::vector<std::string>{"random", "30", "--seed", "3", "--hubs", "6"}),
    [](const auto& param_info) {
      // GoogleTest accepts only letters, digits and underscores in a parameter name, and the names
      // must differ within the suite. Other characters become underscores, so tree, 2, --fanout, 5
      // gives "tree2__fanout5". The cast matters because std::isalnum is undefined for negative
      // char values.
      std::string name;
      for (const auto& a : param_info.param) {
        for (char c : a) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      }
      return name;
    });

TEST(NewTool, TheSameSeedGivesTheSameNetworkAndAnotherSeedAnother) {
  Folder dir;
  ASSERT_EQ(Rstpsim(dir.path(), {"new", "random", "10", "--seed", "5", "-o", "a.json"}).exit, 0);
  // The files are compared byte for byte, so b and c are both given the name a to keep the output
  // file's name from making a difference. As a.json is made without --name, its equality with
  // b.json also pins the default name.
  ASSERT_EQ(Rstpsim(dir.path(), {"new", "random", "10", "--seed", "5", "-o", "b.json", "--name", "a"}).exit, 0);
  ASSERT_EQ(Rstpsim(dir.path(), {"new", "random", "10", "--seed", "6", "-o", "c.json", "--name", "a"}).exit, 0);
  EXPECT_EQ(tool::ReadFile(dir / "a.json"), tool::ReadFile(dir / "b.json"));
  EXPECT_NE(tool::ReadFile(dir / "a.json"), tool::ReadFile(dir / "c.json"));
}

TEST(NewTool, TopologyTextSetsNumbersVersionsPowerCostsAndEdges) {
  Folder dir;
  // One text covers each kind of line: bridges with options, a link, a hub and a port. A's number
  // is set and B's is left for the tool to choose.
  tool::WriteFile(dir / "net.txt",
                  "# a hub and an edge\n"
                  "bridge A number=5 forceVersion=0\n"
                  "bridge B power=off\n"
                  "link A.1 B.1\n"
                  "hub H A.2 B.2\n"
                  "port A.4 edge cost=20 priority=40\n");
  Result made = Rstpsim(dir.path(), {"new", "--from", "net.txt", "-o", "net.json"});
  ASSERT_EQ(made.exit, 0) << made.err;
  Result checked = Rstpsim(dir.path(), {"check", "net.json"});
  EXPECT_EQ(checked.exit, 0) << checked.out;
  EXPECT_TRUE(Has(checked.out, "(1 edge port)")) << checked.out;

  const json doc = json::parse(tool::ReadFile(dir / "net.json"));
  std::map<std::string, json> by_name;
  // Flattens the shape tree into by_name, groups and children alike; if a name occurs twice, the
  // later shape replaces the earlier. It is a std::function because the lambda has to call itself
  // by name.
  std::function<void(const json&)> index = [&](const json& shapes) {
    for (const auto& s : shapes) {
      by_name[s["name"]] = s;
      if (s.contains("shapes")) index(s["shapes"]);
    }
  };
  index(doc["pages"][0]["shapes"]);
  // Stops here if a shape is missing, because by_name[...] in the lookups below would quietly
  // insert a null entry instead of failing.
  ASSERT_TRUE(by_name.count("Bridge.A") && by_name.count("Bridge.B") && by_name.count("Hub.H"));
  // Searches only the named bridge's own children, so like-named parts of the two bridges can't be
  // confused. It compares the start of the name, which lets a suffix follow. With no match it
  // returns null, whose fields are null too, so the comparison fails without throwing.
  auto child = [&](const std::string& bridge, const std::string& prefix) {
    for (const auto& c : by_name[bridge]["shapes"]) {
      if (c["name"].get<std::string>().rfind(prefix, 0) == 0) return c;
    }
    return json();
  };
  EXPECT_EQ(child("Bridge.A", "IdOfBridge")["data1"], "5");
  // Only 5 is taken, by A, so the lowest number left for B is 1.
  EXPECT_EQ(child("Bridge.B", "IdOfBridge")["data1"], "1") << "the first free number";
  // The version and power settings are looked for in the line format of the IBridge child: A was
  // given forceVersion=0, and B power=off.
  EXPECT_EQ(child("Bridge.A", "IBridge")["cells"]["LineColor"], "4");
  EXPECT_EQ(child("Bridge.B", "IBridge")["cells"]["LinePattern"], "3");
  // The 4 in PortNumb4 is the port slot from "port A.4"; cost=20 ends up in data2 and priority=40
  // in data3, both as the text that was written.
  EXPECT_EQ(child("Bridge.A", "PortNumb4")["data2"], "20");
  EXPECT_EQ(child("Bridge.A", "PortNumb4")["data3"], "40");
}

// A blank page to draw on: every page object and setting is there, so the
// only thing its recalculation lacks is a network, and it says what to add.
TEST(NewTool, EmptyMakesABlankPageWhoseRunSaysWhatToAdd) {
  Folder dir;
  const Result made = Rstpsim(dir.path(), {"new", "empty", "-o", "blank.json"});
  ASSERT_EQ(made.exit, 0) << made.err;
  EXPECT_TRUE(Has(made.out, "blank.json: an empty page")) << made.out;
  const json doc = json::parse(tool::ReadFile(dir / "blank.json"));
  std::set<std::string> names;
  for (const auto& s : doc["pages"][0]["shapes"]) names.insert(s["name"].get<std::string>());
  for (const char* object : {"Time", "StepNumb", "ChangeList", "ActivityList", "MorvaneActivationIcon", "MaxAge",
                             "HelloTime", "FwdDelay", "BackstopSecs"})
    EXPECT_TRUE(names.count(object)) << object;
  EXPECT_TRUE(std::none_of(names.begin(), names.end(), [](const std::string& n) { return n.rfind("Bridge", 0) == 0; }));

  // check and run must both give this same advice, so a change to the wording has to reach both.
  const std::string advice = "the page has no bridge yet: add bridges from the stencil";
  const Result checked = Rstpsim(dir.path(), {"check", "blank.json"});
  // The page is refused although its activation icon passes: the exit status reflects the whole
  // page, not one part of the report.
  EXPECT_EQ(checked.exit, 1);
  EXPECT_TRUE(Has(checked.out, "activation icon: passes")) << checked.out;
  EXPECT_TRUE(Has(checked.out, "0 bridges, 0 segments")) << checked.out;
  EXPECT_TRUE(Has(checked.out, advice)) << checked.out;
  const Result run = Rstpsim(dir.path(), {"run", "blank.json"});
  EXPECT_EQ(run.exit, 1);
  EXPECT_TRUE(Has(run.err, "RSTP Simulator: An RST page must have at least one  'Bridge'  object\n  " + advice))
      << run.err;

  // A size after "empty" is a mistake in the command line, hence exit 2, where a page that can't
  // be run gives 1. Nothing may be written in that case.
  const Result sized = Rstpsim(dir.path(), {"new", "empty", "4", "-o", "sized.json"});
  EXPECT_EQ(sized.exit, 2);
  EXPECT_TRUE(Has(sized.err, "new empty takes no size")) << sized.err;
  EXPECT_FALSE(std::filesystem::exists(dir / "sized.json"));
}

// A topology text and the piece of standard error it must produce. Errors tied to a line carry its
// number; a text that declares no bridge at all is reported against the file alone.
struct BadTopology {
  const char* text;
  const char* where;  // "net.txt:<line>: <what>"
};

class BadTopologyLines : public ::testing::TestWithParam<BadTopology> {};

TEST_P(BadTopologyLines, AreRefusedWithTheirLineNumberAndWriteNothing) {
  Folder dir;
  tool::WriteFile(dir / "net.txt", GetParam().text);
  Result r = Rstpsim(dir.path(), {"new", "--from", "net.txt", "-o", "net.json"});
  EXPECT_EQ(r.exit, 1);
  EXPECT_TRUE(Has(r.err, GetParam().where)) << r.err;
  // Good lines before the bad one must not leave a partial drawing behind, so the output file may
  // not exist at all.
  EXPECT_FALSE(std::filesystem::exists(dir / "net.json"));
}

// Lines are counted as an editor counts them, with blank lines and comments included: in the
// "switch" case the bad line is the fourth, after a bridge, a blank line and a comment.
INSTANTIATE_TEST_SUITE_P(
    Lines, BadTopologyLines,
    ::testing::Values(BadTopology{"bridge A\nlink A.1 Z.2\n", "net.txt:2: unknown bridge 'Z'"},
                      BadTopology{"bridge A\nbridge B\nlink A.9 B.1\n", "net.txt:3: port '9' is not a number from 1 to 8"},
                      BadTopology{"bridge A\nbridge B\nlink A.1 B.1\nlink A.1 B.2\n", "net.txt:4: port A.1 is already connected"},
                      BadTopology{"bridge A\n\n# c\nswitch S\n", "net.txt:4: unknown line 'switch'"},
                      BadTopology{"bridge A number=zz\n", "net.txt:1: number 'zz' is not a hexadecimal number"},
                      BadTopology{"bridge A\nbridge A\n", "net.txt:2: bridge 'A' is declared twice"},
                      BadTopology{"bridge A forceVersion=3\n", "net.txt:1: forceVersion '3' must be 2 (RSTP) or 0 (STP)"},
                      BadTopology{"bridge A\nport A.1 cost=0\n", "net.txt:2: cost '0' is not a number from 1"},
                      BadTopology{"bridge A\nhub H A.1\n", "net.txt:2: 'hub' needs a name and at least two ports"},
                      BadTopology{"# nothing\n", "net.txt: no bridges"}));

TEST(ToolUsage, EverySubcommandHasItsHelp) {
  Folder dir;
  for (const char* command : {"new", "check", "run", "show", "script"}) {
    Result r = Rstpsim(dir.path(), {command, "--help"});
    EXPECT_EQ(r.exit, 0) << command;
    EXPECT_TRUE(Has(r.out, "Usage:")) << command << ": " << r.out;
  }
  Result top = Rstpsim(dir.path(), {"--help"});
  EXPECT_EQ(top.exit, 0);
  EXPECT_TRUE(Has(top.out, "script")) << top.out;
}

TEST(ToolUsage, BadArgumentsExitWithTwoAndSayWhat) {
  Folder dir;
  // The files named here don't exist, yet the usage message is expected with exit 2, so arguments
  // have to be judged before any file is opened.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{}, "A subcommand is required"},
      {{"frobnicate"}, "unknown command 'frobnicate'"},
      {{"check"}, "FILE is required"},
      {{"run", "x.json", "--bogus"}, "--bogus"},
      {{"new", "ring", "5"}, "--output is required"},
      {{"new", "ring", "two", "-o", "x.json"}, "'two' is not a bridge count"},
      {{"new", "grid", "3by4", "-o", "x.json"}, "ROWSxCOLUMNS"},
      {{"new", "star", "9", "-o", "x.json"}, "a star's leaf count must be 1 to 8, not 9"},
      {{"new", "--from", "t.txt", "ring", "-o", "x.json"}, "either KIND or --from"},
  };
  for (const auto& [args, message] : cases) {
    Result r = Rstpsim(dir.path(), args);
    EXPECT_EQ(r.exit, 2) << message << ": " << r.err;
    EXPECT_TRUE(Has(r.err, message)) << r.err;
  }
  // The cases share one folder, so this single test after the loop shows that none of them created
  // its output.
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(ToolFiles, OnlyRegularFilesOfBoundedSizeAreRead) {
  Folder dir;
  // Opening a pipe for reading waits for a writer, and none ever comes here, so the tool has to
  // look at the kind of file before it reads.
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  std::filesystem::create_directory(dir / "folder");
  {
    // The stream only creates an empty file. The block closes it before resize_file stretches it
    // to 65 MiB, one more than the 64 MiB limit, without the test writing that much data.
    std::ofstream big(dir / "big.json");
  }
  std::filesystem::resize_file(dir / "big.json", 65u << 20);
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"pipe", "pipe: is not a regular file"},
      {"folder", "folder: is a directory"},
      {"missing.json", "missing.json: cannot open: No such file or directory"},
      {"big.json", "big.json: larger than 64 MiB"},
  };
  for (const auto& [file, message] : cases) {
    Result r = Rstpsim(dir.path(), {"check", file}, Within(20));
    EXPECT_EQ(r.exit, 1) << file;
    EXPECT_TRUE(Has(r.err, message)) << r.err;
    // The same paths are tried as topology text, so the limits hold for both kinds of input. Here
    // only the exit status and the absent output are tested, not the message.
    Result t = Rstpsim(dir.path(), {"new", "--from", file, "-o", "out.json"}, Within(20));
    EXPECT_EQ(t.exit, 1) << file;
    EXPECT_FALSE(std::filesystem::exists(dir / "out.json"));
  }
}

TEST(ToolFiles, AnOutputThatNamesAnInputIsRefusedAndTheInputKept) {
  Folder dir;
  const std::string topology = "bridge A\nbridge B\nlink A.1 B.1\n";
  tool::WriteFile(dir / "net.txt", topology);
  // Three spellings of the same file, so comparing the path texts isn't enough to catch them.
  // "../" is a marker, expanded below to go out of the folder and back in, because the folder's
  // name is known only at run time.
  for (const char* output : {"net.txt", "./net.txt", "../" }) {
    std::string path = output;
    if (path == "../") path = "../" + dir.path().filename().string() + "/net.txt";
    Result r = Rstpsim(dir.path(), {"new", "--from", "net.txt", "-o", path});
    EXPECT_EQ(r.exit, 2) << path;
    EXPECT_TRUE(Has(r.err, "never writes over a file it reads")) << r.err;
    // Compared after every attempt, since a refusal that came after opening the output for writing
    // would already have emptied the input.
    EXPECT_EQ(tool::ReadFile(dir / "net.txt"), topology);
  }
}

TEST(ToolFiles, ADamagedDrawingIsNamedWithItsPlace) {
  Folder dir;
  // The doubled comma is on the second line of the file, which is why each command must report
  // "bad.json:2:".
  tool::WriteFile(dir / "bad.json", "{\"format\": \"rstpsim-drawing\",\n \"version\": 1,, }");
  tool::WriteFile(dir / "s.txt", "recalc\n");
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"check", "bad.json"}, {"run", "bad.json"}, {"show", "bad.json"}, {"script", "bad.json", "s.txt"}}) {
    Result r = Rstpsim(dir.path(), args);
    EXPECT_EQ(r.exit, 1) << args[0];
    EXPECT_TRUE(Has(r.err, "bad.json:2:")) << r.err;
  }
  // The two entries are the drawing and the script that the test wrote itself; a
  // default-constructed directory_iterator marks the end.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2) << "nothing written";
}

TEST(ToolFiles, AFailedWriteToStandardOutputIsAnError) {
  Folder dir;
  // On Linux /dev/full fails each write with "no space left". Output is usually buffered, so the
  // failure may show only at the final flush, and the tool has to test for it before choosing its
  // exit status.
  Result r = Rstpsim(dir.path(), {"check", tool::Example("ring_of_four.json")}, StdoutTo("/dev/full"));
  EXPECT_EQ(r.exit, 1);
  EXPECT_TRUE(Has(r.err, "cannot write to standard output")) << r.err;
}

TEST(CheckTool, TheBundledExamplesPass) {
  Folder dir;
  for (const char* example : {"worked_example.json", "ring_of_four.json", "edge_lans_and_probe.json"}) {
    Result r = Rstpsim(dir.path(), {"check", tool::Example(example)});
    EXPECT_EQ(r.exit, 0) << example << r.out << r.err;
    EXPECT_TRUE(Has(r.out, "extraction: passes")) << r.out;
  }
}

// A drawing edited by hand, as json, from one made by `new`.
json Edited(const Folder& dir, const std::function<void(json& page)>& edit) {
  // EXPECT is used because GoogleTest's ASSERT macros return without a value and don't compile in
  // a function that returns one. The edited page exists only in memory until the caller writes it
  // out.
  EXPECT_EQ(Rstpsim(dir.path(), {"new", "ring", "3", "-o", "ring.json"}).exit, 0);
  json doc = json::parse(tool::ReadFile(dir / "ring.json"));
  edit(doc["pages"][0]);
  return doc;
}

// Looks at the given array only, not inside groups, and returns null when no shape has the name.
// The pointer refers into the array, so adding shapes or replacing the array can invalidate it.
json* Find(json& shapes, const std::string& name) {
  for (auto& s : shapes) {
    if (s["name"] == name) return &s;
  }
  return nullptr;
}

TEST(CheckTool, APageRunWouldRefuseFailsAndNamesTheShapeAtFault) {
  struct Case {
    const char* what;
    std::function<void(json&)> edit;
    const char* message;
    const char* where;
  };
  const std::vector<Case> cases = {
      {"a second TIME",
       [](json& page) {
         // Copied by value before the push_back, which may move the array's elements. The copy
         // gets its own id and name so that the report can tell it from the first and name it as
         // the second one.
         json copy = *Find(page["shapes"], "Time");
         copy["id"] = 9000;
         copy["name"] = "Time.9000";
         page["shapes"].push_back(copy);
       },
       "An RST page must have ONLY one  'TIME'  object", "the second one is shape 'Time.9000'"},
      {"no bridge",
       [](json& page) {
         json kept = json::array();
         for (auto& s : page["shapes"]) {
           const std::string n = s["name"];
           // Segments go together with the bridges, and the connections are cleared below, so
           // nothing left on the page refers to a removed shape and the missing bridge is the
           // fault that gets reported.
           if (n.rfind("Bridge", 0) != 0 && n.rfind("Seg", 0) != 0) kept.push_back(s);
         }
         page["shapes"] = kept;
         page["connections"] = json::array();
       },
       "An RST page must have at least one  'Bridge'  object", ""},
      {"two segments on one port",
       [](json& page) {
         json& c = page["connections"];
         json second = c[1];
         // The second connection keeps its own "from" end but takes over the target shape and cell
         // of the first, so both ends land on the same port.
         second["toCell"] = c[0]["toCell"];
         second["to"] = c[0]["to"];
         c[1] = second;
       },
       "There is a port with TWO!!!! LAN segments plugged into it", "port slot"},
      {"a small activation icon",
       [](json& page) { (*Find(page["shapes"], "MorvaneActivationIcon"))["cells"]["Width"] = "4.9 in"; },
       "Please re-adjust the size of the 'Activation Icon'", ""},
  };
  for (const auto& c : cases) {
    Folder dir;
    tool::WriteFile(dir / "bad.json", Edited(dir, c.edit).dump(1));
    // Read back after the edit is written, so the comparison at the end of the loop covers exactly
    // the bytes that check was given.
    const std::string before = tool::ReadFile(dir / "bad.json");
    Result r = Rstpsim(dir.path(), {"check", "bad.json"});
    EXPECT_EQ(r.exit, 1) << c.what;
    // Faults found in a page are the report itself and go to standard output, unlike a file that
    // can't be read or parsed, which is reported on standard error.
    EXPECT_TRUE(Has(r.out, c.message)) << c.what << ":\n" << r.out;
    EXPECT_TRUE(Has(r.out, c.where)) << c.what << ":\n" << r.out;
    EXPECT_TRUE(Has(r.out, "does not pass")) << r.out;
    EXPECT_EQ(tool::ReadFile(dir / "bad.json"), before) << "check changes nothing";
  }
}

TEST(CheckTool, AnUnknownPageIsNamedWithThePagesThereAre) {
  Folder dir;
  Result r = Rstpsim(dir.path(), {"check", tool::Example("ring_of_four.json"), "--page", "Nope"});
  // The exit status is 1 and not 2 because the command line is well formed: whether the page
  // exists is known only once the drawing has been read.
  EXPECT_EQ(r.exit, 1);
  EXPECT_TRUE(Has(r.err, "no page 'Nope' (pages: 'Page-1')")) << r.err;
}

}  // namespace
