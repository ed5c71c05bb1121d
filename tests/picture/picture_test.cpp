// Pictures of the bundled examples after a calculation, read back from the
// SVG: every arrowhead rendering set is drawn at its segment end in the
// colour of its look, every label and page text is there, in its shape.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "host/drawing_file.h"
#include "host/formula.h"
#include "picture/line_ends.h"
#include "picture/picture.h"
#include "tests/drawing_run.h"
#include "stp/path_cost.h"
#include "svg_reader.h"

namespace picturetest {
namespace {

using host::MemShape;
using host::Ref;

const std::filesystem::path kExamples = std::filesystem::path(__FILE__).parent_path() / ".." / ".." / "examples";

// The colours a reader of the picture is promised, by host arrowhead number.
const std::map<int, std::uint32_t> kLookColour = {
    {42, 0x1f5fbf}, {38, 0x1f5fbf}, {35, 0x1f5fbf}, {36, 0x1f5fbf}, {41, 0x1a8a2e}, {31, 0x1a8a2e},
    {32, 0x1a8a2e}, {24, 0xe07000}, {25, 0xe07000}, {23, 0x8c8c8c}, {9, 0x303030},  {4, 0x1f5fbf},
    {39, 0x1f5fbf}, {16, 0x1a8a2e}, {40, 0x1a8a2e}, {3, 0x707070},
};

bool IsLookColour(std::uint32_t c) {
  for (const auto& [arrow, colour] : kLookColour)
    if (colour == c) return true;
  return false;
}

struct Point {
  double x, y;
};

class PictureTest : public ::testing::Test {
 protected:
  void TearDown() override { SetDefaultPathCost(kInitialDefaultPathCost); }

  // Calculates the example, shows `step` (0 for the last) and reads its SVG.
  void Picture(const std::string& file, int step = 0, void (*edit)(host::MemPage&) = nullptr) {
    std::string error;
    std::filesystem::path path = kExamples / file;
    if (edit) {
      Ref<host::MemDocument> doc;
      ASSERT_EQ(host::ReadDrawing(path, doc, error), host::kOk) << error;
      edit(*doc->pages().front());
      path = std::filesystem::temp_directory_path() / ("rstpsim_picture_edit_" + std::to_string(::getpid()) + ".json");
      ASSERT_EQ(host::WriteDrawing(*doc, path, error), host::kOk) << error;
    }
    run = std::make_unique<fixture::DrawingRun>();
    ASSERT_TRUE(run->Open(path, trace, error)) << error;
    if (edit) std::filesystem::remove(path);
    run->Calculate();
    run->ShowStep(step == 0 ? run->StepCount() : step);
    ASSERT_TRUE(picture::RenderPicture(run->page(), picture::Format::kSvg, svg, error)) << error;
    texts = ReadTexts(svg);
    paths = ReadPaths(svg);
    ASSERT_TRUE(host::Failed(host::FormulaToInches(run->page().height, pageHeight)) == false);
  }

  Point OnPicture(double x, double y) const { return {x * 72, (pageHeight - y) * 72}; }

  // The shape's box on the picture: left, top, right, bottom.
  std::array<double, 4> BoxOf(const MemShape& s) const {
    double left = 0, bottom = 0;
    s.ToPage(left, bottom);
    const Point a = OnPicture(left, bottom + s.Inches("Height"));
    const Point b = OnPicture(left + s.Inches("Width"), bottom);
    return {a.x, a.y, b.x, b.y};
  }

  std::vector<SvgText> TextsOf(const MemShape& s) const {
    std::vector<SvgText> out;
    for (const auto& t : texts)
      if (t.shape == s.name()) out.push_back(t);
    return out;
  }

  // Paths drawn entirely within `radius` of a point, with a point at most
  // `near` from it.
  std::vector<SvgPath> PathsAt(Point p, double radius, double near) const {
    std::vector<SvgPath> out;
    for (const auto& path : paths) {
      if (path.points.empty()) continue;
      bool inside = true, close = false;
      for (const auto& [x, y] : path.points) {
        const double d = std::hypot(x - p.x, y - p.y);
        inside = inside && d <= radius;
        close = close || d <= near;
      }
      if (inside && close) out.push_back(path);
    }
    return out;
  }

