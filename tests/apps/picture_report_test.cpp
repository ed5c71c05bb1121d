// rstpsim picture, rstpsim report and --pcap, as a user meets them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <regex>
#include <map>
#include <set>
#include <algorithm>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/apps/tool_runner.h"
#include "tests/headless_page.h"

namespace {

using tool::Folder;
using tool::Has;
using tool::Result;
using tool::Rstpsim;

// A file shorter than the magic fails the test without throwing, since compare clips its range to
// the text there is. The magic arrives as a std::string made from a literal, so it must hold no
// zero byte: the conversion would stop there and compare only what comes before it.
bool Begins(const std::filesystem::path& file, const std::string& magic) {
  return tool::ReadFile(file).compare(0, magic.size(), magic) == 0;
}

// What `rstpsim picture` says of the last step: "OUT: step N of N at ...".
int StepCount(const Folder& dir, const std::string& example) {
  // With neither --step nor --time the tool picks the step itself, and the check below holds it to
  // the last one. The file is an .svg in the caller's folder, so a caller that counts files there
  // must count another extension.
  const Result r = Rstpsim(dir.path(), {"picture", tool::Example(example), "-o", "last.svg"});
  EXPECT_EQ(r.exit, 0) << r.err;
  std::smatch m;
  // These are EXPECTs because ASSERT macros work only in functions returning void. When nothing
  // matches, the function returns 0, and the caller's own check on the count has to stop the test.
  // The match points into r.out, so r must outlive m.
  EXPECT_TRUE(std::regex_search(r.out, m, std::regex(R"(step (\d+) of (\d+))"))) << r.out;
  EXPECT_EQ(m[1], m[2]);
  return m.empty() ? 0 : std::stoi(m[2]);
}

TEST(PictureCommand, DrawsTheStepAskedForInTheFormatOfTheName) {
  Folder dir;
  const int steps = StepCount(dir, "worked_example.json");
  // Step 3 must lie before the last step. Otherwise the default choice of StepCount's call would
  // give the same picture, and --step could be ignored unnoticed.
  ASSERT_GT(steps, 3);
  const Result r = Rstpsim(dir.path(), {"picture", tool::Example("worked_example.json"), "--step", "3", "-o", "s.svg"});
  ASSERT_EQ(r.exit, 0) << r.err;
  // The whole output is compared, newline included, so one picture means exactly one line and
  // nothing else on standard output.
  EXPECT_EQ(r.out, "s.svg: step 3 of " + std::to_string(steps) + " at 0.002 s\n");
  // The network alone by default, its legend saying which step it shows.
  const std::string svg = tool::ReadFile(dir / "s.svg");
  EXPECT_TRUE(Has(svg, "data-shape=\"legend\" xml:space=\"preserve\">Step 3 of " + std::to_string(steps) +
                           " at 0.002 s</text>"));
  EXPECT_FALSE(Has(svg, "data-shape=\"StepNumb\""));
  EXPECT_FALSE(Has(svg, "data-shape=\"ActivityList\""));
  // The whole page on asking.
  const Result p = Rstpsim(dir.path(), {"picture", tool::Example("worked_example.json"), "--step", "3", "--view",
                                        "page", "-o", "page.svg"});
  ASSERT_EQ(p.exit, 0) << p.err;
  const std::string page = tool::ReadFile(dir / "page.svg");
  EXPECT_TRUE(Has(page, "data-shape=\"StepNumb\" xml:space=\"preserve\">3  of  " + std::to_string(steps) + "</text>"));
  EXPECT_TRUE(Has(page, "data-shape=\"Time\" xml:space=\"preserve\">0.002</text>"));

  const Result t = Rstpsim(dir.path(), {"picture", tool::Example("worked_example.json"), "--time", "20", "-o", "t.pdf"});
  ASSERT_EQ(t.exit, 0) << t.err;
  // Only the start of the time is fixed, so a step at 20.002 s passes as well as one at 20.000 s.
  // The leading "at " keeps 120.00 from matching.
  EXPECT_TRUE(Has(t.out, "at 20.00")) << t.out;
  EXPECT_TRUE(Begins(dir / "t.pdf", "%PDF"));
}

// The tree view comes from Graphviz; a .dot or .mmd name writes the network
// as text for other tools.
TEST(PictureCommand, TreeViewAndTextForOtherTools) {
  Folder dir;
  const Result t = Rstpsim(dir.path(), {"picture", tool::Example("ring_of_four.json"), "--view", "tree", "-o", "t.svg"});
  ASSERT_EQ(t.exit, 0) << t.err;
  const std::string svg = tool::ReadFile(dir / "t.svg");
  EXPECT_TRUE(Has(svg, "class=\"edge blocked\"")) << "the link the tree leaves out";
  EXPECT_TRUE(Has(svg, "stroke=\"#d4a017\"")) << "the root's ring";
  const Result d = Rstpsim(dir.path(), {"picture", tool::Example("ring_of_four.json"), "-o", "net.dot"});
  ASSERT_EQ(d.exit, 0) << d.err;
  const std::string dot = tool::ReadFile(dir / "net.dot");
  // rfind with position 0 can match only at the very start, which makes it a prefix test that does
  // not search the rest of the text.
  EXPECT_EQ(dot.rfind("digraph network {", 0), 0u) << dot;
  EXPECT_TRUE(Has(dot, "{ rank=min; b0; }")) << dot;
  const Result m = Rstpsim(dir.path(), {"picture", tool::Example("ring_of_four.json"), "-o", "net.mmd"});
  ASSERT_EQ(m.exit, 0) << m.err;
  EXPECT_EQ(tool::ReadFile(dir / "net.mmd").rfind("graph TD\n", 0), 0u);
}

TEST(PictureCommand, AllStepsAreNumberedFiles) {
  Folder dir;
  const int steps = StepCount(dir, "ring_of_four.json");
  const Result r = Rstpsim(dir.path(), {"picture", tool::Example("ring_of_four.json"), "--all", "--dpi", "40", "-o",
                                        "ring.png"});
  ASSERT_EQ(r.exit, 0) << r.err;
  int files = 0;
  // The folder also holds last.svg from StepCount, so only .png files count. Their number must
  // equal the count StepCount read from the tool's own output, which catches both a skipped step
  // and a surplus file.
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    if (entry.path().extension() == ".png") {
      ++files;
      EXPECT_TRUE(Begins(entry.path(), "\x89PNG")) << entry.path();
    }
  EXPECT_EQ(files, steps);
  EXPECT_TRUE(std::filesystem::exists(dir / "ring-01.png"));
  // The first name is padded to two digits while this one is built without padding, so the two
  // agree only for a run of 10 to 99 steps: with 12 steps the files run from ring-01.png to
  // ring-12.png.
  EXPECT_TRUE(std::filesystem::exists(dir / ("ring-" + std::to_string(steps) + ".png")));
}

TEST(PictureCommand, BadArgumentsSayWhatIsWrongAndWriteNothing) {
  Folder dir;
  // The cases work on a copy in the test's folder, because one of them names the drawing itself as
  // the capture to write. The last check of the test compares the copy with the example to show
  // that it was left alone.
  tool::WriteFile(dir / "drawing.json", tool::ReadFile(tool::Example("worked_example.json")));
  struct Case {
    std::vector<std::string> args;
    int exit;
    // A part of the message expected on standard error, not the whole of it.
    const char* says;
  };
  // Exit code 2 stands for arguments that are wrong in themselves or together, 1 for well-formed
  // ones that fail on the drawing: a step the run lacks, a file that is not there. In 3x30 only
  // the 3 is out of range, and 16x10 is a valid size, so those two cases can fail only through the
  // view or the file format.
  const Case cases[] = {
      {{"picture", "drawing.json", "-o", "p.gif"}, 2, "a picture's name ends in .svg, .png, .pdf, .dot or .mmd"},
      {{"picture", "drawing.json", "--step", "999", "-o", "p.svg"}, 1, "no step 999 (the run has"},
      {{"picture", "drawing.json", "--time", "soon", "-o", "p.svg"}, 2, "'soon' is not a time in seconds"},
      {{"picture", "drawing.json", "--step", "2", "--time", "1", "-o", "p.svg"}, 2, "excludes"},
      {{"picture", "drawing.json", "--view", "tree-ish", "-o", "p.svg"}, 2, "--view"},
      {{"picture", "missing.json", "-o", "p.svg"}, 1, "missing.json"},
      {{"report", "drawing.json", "-o", ".", "--pcap", "drawing.json"}, 2, "drawing.json"},
      {{"picture", "drawing.json", "--tile", "3x30", "-o", "p.svg"}, 2, "--tile '3x30' is not WxH inches, each 4 to 200"},
      {{"picture", "drawing.json", "--tile", "wide", "-o", "p.svg"}, 2, "--tile 'wide' is not WxH inches"},
      {{"picture", "drawing.json", "--tile", "16x10", "--view", "tree", "-o", "p.svg"}, 2, "--tile splits the network view"},
      {{"picture", "drawing.json", "--tile", "16x10", "-o", "p.dot"}, 2, "--tile splits the network view"},
  };
  for (const Case& c : cases) {
    const Result r = Rstpsim(dir.path(), c.args);
    EXPECT_EQ(r.exit, c.exit) << c.args[1] << " " << r.err;
    EXPECT_TRUE(Has(r.err, c.says)) << r.err;
  }
  // Only the results file that every recalculation writes may be there.
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    EXPECT_TRUE(entry.path().filename() == "drawing.json" || entry.path().filename() == "worked_example.txt")
        << "left behind: " << entry.path();
  EXPECT_EQ(tool::ReadFile(dir / "drawing.json"), tool::ReadFile(tool::Example("worked_example.json")));
}

// The texts a picture writes, in the order drawn: the shape each is tagged
// with, its words and its baseline start in the SVG's units.
struct TextRun {
  std::string shape, text;
  double x, y;
};
// The pattern captures x, y, shape and text in that order, and the push below reorders them for
// TextRun. Words are taken up to the next "<", so a text with nested elements is passed over and
// entities stay encoded. The runs own copies of their strings, so the SVG passed in may be a
// temporary.
std::vector<TextRun> TextRuns(const std::string& svg) {
  std::vector<TextRun> runs;
  const std::regex run("<text x=\"([-0-9.]+)\" y=\"([-0-9.]+)\"[^>]*data-shape=\"([^\"]*)\" xml:space=\"preserve\">([^<]*)</text>");
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), run); it != std::sregex_iterator(); ++it)
    runs.push_back({(*it)[3], (*it)[4], std::stod((*it)[1]), std::stod((*it)[2])});
  return runs;
}