  // Every segment end: where it is on the picture and its arrow and size.
  struct End {
    std::string segment;
    Point at;
    int arrow, size;
  };
  std::vector<End> SegmentEnds() const {
    std::vector<End> out;
    for (const auto& s : run->page().AllShapes()) {
      if (s->name().rfind("Seg", 0) != 0) continue;
      for (bool begin : {true, false}) {
        double x = s->Inches(begin ? "BeginX" : "EndX"), y = s->Inches(begin ? "BeginY" : "EndY");
        s->ToPage(x, y);
        out.push_back({s->name(), OnPicture(x, y), std::stoi(s->Formula(begin ? "BeginArrow" : "EndArrow")),
                       std::stoi(s->Formula(begin ? "BeginArrowSize" : "EndArrowSize"))});
      }
    }
    return out;
  }

  // Checks each end: a mark in its look's colour where an arrowhead is set,
  // no coloured mark where none is. Returns the arrows seen.
  std::map<int, int> CheckEnds() const {
    std::map<int, int> seen;
    for (const End& end : SegmentEnds()) {
      const double length = picture::LineEndLength(end.size) * 72;
      const auto marks = PathsAt(end.at, length * 1.6, length * 0.6);
      if (end.arrow == 0) {
        for (const auto& m : marks)
          EXPECT_FALSE(m.filled && IsLookColour(m.fill)) << end.segment << ": a mark where none is set";
        continue;
      }
      ++seen[end.arrow];
      if (!kLookColour.count(end.arrow)) {
        ADD_FAILURE() << end.segment << ": arrow " << end.arrow << " has no promised colour";
        continue;
      }
      const std::uint32_t colour = kLookColour.at(end.arrow);
      bool found = false;
      for (const auto& m : marks) found = found || (m.stroked && m.stroke == colour);
      EXPECT_TRUE(found) << end.segment << ": no mark of arrow " << end.arrow << " at (" << end.at.x << ", "
                         << end.at.y << ")";
    }
    return seen;
  }

  // Each label's text is shown once, in black, inside its shape.
  void ExpectShown(const MemShape& s) const {
    const auto shown = TextsOf(s);
    if (s.text().empty()) {
      EXPECT_TRUE(shown.empty()) << s.name();
      return;
    }
    ASSERT_EQ(shown.size(), 1u) << s.name();
    EXPECT_EQ(shown[0].text, s.text());
    EXPECT_EQ(shown[0].colour, 0x000000u);
    const auto box = BoxOf(s);
    EXPECT_GE(shown[0].x, box[0] - 1) << s.name();
    EXPECT_LE(shown[0].y, box[3] + 1) << s.name();
    EXPECT_GE(shown[0].y, box[1]) << s.name();
    EXPECT_LE(shown[0].x, box[2]) << s.name();
  }

  void ExpectLabels() const {
    int bridges = 0;
    for (const auto& s : run->page().shapes()) {
      if (s->name().rfind("Bridge", 0) != 0) continue;
      ++bridges;
      for (const auto& c : s->children())
        if (c->name().rfind("IBridge", 0) != 0) ExpectShown(*c);
    }
    EXPECT_GT(bridges, 0);
    for (const char* name : {"Time", "StepNumb"}) ExpectShown(*run->page().FindByName(name));
  }