// A link the user named is named beside the middle of its segment, clear of
// the ports it joins, in the network and the page view, and by its edge in
// the tree view; a link whose name is only a number, as the host's own names
// are, is not named.
TEST(PictureCommand, NamesEachLinkTheUserNamedBesideItsSegment) {
  Folder dir;
  // The three links cover both kinds of name, and each bridge has two ports in use, so a name can
  // be checked against ports its link does not join. The slots differ within each link, which lets
  // the tree view's check tell its two ends apart.
  tool::WriteFile(dir / "net.txt",
                  "bridge A\nbridge B\nbridge C\nlink uplink A.3 B.7\nlink 12 A.5 C.1\nlink side B.5 C.3\n");
  ASSERT_EQ(Rstpsim(dir.path(), {"new", "--from", "net.txt", "-o", "net.json"}).exit, 0);
  const struct {
    std::string name, from, to;  // the ends as BRIDGE.SLOT
  } links[] = {{"uplink", "A.3", "B.7"}, {"side", "B.5", "C.3"}};
  for (const char* view : {"network", "page"}) {
    SCOPED_TRACE(view);
    const Result r = Rstpsim(dir.path(), {"picture", "net.json", "--view", view, "-o", "net.svg"});
    ASSERT_EQ(r.exit, 0) << r.err;
    // A bridge draws its port numbers and then its name beneath it.
    std::map<std::string, std::pair<double, double>> ports, names;
    // A port number does not say whose it is, so the numbers wait here until the bridge's own name
    // follows. After "3" and "5", the text "A" tagged "Bridge.A" files them as "A.3" and "A.5" and
    // empties the list for the next bridge. Should the drawing order change, ports would be filed
    // under the wrong bridge.
    std::vector<TextRun> pending;
    for (const TextRun& t : TextRuns(tool::ReadFile(dir / "net.svg"))) {
      if (t.shape.rfind("PortNumb", 0) == 0) pending.push_back(t);
      // substr(7) drops "Bridge.". Comparing the rest with the words lets other texts tagged with
      // the same shape pass without ending the group.
      if (t.shape.rfind("Bridge.", 0) == 0 && t.text == t.shape.substr(7)) {
        for (const TextRun& p : pending) ports[t.text + "." + p.text] = {p.x, p.y};
        pending.clear();
      }
      if (t.shape.rfind("Seg.", 0) == 0) {
        // emplace refuses a key that is already there, so a second text with the same name shows
        // up as false instead of replacing the first position.
        EXPECT_TRUE(names.emplace(t.text, std::pair{t.x, t.y}).second) << t.text << " is named once";
        EXPECT_EQ(t.shape, "Seg." + t.text);
      }
    }
    EXPECT_EQ(names.count("12"), 0u) << "a link named only by a number is not named";
    auto far = [](auto p, auto q) { return std::hypot(p.first - q.first, p.second - q.second); };
    for (const auto& link : links) {
      ASSERT_EQ(names.count(link.name), 1u) << link.name;
      // Both ends must be present before the lookups below, because operator[] would quietly add a
      // missing port at 0,0 and the distances would then be measured from there.
      ASSERT_EQ(ports.count(link.from) + ports.count(link.to), 2u) << link.from << " " << link.to;
      const auto at = names[link.name], from = ports[link.from], to = ports[link.to];
      const std::pair middle{(from.first + to.first) / 2, (from.second + to.second) / 2};
      // The middle is taken between the two port numbers, not the ends of the line itself, so the
      // bound is loose and grows with the link: numbers 200 units apart allow the name up to 50
      // units from the middle.
      EXPECT_LT(far(at, middle), far(from, to) / 4) << link.name << " is named beside the middle of its segment";
      // All ports of the drawing are tried, not just the two the link joins, since a name can also
      // land on a neighbour's port.
      for (const auto& [port, place] : ports) EXPECT_GT(far(at, place), 15) << link.name << " stands over port " << port;
    }
  }
  // The tree view: Graphviz draws each edge as a group of its path and its
  // texts, the port numbers at its ends and the link's name by its middle.
  const Result tree = Rstpsim(dir.path(), {"picture", "net.json", "--view", "tree", "-o", "tree.svg"});
  ASSERT_EQ(tree.exit, 0) << tree.err;
  const std::string svg = tool::ReadFile(dir / "tree.svg");
  // [\s\S] is used because a dot does not match a newline in this regex grammar, and the lazy
  // repeat ends the group at the first closing tag. In the path pattern the closing quote forces
  // the second pair of numbers to be the last point of the curve, so the captures are its start
  // and its end.
  const std::regex edge(R"re(<g id="edge[0-9]+" class="edge[^"]*">([\s\S]*?)</g>)re"),
      path(R"re(<path [^>]*d="M([-0-9.]+),([-0-9.]+)C[^"]*?([-0-9.]+),([-0-9.]+)")re"),
      text(R"re(<text [^>]*x="([-0-9.]+)" y="([-0-9.]+)"[^>]*>([^<]*)</text>)re");
  std::map<std::string, std::multiset<std::string>> named;  // a name and the other texts of its edge
  for (std::sregex_iterator e(svg.begin(), svg.end(), edge), end; e != end; ++e) {
    const std::string group = (*e)[1];
    std::smatch p;
    ASSERT_TRUE(std::regex_search(group, p, path)) << group;
    const std::pair from{std::stod(p[1]), std::stod(p[2])}, to{std::stod(p[3]), std::stod(p[4])};
    // The matches hold iterators into group, so they may be used only while this pass of the loop
    // lasts.
    std::vector<std::smatch> texts;
    for (std::sregex_iterator t(group.begin(), group.end(), text); t != end; ++t) texts.push_back(*t);
    for (const std::smatch& t : texts) {
      const std::string words = t[3];
      // A text of digits alone is taken for a port number, and an empty one is skipped by the same
      // test. What remains is a link's name.
      if (words.find_first_not_of("0123456789") == std::string::npos) continue;
      // A multiset, because the two ends of a link may have the same slot number and both must be
      // counted.
      std::multiset<std::string> others;
      for (const std::smatch& o : texts)
        if (o[3] != words) others.insert(o[3]);
      EXPECT_TRUE(named.emplace(words, others).second) << words << " is named once";
      const double x = std::stod(t[1]), y = std::stod(t[2]);
      // The straight distance between the ends of the curve sets the scale: with ends 80 units
      // apart, the name must start less than 40 from the point halfway between them.
      const double chord = std::hypot(to.first - from.first, to.second - from.second);
      EXPECT_LT(std::hypot(x - (from.first + to.first) / 2, y - (from.second + to.second) / 2), chord / 2)
          << words << " is named by the middle of its edge";
    }
  }
  // Gives the part after the dot, "3" for "A.3". Without a dot, npos + 1 wraps to 0 and the whole
  // text comes back.
  auto slot = [](const std::string& end) { return end.substr(end.find('.') + 1); };
  ASSERT_EQ(named.size(), 2u) << "the tree names the two links the user named, not link 12";
  for (const auto& link : links)
    EXPECT_EQ(named[link.name], (std::multiset<std::string>{slot(link.from), slot(link.to)})) << link.name;
  // Mermaid text labels the same two links, by the edge between their bridges.
  ASSERT_EQ(Rstpsim(dir.path(), {"picture", "net.json", "-o", "net.mmd"}).exit, 0);
  const std::string mermaid = tool::ReadFile(dir / "net.mmd");
  // Mermaid writes a plain link as --- and a dotted one as -.-, and a label counts on either. The
  // second capture is the label without its quotes.
  const std::regex labelled(R"re(\n  \w+ (---|-\.-)\|"([^"]*)"\| \w+\n)re");
  std::multiset<std::string> labels;
  for (std::sregex_iterator m(mermaid.begin(), mermaid.end(), labelled), end; m != end; ++m) labels.insert((*m)[2]);
  EXPECT_EQ(labels, (std::multiset<std::string>{"side", "uplink"})) << mermaid;
}

// A network too large to read in one picture, in tiles: none larger than
// asked, each named by its row and column and saying so in its legend, and
// every bridge of the whole picture in one of them.
TEST(PictureCommand, LargeNetworksSplitIntoTiles) {
  Folder dir;
  // The fixed seed gives the same network on each run, so the counts and sizes checked below do
  // not vary from run to run.
  ASSERT_EQ(Rstpsim(dir.path(), {"new", "random", "60", "--seed", "5", "-o", "big.json"}).exit, 0);
  const Result whole = Rstpsim(dir.path(), {"picture", "big.json", "--no-legend", "-o", "whole.svg"});
  ASSERT_EQ(whole.exit, 0) << whole.err;
  const Result r = Rstpsim(dir.path(), {"picture", "big.json", "--tile", "10x8", "--no-legend", "-o", "t.svg"});
  ASSERT_EQ(r.exit, 0) << r.err;
  // The back-references make each line agree with itself: \2 and \3 tie the row and column in the
  // file name to those in the words, and \4 demands the last step. "t-r1c2.svg: step 9 of 9 at
  // 30.000 s, row 1 of 2, column 2 of 3" matches; the same line with "row 2" does not.
  const std::regex said(R"((t-r(\d+)c(\d+)\.svg): step (\d+) of \4 at [0-9.]+ s, row \2 of (\d+), column \3 of (\d+)\n)");
  const std::regex number(R"re(data-shape="(IdOfBridge[^"]*)")re"), size(R"re(<svg [^>]*width="([0-9.]+)pt" height="([0-9.]+)pt")re");
  auto numbers = [&](const std::string& svg) {
    std::set<std::string> found;
    for (std::sregex_iterator it(svg.begin(), svg.end(), number), end; it != end; ++it) found.insert((*it)[1]);
    return found;
  };
  const std::set<std::string> all = numbers(tool::ReadFile(dir / "whole.svg"));
  // Pins the pattern to one tag per bridge. Without this, a changed tag name would leave both sets
  // empty and the comparison at the end would still hold.
  ASSERT_EQ(all.size(), 60u);
  std::set<std::string> seen;
  int tiles = 0;
  for (std::sregex_iterator it(r.out.begin(), r.out.end(), said), end; it != end; ++it, ++tiles) {
    const std::string svg = tool::ReadFile(dir / (*it)[1].str());
    std::smatch m;
    ASSERT_TRUE(std::regex_search(svg, m, size)) << (*it)[1];
    // The SVG gives its size in points, 72 to the inch: 10 inches make 720 and 8 make 576. The
    // extra point leaves room for rounding.
    EXPECT_LE(std::stod(m[1]), 10 * 72 + 1) << (*it)[1];
    EXPECT_LE(std::stod(m[2]), 8 * 72 + 1) << (*it)[1];
    // A set, since a bridge on the border of two tiles may be drawn in both. Only its absence from
    // all of them is an error.
    for (const std::string& n : numbers(svg)) seen.insert(n);
  }
  EXPECT_GT(tiles, 2) << r.out;
  // As many newlines as matches means that no line of output escaped the pattern, so a tile
  // reported in another form cannot go unnoticed.
  EXPECT_EQ(static_cast<std::size_t>(std::count(r.out.begin(), r.out.end(), '\n')), static_cast<std::size_t>(tiles)) << r.out;
  EXPECT_EQ(seen, all) << "every bridge is in a tile";
  // Tiles in any of the picture formats; with the legend, each says where it lies.
  const Result pdf = Rstpsim(dir.path(), {"picture", "big.json", "--tile", "10x8", "-o", "n.pdf"});
  ASSERT_EQ(pdf.exit, 0) << pdf.err;
  // The output starts with the first tile's file name, which ends at the colon.
  EXPECT_TRUE(Begins(dir / pdf.out.substr(0, pdf.out.find(':')), "%PDF")) << pdf.out;
  const Result svg = Rstpsim(dir.path(), {"picture", "big.json", "--tile", "10x8", "-o", "l.svg"});
  ASSERT_EQ(svg.exit, 0) << svg.err;
  std::smatch first;
  // The captures are the file, its row, its column, then the totals of rows and columns. This is
  // why the legend is put together in the order 2, 4, 3, 5.
  ASSERT_TRUE(std::regex_search(svg.out, first, std::regex(R"((l-r(\d+)c(\d+)\.svg).*row \d+ of (\d+), column \d+ of (\d+))")));
  EXPECT_TRUE(Has(tool::ReadFile(dir / first[1].str()), ">Tile: row " + first[2].str() + " of " + first[4].str() +
                                                            ", column " + first[3].str() + " of " + first[5].str() + "<"));
}

TEST(ReportCommand, WritesTheReportAndTheCapture) {
  Folder dir;
  const Result r = Rstpsim(dir.path(), {"report", tool::Example("worked_example.json"), "-o", "out", "--pcap",
                                        "run.pcapng"});
  ASSERT_EQ(r.exit, 0) << r.err;
  std::smatch m;
  // The two numbers the tool prints are looked up again in the page, so the console and the report
  // must agree on them, whatever their values are.
  ASSERT_TRUE(std::regex_search(r.out, m, std::regex(R"(out/index.html: (\d+) steps, (\d+) BPDUs sent)"))) << r.out;
  const std::string html = tool::ReadFile(dir / "out" / "index.html");
  EXPECT_TRUE(Has(html, "<input type=\"range\" id=\"slider\" min=\"1\" max=\"" + std::string(m[1]) + "\""));
  EXPECT_TRUE(Has(html, "<svg id=\"network\""));
  EXPECT_FALSE(Has(html, "class=\"bridge-name\"") || Has(html, "class=\"link-name\""))
      << "the host's own names (Bridge.39, Seg.54) say only a number and are not drawn";
  EXPECT_TRUE(Has(html, "<b id=\"bpdus\">" + std::string(m[2]) + "</b>"));
  // These four bytes are the block type that opens every pcapng file. They read the same in either
  // byte order.
  EXPECT_TRUE(Begins(dir / "run.pcapng", "\x0A\x0D\x0D\x0A"));
  EXPECT_FALSE(std::filesystem::exists(dir / "run.pcapng.writing"));
}

// Appended to a copy of a report: from the first step to the last with the
// arrow key, each step's line of what the network shows for each named
// link: "STEP|NAME|X1 Y1 X2 Y2|X Y|..." (its line's ends and its name's place).
constexpr const char* kNameProbe = R"js(<script>
(function () {
  function key(k) { document.dispatchEvent(new KeyboardEvent('keydown', { key: k, bubbles: true })); }
  var names = document.querySelectorAll('#network text.link-name'), rows = [];
  key('Home');
  for (var was = null; document.body.dataset.step !== was; key('ArrowRight')) {
    was = document.body.dataset.step;
    var row = [was];
    names.forEach(function (t) {
      var line = document.getElementById(t.dataset.link);
      row.push(t.textContent, ['x1', 'y1', 'x2', 'y2'].map(function (a) { return line.getAttribute(a); }).join(' '),
               t.getAttribute('x') + ' ' + t.getAttribute('y'));
    });
    rows.push(row.join('|'));
  }
  var out = document.createElement('pre');
  out.id = 'probe';
  out.textContent = rows.join('\n');
  document.body.appendChild(out);
})();
</script>
)js";

// The report of a drawing whose named link is moved at 10 s, in Chromium:
// at every step each named link's name stands beside the middle of its
// line, off it, and follows the line when its end moves to another bridge;
// each bridge's name stands beneath its body.
TEST(ReportCommand, NamesEachLinkBesideItsSegmentAtEveryStepAndEachBridgeBeneathIt) {
  Folder dir;
  tool::WriteFile(dir / "net.txt",
                  "bridge A\nbridge B\nbridge C\nlink uplink A.3 B.7\nlink 12 A.5 C.1\nlink side B.5 C.3\n");
  ASSERT_EQ(Rstpsim(dir.path(), {"new", "--from", "net.txt", "-o", "net.json"}).exit, 0);
  // The first recalculation gives the run a past to play to. The move is made at 10 s with
  // recording on, so it enters the drawing's change list and the report of moved.json shows the
  // link at both places.
  tool::WriteFile(dir / "move.txt", "recalc end\nplay time 10\nrecord on\nmove B.7 to C.2\nrecord off\nsave moved.json\n");
  const Result script = Rstpsim(dir.path(), {"script", "net.json", "move.txt"});
  ASSERT_EQ(script.exit, 0) << script.err;
  const Result r = Rstpsim(dir.path(), {"report", "moved.json", "-o", "out"});
  ASSERT_EQ(r.exit, 0) << r.err;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(r.out, m, std::regex(R"(out/index.html: (\d+) steps)"))) << r.out;
  const int steps = std::stoi(m[1]);
  std::string html = tool::ReadFile(dir / "out" / "index.html");
  // Placed last in the body, the probe runs once the elements and scripts before it have been
  // parsed, so the page can answer its key events. If the closing tag were missing, insert would
  // throw and fail the test.
  html.insert(html.rfind("</body>"), kNameProbe);
  tool::WriteFile(dir / "probed.html", html);
  const headless::PageLoad load = headless::Load(dir / "probed.html", dir.path());
  ASSERT_EQ(load.status, 0);
  EXPECT_EQ(load.console, "") << "the console said something";
  ASSERT_TRUE(std::regex_search(load.dom, m, std::regex(R"(<pre id="probe">([^<]*)</pre>)"))) << load.dom.substr(0, 2000);
  // The text is copied out, and steps was read earlier, because m is used for both searches.
  const std::string probe = m[1];

  struct Seen {
    double x1, y1, x2, y2, x, y;
  };
  std::map<std::string, std::vector<Seen>> seen;  // by name, step by step
  std::istringstream lines(probe);
  int rows = 0;
  for (std::string line; std::getline(lines, line); ++rows) {
    std::vector<std::string> fields;
    // The last field ends at the end of the line, where min replaces npos, and then at passes the
    // size and the loop stops. "1|uplink|10 20 30 40|15 22" gives four fields. Even an empty line
    // gives one, so fields[0] exists in each case.
    for (std::size_t at = 0, bar; at <= line.size(); at = bar + 1) {
      bar = std::min(line.find('|', at), line.size());
      fields.push_back(line.substr(at, bar - at));
    }
    ASSERT_EQ(fields[0], std::to_string(rows + 1)) << probe;
    // After the step number the fields come in threes: name, line ends, name's place. The bound
    // leaves an incomplete last group unread.
    for (std::size_t f = 1; f + 2 < fields.size(); f += 3) {
      Seen s{};
      std::istringstream(fields[f + 1] + " " + fields[f + 2]) >> s.x1 >> s.y1 >> s.x2 >> s.y2 >> s.x >> s.y;
      seen[fields[f]].push_back(s);
    }
  }
  EXPECT_EQ(rows, steps) << "the probe stepped through every step";
  ASSERT_EQ(seen.size(), 2u) << probe;
  for (const auto& [name, at] : seen) {
    SCOPED_TRACE(name);
    // One entry per row for each name is what allows the index to be read as a step below.
    ASSERT_EQ(at.size(), static_cast<std::size_t>(rows));
    for (std::size_t step = 0; step < at.size(); ++step) {
      const Seen& s = at[step];
      const double length = std::hypot(s.x2 - s.x1, s.y2 - s.y1);
      const double fromMiddle = std::hypot(s.x - (s.x1 + s.x2) / 2, s.y - (s.y1 + s.y2) / 2);
      // The cross product divided by the length is the distance from the line. For a line from 0,0
      // to 100,0 and a name at 50,8 it is 800 / 100 = 8, which is off the line, and the distance
      // of 8 from the middle is under the limit of 25.
      const double offLine = std::abs((s.x2 - s.x1) * (s.y - s.y1) - (s.y2 - s.y1) * (s.x - s.x1)) / length;
      EXPECT_LT(fromMiddle, length / 4) << "beside the middle of its line at step " << step + 1;
      EXPECT_GT(offLine, 3) << "off its line at step " << step + 1;
    }
  }
  const Seen &before = seen["uplink"].front(), &after = seen["uplink"].back();
  // Half the change in the sum of the ends is the shift of the middle. With one end fixed, the
  // other must travel more than 40 units to move the middle by more than 20.
  const double moved = std::hypot((after.x1 + after.x2 - before.x1 - before.x2) / 2, (after.y1 + after.y2 - before.y1 - before.y2) / 2);
  EXPECT_GT(moved, 20) << "the uplink's middle moved with its end";
  // Exact equality is fair here: a place that did not change is written with the same digits and
  // read back as the same number.
  EXPECT_EQ(seen["side"].front().x, seen["side"].back().x) << "the link that stayed keeps its name's place";

  // These patterns search the page as the browser left it, after its scripts and the probe ran,
  // not the HTML the tool wrote.
  const std::regex bridge(R"re(<g id="b[0-9]+" class="bridge[^"]*" data-name="Bridge\.([^"]*)">([\s\S]*?)</g>)re"),
      body(R"re(<rect id="o[0-9]+" x="([-0-9.]+)" y="([-0-9.]+)" width="([0-9.]+)" height="([0-9.]+)")re"),
      name(R"re(<text class="bridge-name" x="([-0-9.]+)" y="([-0-9.]+)"[^>]*>([^<]*)</text>)re");
  std::set<std::string> bridges;
  for (std::sregex_iterator b(load.dom.begin(), load.dom.end(), bridge), end; b != end; ++b) {
    const std::string group = (*b)[2];
    std::smatch box, n;
    ASSERT_TRUE(std::regex_search(group, box, body)) << group;
    ASSERT_TRUE(std::regex_search(group, n, name)) << (*b)[1] << " is named";
    EXPECT_EQ(n[3], (*b)[1]);
    // In SVG y grows downward, so the bottom is the top plus the height and "beneath" means a
    // larger y. A body at y 100 with height 40 ends at 140, and the name's baseline must lie
    // between 140 and 160.
    const double x = std::stod(n[1]), y = std::stod(n[2]), left = std::stod(box[1]), bottom = std::stod(box[2]) + std::stod(box[4]);
    EXPECT_GT(x, left);
    EXPECT_LT(x, left + std::stod(box[3]));
    EXPECT_GT(y, bottom) << (*b)[1] << " is named beneath its body";
    EXPECT_LT(y, bottom + 20) << (*b)[1] << " is named beneath its body";
    bridges.insert((*b)[1]);
  }
  // Comparing the whole set also fails when the pattern finds no bridge and the loop above checks
  // nothing.
  EXPECT_EQ(bridges, (std::set<std::string>{"A", "B", "C"}));
}

// The worked example with bridge 222 switched off at 20 s and on at 24 s in
// its stored change list.
std::string WorkedExampleWithAFailure() {
  nlohmann::json d = nlohmann::json::parse(tool::ReadFile(tool::Example("worked_example.json")));
  // A reference into the document, as is s in the loop, so the edits reach the text that dump
  // returns.
  auto& shapes = d["pages"][0]["shapes"];
  const std::string id = "{11111111-2222-4333-8444-555555555555}";
  int bridges = 0;
  for (auto& s : shapes) {
    // The counter goes up only for shapes whose name starts with "Bridge", because && stops at the
    // first false. The second of them gets the id on its first inner shape, and the change list
    // below refers to it by that id.
    if (s["name"].get<std::string>().rfind("Bridge", 0) == 0 && ++bridges == 2) s["shapes"][0]["uniqueId"] = id;
    // The third field is the time in milliseconds, 20000 for 20 s. The last two swap places
    // between the entries, so the second change undoes the first. Each value carries its own pair
    // of quotes inside the JSON string.
    if (s["name"] == "ChangeList")
      s["user"] = {{{"value", "\"2 1 20000 " + id + " 1 3\""}, {"prompt", ""}},
                   {{"value", "\"2 1 24000 " + id + " 3 1\""}, {"prompt", ""}}};
  }
  return d.dump();
}

// The times of the "sent" lines of a BPDU trace, in milliseconds.
std::vector<long> SentTimes(const std::string& trace) {
  std::vector<long> times;
  std::istringstream in(trace);
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    // A line counts as sent when the time is followed by three characters, a dot, two hex digits
    // and ">". Exactly three decimals let the parts be joined as whole numbers: "20.002" becomes
    // 20 * 1000 + 2 = 20002, with no rounding that could spoil the comparison with the capture.
    if (std::regex_search(line, m, std::regex(R"(^ *(\d+)\.(\d{3})  ...\.[0-9a-f]{2}>)")))
      times.push_back(std::stol(m[1]) * 1000 + std::stol(m[2]));
  }
  return times;
}

// The timestamps of a pcapng file's packets, as written here: little-endian
// blocks, millisecond timestamps.
std::vector<long> PacketTimes(const std::string& file) {
  std::vector<long> times;
  // memcpy reads at offsets that need not be aligned for a 32-bit value. The bytes are taken in
  // the machine's own order, so the values are right on a little-endian host.
  auto u32 = [&file](std::size_t at) {
    std::uint32_t v = 0;
    std::memcpy(&v, file.data() + at, 4);
    return v;
  };
  // The smallest block is 12 bytes: its type, its length and the length again. Fewer bytes than
  // that cannot hold another block.
  for (std::size_t at = 0; at + 12 <= file.size();) {
    const std::uint32_t length = u32(at + 4);
    // A length of zero would leave at where it is and loop forever, so anything below the minimum
    // ends the walk.
    if (length < 12) break;
    // Type 6 is the packet block. Its timestamp follows the type, length and interface number,
    // high half at offset 12 and low half at 16. Other blocks are stepped over by their length.
    if (u32(at) == 6) times.push_back(static_cast<long>((std::uint64_t{u32(at + 12)} << 32) | u32(at + 16)));
    at += length;
  }
  return times;
}

TEST(PcapOption, RunWithARecordedFailureCapturesWhatItsTraceSends) {
  Folder dir;
  tool::WriteFile(dir / "failure.json", WorkedExampleWithAFailure());
  const Result r = Rstpsim(dir.path(), {"run", "failure.json", "--results", ".", "--trace", "trace.txt", "--pcap",
                                        "run.pcapng"});
  ASSERT_EQ(r.exit, 0) << r.err;
  const std::vector<long> sent = SentTimes(tool::ReadFile(dir / "trace.txt"));
  ASSERT_GT(sent.size(), 20u);
  // The last change is at 24000 ms, so a later BPDU shows that both the failure and the recovery
  // lie within the compared times.
  ASSERT_GT(sent.back(), 24000) << "the run went on past the recorded changes";
  // The vectors must match in number, order and value, so a lost, repeated or misplaced packet
  // fails the test.
  EXPECT_EQ(PacketTimes(tool::ReadFile(dir / "run.pcapng")), sent);
  EXPECT_FALSE(std::filesystem::exists(dir / "run.pcapng.writing"));
}

// A script that records a failure as a user would and recalculates: every
// calculation of the script adds its BPDUs to the capture, as to the trace.
TEST(PcapOption, ScriptCapturesEveryCalculationItRuns) {
  Folder dir;
  tool::WriteFile(dir / "ring.json", tool::ReadFile(tool::Example("worked_example.json")));
  // The script calculates twice, before and after the recorded failure, so a capture begun afresh
  // by the second calculation would lack the first one's packets.
  tool::WriteFile(dir / "failure.txt", "recalc end\nplay time 20\nrecord on\npower 222\nrecord off\nrecalc end\n");
  const Result r = Rstpsim(dir.path(), {"script", "ring.json", "failure.txt", "--results", ".", "--trace",
                                        "trace.txt", "--pcap", "script.pcapng"});
  ASSERT_EQ(r.exit, 0) << r.err;
  const std::vector<long> sent = SentTimes(tool::ReadFile(dir / "trace.txt"));
  ASSERT_GT(sent.size(), 20u);
  EXPECT_EQ(PacketTimes(tool::ReadFile(dir / "script.pcapng")), sent);
}

TEST(PcapOption, AFailedRunLeavesNoCapture) {
  Folder dir;
  tool::WriteFile(dir / "broken.json", "{ not a drawing");
  const Result r = Rstpsim(dir.path(), {"run", "broken.json", "--pcap", "run.pcapng"});
  EXPECT_EQ(r.exit, 1) << r.err;
  // Neither the capture nor the file with the added ending may remain, so a failed run cannot be
  // mistaken for one that captured something.
  EXPECT_FALSE(std::filesystem::exists(dir / "run.pcapng"));
  EXPECT_FALSE(std::filesystem::exists(dir / "run.pcapng.writing"));
}

}  // namespace