  std::unique_ptr<fixture::DrawingRun> run;
  std::ostringstream trace;
  std::string svg;
  std::vector<SvgText> texts;
  std::vector<SvgPath> paths;
  double pageHeight = 0;
};

TEST_F(PictureTest, WorkedExampleAtItsLastStep) {
  ASSERT_NO_FATAL_FAILURE(Picture("worked_example.json"));
  const auto seen = CheckEnds();
  // A root with two designated ports; B's root port and its alternate.
  EXPECT_EQ(seen, (std::map<int, int>{{25, 1}, {41, 1}, {42, 2}}));
  ExpectLabels();
  ASSERT_NO_FATAL_FAILURE(ExpectShown(*run->page().FindByName("Time")));
  EXPECT_EQ(TextsOf(*run->page().FindByName("StepNumb"))[0].text,
            std::to_string(run->StepCount()) + "  of  " + std::to_string(run->StepCount()));

  // The activity window shows its lines in order, in the fixed-width font,
  // from the top of its shape down.
  const MemShape& list = *run->page().FindByName("ActivityList");
  std::vector<std::string> lines;
  std::istringstream in(list.text());
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.push_back(line);
  const auto shown = TextsOf(list);
  ASSERT_EQ(shown.size(), lines.size());
  const auto box = BoxOf(list);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(shown[i].text, lines[i]);
    EXPECT_EQ(shown[i].family, "DejaVu Sans Mono");
    EXPECT_NEAR(shown[i].x, shown[0].x, 0.01) << "lines start in one column";
    if (i > 0) {
      EXPECT_GT(shown[i].y, shown[i - 1].y);
    }
  }
  EXPECT_GE(shown.front().y, box[1]);
  EXPECT_LE(shown.back().y, box[3]) << "the window's text stays inside it";
}

TEST_F(PictureTest, StepsOfTheWorkedExample) {
  ASSERT_NO_FATAL_FAILURE(Picture("worked_example.json", 1));
  std::map<int, int> all;
  // The first steps one by one, where most looks come and go, then a sample.
  for (std::int32_t step = 1; step <= run->StepCount(); step += step < 8 ? 1 : 4) {
    SCOPED_TRACE("step " + std::to_string(step));
    run->ShowStep(step);
    std::string error;
    ASSERT_TRUE(picture::RenderPicture(run->page(), picture::Format::kSvg, svg, error)) << error;
    texts = ReadTexts(svg);
    paths = ReadPaths(svg);
    for (const auto& [arrow, count] : CheckEnds()) all[arrow] += count;
    ExpectLabels();
  }
  // The designated port on the hub proposes all along: it never gets an agreement.
  EXPECT_GT(all[39], 0);
  EXPECT_GT(all[36] + all[35], 0) << "designated ports discard or learn before they forward";
}

TEST_F(PictureTest, RingOfFourAndEdgeLans) {
  ASSERT_NO_FATAL_FAILURE(Picture("ring_of_four.json"));
  EXPECT_EQ(CheckEnds(), (std::map<int, int>{{25, 1}, {41, 3}, {42, 4}}));
  ExpectLabels();

  ASSERT_NO_FATAL_FAILURE(Picture("edge_lans_and_probe.json"));
  const auto seen = CheckEnds();
  EXPECT_EQ(seen.at(38), 2) << "two edge ports";
  EXPECT_EQ(seen.at(23), 1) << "the port alone on the hublet";
  ExpectLabels();
  // The probe report is shown in its window.
  const MemShape& probe = *run->page().FindByName("ProbeOutput");
  ASSERT_FALSE(probe.text().empty());
  EXPECT_FALSE(TextsOf(probe).empty());
}

void SwitchOffFirstBridge(host::MemPage& page) {
  for (const auto& s : page.shapes())
    if (s->name().rfind("Bridge", 0) == 0) {
      s->children()[0]->Set("LinePattern", "3");
      return;
    }
}

TEST_F(PictureTest, SwitchedOffBridgeIsDottedWithCrossedPorts) {
  ASSERT_NO_FATAL_FAILURE(Picture("ring_of_four.json", 0, SwitchOffFirstBridge));
  auto seen = CheckEnds();
  EXPECT_EQ(seen[9], 2) << "both ports of the switched-off bridge";
  const MemShape* body = nullptr;
  for (const auto& s : run->page().shapes())
    if (s->name().rfind("Bridge", 0) == 0) {
      body = s->children()[0].Get();
      break;
    }
  const auto box = BoxOf(*body);
  bool dotted = false;
  for (const auto& p : paths)
    if (p.stroked && p.dashed && !p.points.empty() && std::abs(p.points[0].first - box[0]) < 0.5 &&
        std::abs(p.points[0].second - box[1]) < 0.5)
      dotted = true;
  EXPECT_TRUE(dotted) << "the body's outline is drawn dotted";
}

TEST_F(PictureTest, LegendExplainsEveryLook) {
  ASSERT_NO_FATAL_FAILURE(Picture("worked_example.json"));
  std::vector<std::string> legend;
  for (const auto& t : texts)
    if (t.shape == "legend") legend.push_back(t.text);
  for (const picture::LineEndLook& look : picture::LineEndLooks()) {
    EXPECT_NE(std::find(legend.begin(), legend.end(), look.meaning), legend.end()) << look.meaning;
    EXPECT_EQ(kLookColour.count(look.arrow) ? kLookColour.at(look.arrow) : look.rgb, look.rgb) << look.arrow;
  }
  // The legend lies beside the page, not on it.
  double pageWidth = 0;
  ASSERT_FALSE(host::Failed(host::FormulaToInches(run->page().width, pageWidth)));
  for (const auto& t : texts)
    if (t.shape == "legend") {
      EXPECT_GT(t.x, pageWidth * 72);
    }
}

// The network view: only the network, cropped to it; each link drawn by
// what its ports do, the root bridge ringed, a legend for every mark.
TEST_F(PictureTest, NetworkViewShowsTheActiveTopology) {
  ASSERT_NO_FATAL_FAILURE(Picture("ring_of_four.json"));
  std::string error;
  picture::Options options;
  options.view = picture::View::kNetwork;
  ASSERT_TRUE(picture::RenderPicture(run->page(), picture::Format::kSvg, svg, error, options)) << error;
  texts = ReadTexts(svg);
  paths = ReadPaths(svg);
  const picture::Bounds net = picture::NetworkBounds(run->page());
  ASSERT_FALSE(net.empty);
  // Where a page point lands: the network's box less its margin at the top left.
  auto at = [&](double x, double y) { return Point{(x - (net.left - 0.3)) * 72, (net.top + 0.5 - y) * 72}; };

  for (const auto& t : texts)
    for (const char* hidden : {"StepNumb", "Time", "ActivityList", "ChangeList", "RSTVersion"})
      EXPECT_NE(t.shape.rfind(hidden, 0), 0u) << "the page's " << hidden << " is not part of the network";

  int blocked = 0, forwarding = 0, roots = 0;
  for (const auto& s : run->page().shapes()) {
    if (s->name().rfind("Seg", 0) == 0) {
      double bx = s->Inches("BeginX"), by = s->Inches("BeginY"), ex = s->Inches("EndX"), ey = s->Inches("EndY");
      s->ToPage(bx, by);
      s->ToPage(ex, ey);
      const Point b = at(bx, by), e = at(ex, ey);
      const auto state = picture::LinkStateOf(std::stoi(s->Formula("BeginArrow")), std::stoi(s->Formula("EndArrow")));
      const auto& look = picture::LookOfLink(state);
      bool drawn = false;
      for (const auto& p : paths)
        if (p.stroked && p.points.size() == 2 && std::hypot(p.points[0].first - b.x, p.points[0].second - b.y) < 0.5 &&
            std::hypot(p.points[1].first - e.x, p.points[1].second - e.y) < 0.5) {
          drawn = true;
          EXPECT_EQ(p.stroke, look.rgb) << s->name();
          EXPECT_EQ(p.dashed, state == picture::LinkState::kBlocked) << s->name();
        }
      EXPECT_TRUE(drawn) << s->name() << " is drawn from end to end";
      blocked += state == picture::LinkState::kBlocked;
      forwarding += state == picture::LinkState::kForwarding;
    }
    if (s->name().rfind("Bridge", 0) != 0) continue;
    bool root = false;
    for (const auto& c : s->children())
      if (c->name().rfind("RootId_PathCost", 0) == 0) root = picture::LabelSaysRoot(c->text().c_str());
    const auto tags = std::count_if(texts.begin(), texts.end(),
                                    [&](const SvgText& t) { return t.shape == s->name() && t.text == "root"; });
    EXPECT_EQ(tags, root ? 1 : 0) << s->name();
    roots += root;
    double left = 0, bottom = 0;
    s->ToPage(left, bottom);
    const Point corner = at(left - 0.05, bottom + s->Inches("Height") + 0.05);
    bool ringed = false;
    for (const auto& p : paths)
      ringed = ringed || (p.stroked && p.stroke == picture::kRootRgb && !p.points.empty() &&
                          std::hypot(p.points[0].first - corner.x, p.points[0].second - corner.y) < 0.5);
    EXPECT_EQ(ringed, root) << s->name();
  }
  EXPECT_EQ(roots, 1);
  EXPECT_EQ(blocked, 1) << "a ring of four leaves one link out";
  EXPECT_EQ(forwarding, 3);

  std::vector<std::string> legend;
  for (const auto& t : texts)
    if (t.shape == "legend") legend.push_back(t.text);
  auto explained = [&](const std::string& words) {
    std::istringstream lines(words);
    for (std::string line; std::getline(lines, line);)
      if (std::find(legend.begin(), legend.end(), line) == legend.end()) return false;
    return true;
  };
  EXPECT_TRUE(explained("Step " + std::to_string(run->StepCount()) + " of " + std::to_string(run->StepCount()) +
                        " at " + run->page().FindByName("Time")->text() + " s"));
  for (const auto& look : picture::LinkLooks()) EXPECT_TRUE(explained(look.meaning)) << look.meaning;
  for (const auto& look : picture::LineEndLooks()) EXPECT_TRUE(explained(look.meaning)) << look.meaning;
  EXPECT_TRUE(explained(picture::kRootMeaning));
  EXPECT_TRUE(explained("Times in seconds; bridge, port and LAN"));
  EXPECT_TRUE(explained("bridge and root path cost it believes in"));
}

// Which way a link is drawn, from the looks at its two ends.
TEST(LinkState, FollowsTheLooksOfThePortEnds) {
  using picture::LinkState;
  struct Row {
    int begin, end;
    LinkState state;
  };
  const Row rows[] = {
      {42, 41, LinkState::kForwarding},  // designated to root port
      {38, 4, LinkState::kForwarding},   // edge port on a hub, sending
      {42, 25, LinkState::kBlocked},     // the alternate blocks it
      {26, 28, LinkState::kBlocked},     // backup beside a forwarding backup
      {25, 9, LinkState::kBlocked},      // blocked rules over down
      {36, 41, LinkState::kTransition},  // a designated port still discarding
      {35, 31, LinkState::kTransition},  // both learning
      {11, 42, LinkState::kTransition},  // a role not known yet
      {23, 36, LinkState::kDown},        // down rules over a transition
      {9, 0, LinkState::kDown},          // a bridge switched off
      {0, 0, LinkState::kNoPort},        // plugged into nothing
      {39, 4, LinkState::kNoPort},       // BPDU marks are no port's
  };
  for (const Row& r : rows) {
    EXPECT_EQ(picture::LinkStateOf(r.begin, r.end), r.state) << r.begin << " " << r.end;
    EXPECT_EQ(picture::LinkStateOf(r.end, r.begin), r.state) << r.end << " " << r.begin;
  }
  EXPECT_TRUE(picture::LabelSaysRoot("111, 0"));
  EXPECT_FALSE(picture::LabelSaysRoot("111, 10"));
  EXPECT_FALSE(picture::LabelSaysRoot(""));
  EXPECT_FALSE(picture::LabelSaysRoot(", 0"));
  EXPECT_FALSE(picture::LabelSaysRoot("1, 0x"));
}

// A network wider than a PNG can be at the asked resolution is drawn at a
// lower one rather than refused; a page without one has nothing to show.
TEST(NetworkView, LargeNetworksScaleAndEmptyPagesSaySo) {
  auto app = host::MemApplication::Create();
  Ref<host::MemDocument> doc = app->NewDocument("wide");
  Ref<host::MemPage> page = doc->AddPage("Page-1");
  page->width = "400 in";
  picture::Options options;
  options.view = picture::View::kNetwork;
  options.pngDotsPerInch = 600;
  std::string png, error;
  EXPECT_FALSE(picture::RenderPicture(*page, picture::Format::kPng, png, error, options));
  EXPECT_NE(error.find("no network to draw"), std::string::npos) << error;
  for (double x : {1.0, 399.0}) {
    Ref<MemShape> b = MemShape::Create("Bridge", host::ShapeKind::k2D);
    b->Set("PinX", std::to_string(x) + " in");
    b->Set("Width", "1 in");
    b->Set("Height", "0.5 in");
    ASSERT_EQ(page->Drop(b), host::kOk);
  }
  ASSERT_TRUE(picture::RenderPicture(*page, picture::Format::kPng, png, error, options)) << error;
  ASSERT_GT(png.size(), 24u);
  const auto be32 = [&png](std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(png[at])) << 24 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(png[at + 1])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(png[at + 2])) << 8 |
           static_cast<unsigned char>(png[at + 3]);
  };
  EXPECT_LE(be32(16), 30000u) << "width";
  EXPECT_GT(be32(16), 10000u) << "still as large as it may be";
  options.view = picture::View::kPage;
  EXPECT_TRUE(picture::RenderPicture(*page, picture::Format::kPng, png, error, options)) << error;
}

// Whatever a drawing file holds, the picture is drawn: cells it cannot read
// count as absent, odd sizes draw nothing or draw large, broken text shows.
TEST(PictureOfOddShapes, IsDrawnInEveryFormat) {
  auto app = host::MemApplication::Create();
  Ref<host::MemDocument> doc = app->NewDocument("odd");
  Ref<host::MemPage> page = doc->AddPage("Page-1");
  struct Odd {
    const char* cell;
    const char* formula;
  };
  const Odd odd[] = {{"Width", "-3 in"},      {"Height", "wide"},         {"Char.Size", "0 pt"},
                     {"Char.Size", "-4 pt"},   {"Char.Size", "300 pt"},    {"LineColor", "RGB(300,0,0)"},
                     {"FillForegnd", "#zzzzzz"}, {"LinePattern", "77"},     {"LineWeight", "2 in"},
                     {"PinX", "1e6 in"}};
  for (const Odd& o : odd) {
    Ref<MemShape> s = MemShape::Create("Odd", host::ShapeKind::k2D);
    s->Set(o.cell, o.formula);
    (void)s->SetText(std::string("text \xff\xfe broken \x01 & <markup>"));
    ASSERT_EQ(page->Drop(s), host::kOk);
  }
  Ref<MemShape> seg = MemShape::Create("Seg", host::ShapeKind::kConnector);
  seg->Set("BeginArrow", "999");  // no look: a plain triangle in the line's colour
  seg->Set("EndArrow", "x");
  seg->Set("BeginArrowSize", "-7");
  ASSERT_EQ(page->Drop(seg), host::kOk);
  for (picture::Format f : {picture::Format::kSvg, picture::Format::kPng, picture::Format::kPdf}) {
    std::string bytes, error;
    EXPECT_TRUE(picture::RenderPicture(*page, f, bytes, error)) << error;
    EXPECT_FALSE(bytes.empty());
  }
  std::string svg, error;
  ASSERT_TRUE(picture::RenderPicture(*page, picture::Format::kSvg, svg, error));
  EXPECT_NE(svg.find("text ?? broken   &amp; &lt;markup&gt;"), std::string::npos) << "shown, and escaped";

  page->width = "0 in";
  EXPECT_FALSE(picture::RenderPicture(*page, picture::Format::kSvg, svg, error));
  EXPECT_NE(error.find("no usable size"), std::string::npos) << error;
}

TEST_F(PictureTest, FormatsAndFiles) {
  ASSERT_NO_FATAL_FAILURE(Picture("ring_of_four.json"));
  const auto dir = std::filesystem::temp_directory_path() / ("rstpsim_picture_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::string error;
  const std::pair<const char*, std::string> kinds[] = {
      {"p.svg", "<?xml"}, {"p.PNG", "\x89PNG"}, {"p.pdf", "%PDF"}};
  for (const auto& [name, magic] : kinds) {
    ASSERT_TRUE(picture::WritePicture(run->page(), dir / name, error)) << error;
    std::ifstream in(dir / name, std::ios::binary);
    std::string head(magic.size(), '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    EXPECT_EQ(head, magic) << name;
  }
  EXPECT_FALSE(picture::WritePicture(run->page(), dir / "p.gif", error));
  EXPECT_NE(error.find("unknown picture format '.gif'"), std::string::npos) << error;
  EXPECT_FALSE(std::filesystem::exists(dir / "p.gif"));
  EXPECT_FALSE(picture::WritePicture(run->page(), dir / "missing" / "p.svg", error));
  EXPECT_NE(error.find("missing/p.svg: cannot write"), std::string::npos) << error;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    EXPECT_EQ(entry.path().string().find(".writing"), std::string::npos) << "left behind: " << entry.path();
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace picturetest
