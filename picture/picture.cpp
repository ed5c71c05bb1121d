/*
 * Draws a page, its network, one tile of the network or a single shape with cairo and pango, and
 * returns the result as bytes or writes it to a file. WritePicture picks the format from the file
 * name and calls RenderPicture, which works out the area, the legend and the scale, then lets a
 * Painter draw shape by shape. The Painter notes each line of text it draws, and for SVG these
 * notes become an invisible, searchable layer. RenderPiece does the same for one shape and cuts
 * the SVG to its ink. The bounds, name places and tiles worked out here also serve callers outside
 * the drawing.
 */
#include "picture/picture.h"

#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <cairo-tee.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "host/formula.h"
#include "picture/cells.h"
#include "picture/graph.h"
#include "picture/line_ends.h"
#include "files/atomic_file.h"
#include "vocabulary/names.h"

namespace picture {

namespace {

using host::MemShape;
using cells::ColourCell;
using cells::IntCell;
using cells::NameBegins;
using cells::ParseColour;
using cells::Rgb;

// Texts laid out from the top left in a fixed-width font: the list windows,
// whose columns must line up.
bool IsListWindow(const MemShape& s) {
  return NameBegins(s, vocabulary::kActivityListPrefix) || NameBegins(s, vocabulary::kProbeOutputPrefix) || NameBegins(s, vocabulary::kChangeListPrefix);
}

std::string ValidUtf8(const std::string& text) {
  if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return text;
  std::string out = text;
  for (char& c : out)
    if (static_cast<unsigned char>(c) >= 0x80) c = '?';
  return out;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // The test allows start to equal the size, so an empty text or one ending in a newline yields
  // one more empty line, which the loop at the end removes. "a\r\n\r\nb\n" gives "a", "" and "b":
  // blank lines inside are kept, since they take up height.
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

// One line of text as drawn: where its baseline starts, in device units.
struct TextRun {
  // The name of the shape the line belongs to, or "legend"; AddTextLayer writes it as the
  // data-shape attribute.
  std::string shape;
  std::string text;
  double x = 0, y = 0, size = 0;
  bool mono = false;
  Rgb colour;
};

// Used both for drawing and for the font-family in the text layer, so that the invisible text runs
// about as wide as the drawn glyphs under it.
constexpr const char* kSansFamily = "DejaVu Sans";
constexpr const char* kMonoFamily = "DejaVu Sans Mono";
constexpr double kLineSpacing = 1.2;
// Text that does not fit its shape is made smaller, down to this share of its
// size, so that it stays inside the shape as far as it can and stays legible.
constexpr double kMinTextScale = 0.6;
constexpr double kLegendWidth = 2.9;  // inches beside the page
// A bridge's name stands in a box this far below its body and this high.
constexpr double kBridgeNameDrop = 0.22, kBridgeNameHeight = 0.18;

struct TextBox {
  double left, bottom, width, height;  // inches on the page
};

// What follows "PREFIX." in a shape's name when a user chose it; empty for
// the host's own names (PREFIX, PREFIX.39), which carry only a number.
std::string UserName(const MemShape& s, std::string_view prefix) {
  // With the dot in the prefix, "Bridge" alone does not match. "Bridge.Core" gives "Core", while
  // "Bridge.39" and "Bridge." give nothing, because no character other than a digit follows the
  // dot.
  const std::string dotted = std::string(prefix) + ".";
  if (s.name().rfind(dotted, 0) != 0) return {};
  std::string name = s.name().substr(dotted.size());
  if (name.find_first_not_of("0123456789") == std::string::npos) return {};
  return name;
}

// Declared ahead because the samples of the legend entries take a Painter, whose own methods in
// turn take the entries.
class Painter;

// A line of the legend: a title, a heading over a group, or a row with its
// sample drawn left of its words (centred on `y`, inches on the page).
struct LegendEntry {
  enum Kind { kTitle, kHeading, kRow } kind;
  std::string text;
  // May be empty, as for headings and for rows of words alone; Painter::Legend tests it before the
  // call.
  std::function<void(Painter&, double left, double right, double y)> sample;
};

// Heights in inches: a one-line row, each further line of text, the gap above a heading, and the
// title.
constexpr double kLegendRow = 0.215, kLegendLine = 0.13, kLegendGap = 0.1, kLegendTitle = 0.32;
constexpr double kLegendSample = 0.55;

double EntryHeight(const LegendEntry& e) {
  if (e.kind == LegendEntry::kTitle) return kLegendTitle;
  const auto lines = static_cast<double>(std::count(e.text.begin(), e.text.end(), '\n'));
  return kLegendRow + lines * kLegendLine + (e.kind == LegendEntry::kHeading ? kLegendGap : 0);
}

// Where each entry goes: the legend flows down columns no taller than
// `columnHeight`, so a low network gets a wide legend rather than a tall one.
std::vector<std::pair<int, double>> LegendFlow(const std::vector<LegendEntry>& entries, double columnHeight) {
  std::vector<std::pair<int, double>> at;
  int column = 0;
  double y = 0;
  for (const LegendEntry& e : entries) {
    const double h = EntryHeight(e);
    // An entry that does not fit opens the next column, unless it would stand first in this one:
    // an entry taller than the column is placed anyway and leaves no empty column before it. With
    // a height of 1, entries of 0.32, 0.315 and 0.345 end at 0.98, and a following row of 0.215
    // goes to column 1.
    if (y > 0 && y + h > columnHeight) {
      ++column;
      y = 0;
    }
    at.emplace_back(column, y);
    y += h;
  }
  return at;
}

int LegendColumns(const std::vector<LegendEntry>& entries, double columnHeight) {
  const auto flow = LegendFlow(entries, columnHeight);
  // Columns are filled in order, so the last entry stands in the last one. Without entries the
  // count is 0 and the picture gets no extra width.
  return flow.empty() ? 0 : flow.back().first + 1;
}

// Draws in page inches, with the origin at the bottom left, onto a cairo context whose y grows
// downwards. It owns its pango layout but only borrows the context, which must outlive it. Copies
// are ruled out because each copy would release the same layout.
class Painter {
 public:
  Painter(cairo_t* cr, double unitsPerInch, double pageHeight)
      : cr_(cr), k_(unitsPerInch), pageHeight_(pageHeight), layout_(pango_cairo_create_layout(cr)) {}
  ~Painter() { g_object_unref(layout_); }
  Painter(const Painter&) = delete;
  Painter& operator=(const Painter&) = delete;

  // X only scales, so it also converts lengths, heights included. Y turns the axis round and is
  // right for positions alone: at 72 units per inch on a page 8.5 high, Y(7.5) is 72.
  double X(double inches) const { return inches * k_; }
  double Y(double inches) const { return (pageHeight_ - inches) * k_; }
  double Pt(double points) const { return points / 72.0 * k_; }

  void Shape(const MemShape& s) {
    if (s.kind() == host::ShapeKind::kConnector)
      Connector(s);
    else
      Box(s);
    // Children are drawn after their parent and so lie on top of it; the marks and names follow
    // once the whole group is there, which keeps a child from covering them.
    for (const auto& child : s.children()) Shape(*child);
    if (network_ && NameBegins(s, vocabulary::kBridgePrefix)) RootMark(s);
    if (NameBegins(s, vocabulary::kBridgePrefix)) NameMark(s);
    if (s.kind() == host::ShapeKind::kConnector && NameBegins(s, vocabulary::kSegPrefix)) LinkNameMark(s);
  }

  // Links drawn by what their ports do, and the root bridge marked.
  void ShowNetwork() { network_ = true; }
  // Dividing by the scale gives the width back in inches, the measure LinkNamePlace works in.
  double TextWidthInches(const std::string& text, double sizePt) { return LineWidthOf(text, Pt(sizePt), false) / k_; }
  void Legend(const std::vector<LegendEntry>& entries, double left, double top, double columnHeight);
  const std::vector<TextRun>& texts() const { return texts_; }

  // Legend samples, between `left` and `right` on the line at `y` (inches).
  void Sample(double left, double right, double y, const LineEndLook& look);
  void OutlineSample(double left, double right, double y, int pattern, std::uint32_t colour);
  void LinkSample(const LinkLook& look, double left, double right, double y);
  void BridgeSample(double left, double right, double y, bool root);

 private:
  void Box(const MemShape& s);
  void Connector(const MemShape& s);
  void Stroke(const MemShape& s, Rgb colour);
  void RootMark(const MemShape& bridge);
  void NameMark(const MemShape& bridge);
  void LinkNameMark(const MemShape& segment);
  void LineEnd(double tipX, double tipY, double dirX, double dirY, int arrow, int size, Rgb lineColour,
               double lineWidth, bool lookColour);
  void DrawMark(Mark mark, Rgb colour, double tipX, double tipY, double ux, double uy, double length,
                double lineWidth);
  void Text(const std::string& shape, const std::string& text, const TextBox& box, double sizePt, bool mono,
            bool fromTopLeft, Rgb colour, bool halo = false);
  double LineWidthOf(const std::string& line, double size, bool mono);
  void SetFont(double size, bool mono, bool bold = false);
  void SetColour(Rgb c) { cairo_set_source_rgb(cr_, c.r, c.g, c.b); }

  cairo_t* cr_;
  double k_;
  double pageHeight_;
  PangoLayout* layout_;
  // In drawing order and in the coordinates of the Painter. Whoever moved the origin of the
  // context has to move these by the same amount, as RenderPicture does.
  std::vector<TextRun> texts_;
  bool network_ = false;
};

void Painter::SetFont(double size, bool mono, bool bold) {
  PangoFontDescription* font = pango_font_description_new();
  pango_font_description_set_family(font, mono ? kMonoFamily : kSansFamily);
  pango_font_description_set_weight(font, bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  // An absolute size is in device units, free of the font map's resolution, so text scales with
  // the drawing. Pango counts in fractions of a unit, hence PANGO_SCALE. The floor keeps the size
  // above zero.
  pango_font_description_set_absolute_size(font, std::max(size, 0.5) * PANGO_SCALE);
  pango_layout_set_font_description(layout_, font);
  // The layout keeps its own copy of the description.
  pango_font_description_free(font);
}

// The logical width counts the spaces too, which an ink width would leave out. The call changes
// the layout's font and text, so a caller must set both again before it draws.
double Painter::LineWidthOf(const std::string& line, double size, bool mono) {
  SetFont(size, mono);
  pango_layout_set_text(layout_, line.c_str(), static_cast<int>(line.size()));
  PangoRectangle logical;
  pango_layout_get_extents(layout_, nullptr, &logical);
  return static_cast<double>(logical.width) / PANGO_SCALE;
}

// Draws the lines of a text either centred in the box or, for list windows and tags, from its top
// left corner. A text too large for the box shrinks as a whole, but not below kMinTextScale, from
// where on it runs over the edge. An empty text or a size of zero or less draws nothing.
void Painter::Text(const std::string& shape, const std::string& text, const TextBox& box, double sizePt,
                   bool mono, bool fromTopLeft, Rgb colour, bool halo) {
  const std::vector<std::string> lines = Lines(ValidUtf8(text));
  if (lines.empty() || sizePt <= 0) return;
  double size = Pt(sizePt);
  const double margin = fromTopLeft ? Pt(2) : 0;
  const double room = X(box.width) - 2 * margin, roomHeight = box.height * k_ - 2 * margin;
  double widest = 0;
  std::vector<double> widths;
  // Keeps the width of each line and finds the largest in one pass; emplace_back returns the width
  // it has just stored.
  for (const auto& line : lines) widest = std::max(widest, widths.emplace_back(LineWidthOf(line, size, mono)));
  double blockHeight = static_cast<double>(lines.size()) * size * kLineSpacing;
  double scale = 1;
  if (room > 0 && roomHeight > 0 && (widest > room || blockHeight > roomHeight)) {
    scale = std::max(kMinTextScale, std::min(room / widest, roomHeight / blockHeight));
    size *= scale;
    blockHeight *= scale;
  }
  const double lineHeight = size * kLineSpacing;
  const double centreX = X(box.left + box.width / 2), centreY = Y(box.bottom + box.height / 2);
  double top = fromTopLeft ? Y(box.bottom + box.height) + margin : centreY - blockHeight / 2;
  // Measuring left the font at the full size; the lines need the scaled one.
  SetFont(size, mono);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    pango_layout_set_text(layout_, line.c_str(), static_cast<int>(line.size()));
    // Widths grow with the size; measuring each line once is enough.
    const double width = widths[i] * scale;
    const double x = fromTopLeft ? X(box.left) + margin : centreX - width / 2;
    // The text starts half the extra line spacing below the top of its line, which centres it in
    // its share of the block.
    const double y = top + (lineHeight - size) / 2;
    // The white box hides the stroke behind the words. It is painted line by line, just before the
    // glyphs, and reaches 0.15 of the font size past them on both sides.
    if (halo && !line.empty()) {
      cairo_set_source_rgb(cr_, 1, 1, 1);
      cairo_rectangle(cr_, x - size * 0.15, y, width + size * 0.3, size * kLineSpacing);
      cairo_fill(cr_);
    }
    SetColour(colour);
    cairo_move_to(cr_, x, y);
    pango_cairo_show_layout(cr_, layout_);
    // Pango draws from the top of the line, while SVG text hangs on its baseline, so the baseline
    // is added to y. Blank lines leave no run.
    if (!line.empty())
      texts_.push_back({shape, line, x, y + static_cast<double>(pango_layout_get_baseline(layout_)) / PANGO_SCALE,
                        size, mono, colour});
    top += lineHeight;
  }
}

// Strokes the current path and uses it up, so the caller has to build the path first. The dashes
// are counted in line widths and are taken off again at the end, or the next stroke would inherit
// them. A list without dashes gives a solid line.
void Painter::Stroke(const MemShape& s, Rgb colour) {
  const int pattern = IntCell(s, vocabulary::kLinePattern, 1);
  cairo_set_line_width(cr_, std::max(X(s.Inches(vocabulary::kLineWeight)), Pt(0.5)));
  const double w = cairo_get_line_width(cr_);
  std::vector<double> dashes = cells::Dashes(pattern);
  for (double& d : dashes) d *= w;
  cairo_set_dash(cr_, dashes.data(), static_cast<int>(dashes.size()), 0);
  SetColour(colour);
  cairo_stroke(cr_);
  cairo_set_dash(cr_, nullptr, 0, 0);
}

void Painter::Box(const MemShape& s) {
  double left = 0, bottom = 0;
  s.ToPage(left, bottom);
  const double width = s.Inches("Width"), height = s.Inches("Height");
  const bool round = NameBegins(s, vocabulary::kHubletPrefix) || NameBegins(s, vocabulary::kWalkFromPrefix);
  // Called once for the fill and once for the outline, because cairo_fill consumes the path.
  auto path = [&] {
    if (round) {
      // A unit circle stretched to the frame makes the ellipse. The scale is undone before the
      // stroke, so the outline is equally thick all round, while the path itself stays. The floor
      // of 0.01 matters for a shape without size: a scale of zero would put the context into an
      // error state, and nothing would be drawn from then on.
      cairo_save(cr_);
      cairo_translate(cr_, X(left + width / 2), Y(bottom + height / 2));
      cairo_scale(cr_, std::max(X(width) / 2, 0.01), std::max(X(height) / 2, 0.01));
      cairo_arc(cr_, 0, 0, 1, 0, 2 * M_PI);
      cairo_restore(cr_);
    } else {
      cairo_rectangle(cr_, X(left), Y(bottom + height), X(width), X(height));
    }
  };
  const Rgb fill = ColourCell(s, "FillForegnd", Rgb::Of(0xffffff));
  const bool filled = IntCell(s, "FillPattern", 1) != 0;
  if (filled) {
    path();
    SetColour(fill);
    cairo_fill(cr_);
  }
  if (IntCell(s, vocabulary::kLinePattern, 1) != 0) {
    path();
    Stroke(s, ColourCell(s, vocabulary::kLineColor, Rgb{}));
  }
  Rgb ink;
  const bool inkGiven = ParseColour(s.Formula("Char.Color"), ink);
  // A colour given in the cell wins. Otherwise white is used on a dark fill and the default ink
  // elsewhere; an unfilled shape counts as light whatever its fill colour says.
  if (!inkGiven) ink = filled && fill.Luminance() < 0.35 ? Rgb::Of(0xffffff) : Rgb{};
  const bool list = IsListWindow(s);
  // The size cell is read in inches and Text wants points, hence 72: 0.125 inch is 9 points.
  Text(s.name(), s.text(), {left, bottom, width, height}, s.Inches("Char.Size") * 72, list, list, ink);
}

void Painter::Connector(const MemShape& s) {
  double bx = s.Inches(vocabulary::kBeginX), by = s.Inches("BeginY"), ex = s.Inches(vocabulary::kEndX), ey = s.Inches("EndY");
  s.ToPage(bx, by);
  s.ToPage(ex, ey);
  Rgb colour = ColourCell(s, vocabulary::kLineColor, Rgb{});
  // Looks carry their own colours on LAN segments, where rendering sets them.
  const bool segment = NameBegins(s, vocabulary::kSegPrefix);
  const int beginArrow = IntCell(s, vocabulary::kBeginArrow, 0), endArrow = IntCell(s, vocabulary::kEndArrow, 0);
  // The width the line marks are sized by, with the same floor of half a point that Stroke
  // applies.
  double lineWidth = std::max(X(s.Inches(vocabulary::kLineWeight)), Pt(0.5));
  cairo_move_to(cr_, X(bx), Y(by));
  cairo_line_to(cr_, X(ex), Y(ey));
  // In the network view the arrows at both ends decide colour, width and dashes, and the segment's
  // own line cells do not count: even one with line pattern 0 is drawn.
  if (network_ && segment) {
    const LinkLook& look = LookOfLink(LinkStateOf(beginArrow, endArrow));
    colour = Rgb::Of(look.rgb);
    lineWidth = Pt(look.widthPt);
    const double dashes[2] = {look.dash[0] * lineWidth, look.dash[1] * lineWidth};
    // A count of 0 turns dashing off, so the two products are then not looked at.
    cairo_set_dash(cr_, dashes, look.dash[0] > 0 ? 2 : 0, 0);
    cairo_set_line_width(cr_, lineWidth);
    cairo_set_line_cap(cr_, CAIRO_LINE_CAP_BUTT);
    SetColour(colour);
    cairo_stroke(cr_);
    cairo_set_dash(cr_, nullptr, 0, 0);
    // The marks keep the width of the drawn segment, so they read alike
    // on every link.
    lineWidth = std::max(X(s.Inches(vocabulary::kLineWeight)), Pt(0.5));
  } else if (IntCell(s, vocabulary::kLinePattern, 1) != 0) {
    Stroke(s, colour);
  }
  // With line pattern 0 nothing has stroked the path begun above. Dropped here, it cannot become
  // part of the first mark.
  cairo_new_path(cr_);
  // Each direction points out of the line at that end: begin minus end here, end minus begin
  // below. The last argument lets the looks' own colours show on segments; other connectors keep
  // the line's colour.
  LineEnd(X(bx), Y(by), X(bx) - X(ex), Y(by) - Y(ey), beginArrow, IntCell(s, vocabulary::kBeginArrowSize, 2), colour, lineWidth,
          segment);
  LineEnd(X(ex), Y(ey), X(ex) - X(bx), Y(ey) - Y(by), endArrow, IntCell(s, vocabulary::kEndArrowSize, 2), colour, lineWidth,
          segment);
  const double size = s.Inches("Char.Size") * 72;
  const double midX = (bx + ex) / 2, midY = (by + ey) / 2;
  // The words stand in a box of 2 by 0.2 inches around the midpoint, on white so that the line
  // does not run through them.
  Text(s.name(), s.text(), {midX - 1, midY - 0.1, 2, 0.2}, size, false, false, colour, true);
}

// Whether a bridge is root is read from the text of its root label, by the same test as in
// NetworkSvg::Read; the last such label decides, and a bridge without one gets no mark.
void Painter::RootMark(const MemShape& bridge) {
  bool root = false;
  for (const auto& child : bridge.children())
    if (NameBegins(*child, vocabulary::kRootIdPrefix)) root = LabelSaysRoot(child->text().c_str());
  if (!root) return;
  double left = 0, bottom = 0;
  bridge.ToPage(left, bottom);
  const double width = bridge.Inches("Width"), height = bridge.Inches("Height"), gap = 0.05;
  cairo_rectangle(cr_, X(left - gap), Y(bottom + height + gap), X(width + 2 * gap), X(height + 2 * gap));
  cairo_set_line_width(cr_, Pt(3));
  SetColour(Rgb::Of(kRootRgb));
  cairo_stroke(cr_);
  // The tag stands on the ring's top edge, flush with its left side. The 0.2 inch added above the
  // network's margin leaves room for it at the top of a picture.
  Text(bridge.name(), "root", {left - gap, bottom + height + gap, 0.5, 0.17}, 8, false, true,
       Rgb::Of(kRootRgb));
}

// The name a user gave a bridge, beneath its body.
void Painter::NameMark(const MemShape& bridge) {
  const std::string name = BridgeName(bridge);
  if (name.empty()) return;
  double left = 0, bottom = 0;
  bridge.ToPage(left, bottom);
  const double width = bridge.Inches("Width");
  // From 0.22 to 0.04 inch below the body, and 0.3 inch wider than the bridge on each side, so
  // that a longer name keeps its size. The centre is the point BridgeNamePlace returns.
  Text(bridge.name(), name, {left - 0.3, bottom - kBridgeNameDrop, width + 0.6, kBridgeNameHeight}, kBridgeNamePt, false,
       false, Rgb::Of(kNameRgb), true);
}

// The name a user gave a link, small beside the middle of its segment, off
// the line and away from the ports at its ends.
void Painter::LinkNameMark(const MemShape& segment) {
  const std::string name = LinkName(segment);
  if (name.empty()) return;
  double bx = segment.Inches(vocabulary::kBeginX), by = segment.Inches("BeginY");
  double ex = segment.Inches(vocabulary::kEndX), ey = segment.Inches("EndY");
  segment.ToPage(bx, by);
  segment.ToPage(ex, ey);
  constexpr double kHeight = 0.16;
  const double width = TextWidthInches(name, kLinkNamePt);
  const NamePlace at = LinkNamePlace(bx, by, ex, ey, width);
  // LinkNamePlace gives the centre of the name; Text wants the lower left corner. The 0.05 inch to
  // spare at each end keeps rounding from making the name too wide for its own box and so smaller.
  Text(segment.name(), name, {at.x - width / 2 - 0.05, at.y - kHeight / 2, width + 0.1, kHeight}, kLinkNamePt, false,
       false, Rgb::Of(kNameRgb), true);
}

void Painter::LinkSample(const LinkLook& look, double left, double right, double y) {
  // Repeats what Connector does with a look, so that the legend shows links as the network view
  // draws them.
  const double w = Pt(look.widthPt);
  const double dashes[2] = {look.dash[0] * w, look.dash[1] * w};
  cairo_move_to(cr_, X(left), Y(y));
  cairo_line_to(cr_, X(right), Y(y));
  cairo_set_dash(cr_, dashes, look.dash[0] > 0 ? 2 : 0, 0);
  cairo_set_line_width(cr_, w);
  SetColour(Rgb::Of(look.rgb));
  cairo_stroke(cr_);
  cairo_set_dash(cr_, nullptr, 0, 0);
}

void Painter::LineEnd(double tipX, double tipY, double dirX, double dirY, int arrow, int size, Rgb lineColour,
                      double lineWidth, bool lookColour) {
  if (arrow == 0) return;
  const double norm = std::hypot(dirX, dirY);
  // A line without length has no direction; its marks then point right, and a division by zero is
  // avoided.
  const double ux = norm > 0 ? dirX / norm : 1, uy = norm > 0 ? dirY / norm : 0;
  const LineEndLook* look = FindLineEndLook(arrow);
  // An arrow missing from the table still shows, as a filled triangle in the line's colour.
  const Mark mark = look ? look->mark : Mark::kFilledTriangle;
  const Rgb colour = look && lookColour ? Rgb::Of(look->rgb) : lineColour;
  DrawMark(mark, colour, tipX, tipY, ux, uy, X(LineEndLength(size)), lineWidth);
}

// Every mark's outlines start at the tip, the end of the line it sits on; u
// points out of the line through the tip.
void Painter::DrawMark(Mark mark, Rgb colour, double tipX, double tipY, double ux, double uy, double length,
                       double lineWidth) {
  // The direction u turned by a quarter: `along` runs back from the tip into the line, `across` to
  // the side of it. For a line that ends pointing right, a point with along 1 and across 0.5 lies
  // one length left of the tip and half a length below it.
  const double nx = -uy, ny = ux;
  // The outline grows with the mark but stays thicker than the line it sits on, so a small mark on
  // a heavy line can still be told apart.
  const double outline = std::max(lineWidth * 1.4, length * kMarkStroke);
  for (const MarkOutline& o : MarkOutlines(mark)) {
    bool first = true;
    for (const MarkPoint& p : o.points) {
      const double x = tipX - ux * p.along * length + nx * p.across * length;
      const double y = tipY - uy * p.along * length + ny * p.across * length;
      if (first) cairo_move_to(cr_, x, y);
      else cairo_line_to(cr_, x, y);
      first = false;
    }
    if (o.closed) cairo_close_path(cr_);
    cairo_set_line_width(cr_, outline);
    cairo_set_line_join(cr_, CAIRO_LINE_JOIN_MITER);
    cairo_set_line_cap(cr_, CAIRO_LINE_CAP_BUTT);
    // Filling keeps the path for the stroke that follows. A hollow mark is filled with white,
    // which hides the line running beneath it; an open one lets the line show through.
    if (o.paint != Paint::kOpen) {
      if (o.paint == Paint::kSolid) SetColour(colour);
      else cairo_set_source_rgb(cr_, 1, 1, 1);
      cairo_fill_preserve(cr_);
    }
    SetColour(colour);
    cairo_stroke(cr_);
  }
}

void Painter::Legend(const std::vector<LegendEntry>& entries, double left, double top, double columnHeight) {
  // Has to use the column height that LegendColumns was given, or the entries would need more
  // columns than the picture has room for.
  const auto flow = LegendFlow(entries, columnHeight);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const LegendEntry& e = entries[i];
    const double x = left + flow[i].first * kLegendWidth;
    double y = top - flow[i].second;
    const double h = EntryHeight(e);
    switch (e.kind) {
      case LegendEntry::kTitle:
        Text("legend", e.text, {x, y - h, kLegendWidth - 0.2, h}, 10, false, true, Rgb{});
        break;
      case LegendEntry::kHeading:
        // The box is shorter than the entry by the gap, and it stands at the bottom, so the gap
        // falls above the heading and sets it off from the rows before it.
        Text("legend", e.text, {x, y - h, kLegendWidth - 0.2, h - kLegendGap}, 7.5, false, true, Rgb{});
        break;
      case LegendEntry::kRow:
        // The sample is centred on the first line of the words, also where the row has more than
        // one.
        if (e.sample) e.sample(*this, x + 0.05, x + kLegendSample, y - kLegendRow / 2);
        // The words run from 0.65 to 2.7 inches of a column 2.9 wide, so 0.2 inch stays clear
        // before the next one.
        Text("legend", e.text, {x + kLegendSample + 0.1, y - h, kLegendWidth - kLegendSample - 0.3, h}, 6.5, false,
             true, Rgb::Of(0x555555));
        break;
    }
  }
}

void Painter::Sample(double left, double right, double y, const LineEndLook& look) {
  cairo_move_to(cr_, X(left), Y(y));
  cairo_line_to(cr_, X(right), Y(y));
  cairo_set_line_width(cr_, Pt(0.6));
  cairo_set_source_rgb(cr_, 0, 0, 0);
  cairo_stroke(cr_);
  DrawMark(look.mark, Rgb::Of(look.rgb), X(right), Y(y), 1, 0, X(LineEndLength(3)), Pt(0.6));
}

void Painter::OutlineSample(double left, double right, double y, int pattern, std::uint32_t colour) {
  // A frame 0.135 inch high centred on y: it starts 0.0675 above. X converts the height because
  // only a length is wanted.
  cairo_rectangle(cr_, X(left + 0.05), Y(y + kLegendRow / 2 - 0.04), X(right - left - 0.1), X(kLegendRow - 0.08));
  const double w = Pt(1);
  std::vector<double> dashes = cells::Dashes(pattern);
  for (double& d : dashes) d *= w;
  cairo_set_dash(cr_, dashes.data(), static_cast<int>(dashes.size()), 0);
  cairo_set_line_width(cr_, w);
  SetColour(Rgb::Of(colour));
  cairo_stroke(cr_);
  cairo_set_dash(cr_, nullptr, 0, 0);
}

void Painter::BridgeSample(double left, double right, double y, bool root) {
  // y is the middle of the row's first line, 0.1075 inch below the row's top. The box therefore
  // begins 0.0075 below that top and ends at 0.3375, just inside the 0.345 of a row with two
  // lines. A caller should give this sample such a row.
  const double top = y + 0.1, height = 0.33;
  cairo_rectangle(cr_, X(left + 0.05), Y(top), X(right - left - 0.1), X(height));
  cairo_set_line_width(cr_, Pt(0.8));
  cairo_set_source_rgb(cr_, 0, 0, 0);
  cairo_stroke(cr_);
  if (root) {
    cairo_rectangle(cr_, X(left + 0.02), Y(top + 0.03), X(right - left - 0.04), X(height + 0.06));
    cairo_set_line_width(cr_, Pt(2));
    SetColour(Rgb::Of(kRootRgb));
    cairo_stroke(cr_);
  }
  Text("legend", root ? "1\n1, 0" : "5\n1, 20", {left + 0.05, top - height, right - left - 0.1, height}, 6.5, false,
       false, Rgb{});
}

// The line ends and the bridge outlines, as both views show them.
void AddLineEndEntries(std::vector<LegendEntry>& entries) {
  for (bool atPort : {true, false}) {
    entries.push_back({LegendEntry::kHeading,
                       atPort ? "At a port: colour tells the role, mark the state"
                              : "At a hub or free end: the BPDU the port sent",
                       {}});
    for (const LineEndLook& look : LineEndLooks()) {
      if (look.atPort != atPort) continue;
      // The sample runs later, when the legend is drawn, and holds a reference to the look. The
      // table that LineEndLooks returns must therefore outlive the entries.
      entries.push_back({LegendEntry::kRow, look.meaning, [&look](Painter& p, double left, double right, double y) {
                           p.Sample(left, right, y, look);
                         }});
    }
  }
  entries.push_back({LegendEntry::kHeading, "Bridge outline", {}});
  struct Outline {
    int pattern;
    std::uint32_t colour;
    const char* meaning;
  };
  // Static because the samples below keep references to these entries and are called after this
  // function has returned.
  static constexpr Outline kOutlines[] = {{1, 0x000000, "Solid: powered"},
                                          {2, 0x000000, "Dashed: powering on"},
                                          {3, 0x000000, "Dotted: switched off"},
                                          {1, 0x0000ff, "Coloured: STP compatibility"}};
  for (const Outline& o : kOutlines)
    entries.push_back({LegendEntry::kRow, o.meaning, [&o](Painter& p, double left, double right, double y) {
                         p.OutlineSample(left, right, y, o.pattern, o.colour);
                       }});
}

// The texts as real SVG text over the glyphs cairo drew, transparent, so the
// picture can be searched and its words selected.
void AddTextLayer(std::string& svg, const std::vector<TextRun>& texts) {
  // The layer goes in before the last closing tag and so lies over everything drawn. Bytes without
  // such a tag are left unchanged.
  const std::size_t end = svg.rfind("</svg>");
  if (end == std::string::npos) return;
  std::string layer = "<g id=\"text\" style=\"fill-opacity:0;stroke:none\">\n";
  char buf[256];
  for (const TextRun& t : texts) {
    // The buffer takes numbers and a font name only, whose length is limited; the shape's name and
    // the text are appended as strings and may be as long as they like.
    std::snprintf(buf, sizeof buf, "<text x=\"%.2f\" y=\"%.2f\" font-size=\"%.2f\" font-family=\"%s\" fill=\"#%06x\" ",
                  t.x, t.y, t.size, t.mono ? kMonoFamily : kSansFamily, t.colour.Hex());
    layer += buf;
    // Without xml:space the runs of blanks that line up the columns of the list windows would
    // collapse.
    layer += "data-shape=\"" + EscapeMarkup(t.shape) + "\" xml:space=\"preserve\">" + EscapeMarkup(t.text) + "</text>\n";
  }
  layer += "</g>\n";
  svg.insert(end, layer);
}

// Cairo's write callback; the closure is the string that collects the bytes. Cairo may call it as
// late as the finishing of the surface, so the string must live until then.
cairo_status_t AppendBytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

using SurfacePtr = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;
using ContextPtr = std::unique_ptr<cairo_t, decltype(&cairo_destroy)>;

}  // namespace

// Makes a text fit for element content and for attribute values in double quotes; an apostrophe
// passes unchanged, so single quotes must not be used around the result. "a<b" gives "a&lt;b".
std::string EscapeMarkup(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default:
        // XML 1.0 allows few control characters, so those other than tab and newline become
        // blanks, the carriage return among them. The cast keeps bytes of 0x80 and up, parts of
        // UTF-8 characters, from looking negative and being replaced.
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n') out += ' ';
        else out += c;
    }
  }
  return out;
}

bool FormatForPath(const std::filesystem::path& path, Format& format) {
  std::string ext = path.extension().string();
  // Case does not count: "Net.SVG" is an SVG. tolower is defined for unsigned char values only,
  // which is why the lambda takes one. For an unknown ending `format` keeps its old value.
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (ext == ".svg") format = Format::kSvg;
  else if (ext == ".png") format = Format::kPng;
  else if (ext == ".pdf") format = Format::kPdf;
  else if (ext == ".dot" || ext == ".gv") format = Format::kDot;
  else if (ext == ".mmd") format = Format::kMermaid;
  else return false;
  return true;
}

std::string LinkName(const MemShape& segment) { return UserName(segment, vocabulary::kSegPrefix); }

// The host's own names (Bridge, Bridge.39) and the generators' say no more
// than the number on the bridge. Before a calculation the number is the one
// the label asks for; a bridge with neither has no number its name could
// repeat, so "B" alone is the user's.
std::string BridgeName(const MemShape& bridge) {
  const std::string name = UserName(bridge, vocabulary::kBridgePrefix);
  if (name.empty()) return {};
  std::string number;
  // The label's text is the number once there is one; until then the shape's data stands in for
  // it.
  for (const auto& child : bridge.children())
    if (NameBegins(*child, vocabulary::kIdOfBridgePrefix)) number = child->text().empty() ? child->data(1) : child->text();
  // Blanks around the number would spoil the comparison. A number of blanks alone becomes empty,
  // since both calls then erase the whole string.
  number.erase(0, number.find_first_not_of(' '));
  number.erase(number.find_last_not_of(' ') + 1);
  // With the number "12" the name "B12" is dropped as a repetition, while "B7" or "Core" is kept.
  return !number.empty() && name == "B" + number ? std::string() : name;
}

NamePlace BridgeNamePlace(const MemShape& bridge) {
  double left = 0, bottom = 0;
  bridge.ToPage(left, bottom);
  // 0.22 less half of 0.18 puts the centre 0.13 inch below the bridge.
  return {left + bridge.Inches("Width") / 2, bottom - kBridgeNameDrop + kBridgeNameHeight / 2};
}

NamePlace LinkNamePlace(double bx, double by, double ex, double ey, double width) {
  const double length = std::hypot(ex - bx, ey - by);
  // The side above the line, or left of an upright one.
  double nx = length > 0 ? -(ey - by) / length : 0, ny = length > 0 ? (ex - bx) / length : 1;
  // Picks the same side whichever end the link begins at. A link drawn from right to left has its
  // normal pointing down, and an upright one may have it pointing right; both are turned round.
  if (ny < 0 || (ny == 0 && nx > 0)) {
    nx = -nx;
    ny = -ny;
  }
  // A name beside a steep line stands clear of it by half its width.
  constexpr double kOff = 0.12;
  // For a link from (0, 0) to (2, 0) and a name 0.6 wide the centre is (1, 0.12). For one from (0,
  // 0) to (0, 2) it is (-0.42, 1): 0.12 off the line plus half the name's width.
  return {(bx + ex) / 2 + nx * (kOff + width / 2), (by + ey) / 2 + ny * kOff};
}

double TextWidth(const std::string& text, double sizePt) {
  std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
      cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1), cairo_surface_destroy);
  std::unique_ptr<cairo_t, decltype(&cairo_destroy)> cr(cairo_create(surface.get()), cairo_destroy);
  Painter painter(cr.get(), 72, 0);
  return painter.TextWidthInches(ValidUtf8(text), sizePt);
}

// The one test behind the bounds, the tiles, the network view and NetworkSvg, so the box reckoned
// for the network encloses the same shapes that are drawn. It looks at the start of the name
// alone.
bool IsNetworkShape(const host::MemShape& shape) {
  for (std::string_view prefix :
       {vocabulary::kBridgePrefix, vocabulary::kSegPrefix, vocabulary::kHubPrefix, vocabulary::kWalkFromPrefix})
    if (NameBegins(shape, prefix)) return true;
  return false;
}

namespace {

void Take(Bounds& b, double x, double y) {
  // The first point replaces an empty box outright, so the coordinates an empty box happens to
  // hold do not stretch it.
  if (b.empty) b = {x, y, x, y, false};
  b.left = std::min(b.left, x);
  b.right = std::max(b.right, x);
  b.bottom = std::min(b.bottom, y);
  b.top = std::max(b.top, y);
}

// The box of a shape on the page: a connector's two ends, another's frame.
Bounds ShapeBounds(const host::MemShape& shape) {
  Bounds b;
  if (shape.kind() == host::ShapeKind::kConnector) {
    for (bool begin : {true, false}) {
      double x = shape.Inches(begin ? vocabulary::kBeginX : vocabulary::kEndX), y = shape.Inches(begin ? "BeginY" : "EndY");
      shape.ToPage(x, y);
      Take(b, x, y);
    }
  } else {
    double left = 0, bottom = 0;
    shape.ToPage(left, bottom);
    Take(b, left, bottom);
    // A negative width or height counts as zero, which keeps right from falling left of left.
    Take(b, left + std::max(shape.Inches("Width"), 0.0), bottom + std::max(shape.Inches("Height"), 0.0));
  }
  return b;
}

bool Overlap(const Bounds& a, const Bounds& b) {
  // Boxes that merely touch count as overlapping; an empty one overlaps nothing.
  return !a.empty && !b.empty && a.left <= b.right && b.left <= a.right && a.bottom <= b.top && b.bottom <= a.top;
}

// Room around the network in its view, and above it for the root's tag.
constexpr double kNetworkMargin = 0.3, kRootTag = 0.2;
// How far a tile reaches into its neighbours: more than a bridge is wide.
constexpr double kTileOverlap = 1.5;

}  // namespace

Bounds NetworkBounds(const host::MemPage& page) {
  Bounds b;
  for (const auto& shape : page.shapes()) {
    if (!IsNetworkShape(*shape)) continue;
    // The frame of the top-level shape alone counts. Children, names and marks that reach past it
    // have to fit into the margin callers add.
    const Bounds s = ShapeBounds(*shape);
    Take(b, s.left, s.bottom);
    Take(b, s.right, s.top);
  }
  return b;
}

// Cuts the network into a grid of tiles, row by row from the top left. Each tile is its share of
// the grid, the core, plus an overlap on every side that has a neighbour, so that a bridge on a
// seam shows whole in at least one tile. A page without network or a size of zero or less gives no
// tiles.
std::vector<Tile> NetworkTiles(const host::MemPage& page, double width, double height) {
  Bounds all = NetworkBounds(page);
  std::vector<Tile> tiles;
  if (all.empty || width <= 0 || height <= 0) return tiles;
  all = {all.left - kNetworkMargin, all.bottom - kNetworkMargin, all.right + kNetworkMargin,
         all.top + kNetworkMargin + kRootTag, false};
  // Equal tiles, each within the size asked for once its overlaps are added.
  const double coreWidth = std::max(width - 2 * kTileOverlap, 1.0), coreHeight = std::max(height - 2 * kTileOverlap, 1.0);
  // A network 15 inches wide with cores of 7 needs 3 columns, each then 5 wide, or 8 with its
  // overlaps. The small amount subtracted keeps a rounding error on an exact fit, 14 by 7, from
  // adding a column.
  const int columns = std::max(1, static_cast<int>(std::ceil((all.right - all.left) / coreWidth - 1e-9)));
  const int rows = std::max(1, static_cast<int>(std::ceil((all.top - all.bottom) / coreHeight - 1e-9)));
  const double w = (all.right - all.left) / columns, h = (all.top - all.bottom) / rows;
  std::vector<Bounds> shapes;
  for (const auto& shape : page.shapes())
    if (IsNetworkShape(*shape)) shapes.push_back(ShapeBounds(*shape));
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c) {
      const Bounds core{all.left + c * w, all.top - (r + 1) * h, all.left + (c + 1) * w, all.top - r * h, false};
      // A core that no shape's box touches gives no tile. The others keep their row and column in
      // the full grid, so the numbers may have gaps.
      if (std::none_of(shapes.begin(), shapes.end(), [&](const Bounds& b) { return Overlap(b, core); })) continue;
      // At the outer edge the overlap stops at the network's own margin. The area thus already
      // includes the margin, and RenderPicture uses it as it stands.
      const Bounds area{std::max(all.left, core.left - kTileOverlap), std::max(all.bottom, core.bottom - kTileOverlap),
                        std::min(all.right, core.right + kTileOverlap), std::min(all.top, core.top + kTileOverlap), false};
      tiles.push_back({area, r + 1, c + 1, rows, columns});
    }
  return tiles;
}

namespace {

std::string TextOfFirst(const host::MemPage& page, std::string_view prefix) {
  for (const auto& shape : page.shapes())
    if (NameBegins(*shape, prefix)) return shape->text();
  return {};
}

}  // namespace

std::string StepCaption(const host::MemPage& page) {
  int step = 0, count = 0;
  char rest = 0;
  const std::string steps = TextOfFirst(page, vocabulary::kStepPrefix), time = TextOfFirst(page, vocabulary::kTimePrefix);
  // The last conversion is there to fail: "3 of 12" fills two fields and is accepted, "3 of 12 x"
  // fills three and "3" only one, and both give no caption. With the time "4.5" the caption reads
  // "Step 3 of 12 at 4.5 s". NetworkLegend puts a general title where it is empty.
  if (std::sscanf(steps.c_str(), " %d of %d %c", &step, &count, &rest) != 2 || time.empty()) return {};
  return "Step " + std::to_string(step) + " of " + std::to_string(count) + " at " + time + " s";
}

namespace {

std::vector<LegendEntry> NetworkLegend(const host::MemPage& page, const std::optional<Tile>& tile) {
  std::vector<LegendEntry> entries;
  const std::string caption = StepCaption(page);
  entries.push_back({LegendEntry::kTitle, caption.empty() ? "The network" : caption, {}});
  if (tile)
    entries.push_back({LegendEntry::kHeading,
                       "Tile: row " + std::to_string(tile->row) + " of " + std::to_string(tile->rows) + ", column " +
                           std::to_string(tile->column) + " of " + std::to_string(tile->columns),
                       {}});
  entries.push_back({LegendEntry::kHeading, "Links: what the ports at their ends do", {}});
  for (const LinkLook& look : LinkLooks())
    entries.push_back({LegendEntry::kRow, look.meaning, [&look](Painter& p, double left, double right, double y) {
                         p.LinkSample(look, left, right, y);
                       }});
  entries.push_back({LegendEntry::kHeading, "Bridges", {}});
  entries.push_back({LegendEntry::kRow, "Bridge number; below it the root\nbridge and root path cost it believes in",
                     [](Painter& p, double left, double right, double y) { p.BridgeSample(left, right, y, false); }});
  entries.push_back({LegendEntry::kRow, std::string(kRootMeaning) + "\n(its root path cost is 0)",
                     [](Painter& p, double left, double right, double y) { p.BridgeSample(left, right, y, true); }});
  AddLineEndEntries(entries);
  entries.push_back({LegendEntry::kHeading, "Units", {}});
  entries.push_back({LegendEntry::kRow, "Times in seconds; bridge, port and LAN\nnumbers in hexadecimal", {}});
  return entries;
}

std::vector<LegendEntry> PageLegend() {
  std::vector<LegendEntry> entries;
  entries.push_back({LegendEntry::kTitle, "Line ends", {}});
  AddLineEndEntries(entries);
  return entries;
}

}  // namespace

// Writes the picture into `bytes` and returns true, or sets `error` and returns false. The graph
// formats and the tree view leave early through their own writers; the rest share one path: area,
// legend, scale, surface, drawing, finish. `bytes` is to be used only after success.
bool RenderPicture(const host::MemPage& page, Format format, std::string& bytes, std::string& error,
                   const Options& options) {
  bytes.clear();
  double pageWidth = 11, pageHeight = 8.5;
  // The height is needed even when only the network is drawn, because it turns page coordinates
  // into picture coordinates.
  if (host::Failed(host::FormulaToInches(page.width, pageWidth)) || pageWidth <= 0 ||
      host::Failed(host::FormulaToInches(page.height, pageHeight)) || pageHeight <= 0) {
    error = "page '" + page.name() + "' has no usable size (" + page.width + " by " + page.height + ")";
    return false;
  }
  if (format == Format::kDot || format == Format::kMermaid) {
    const NetworkGraph graph = ReadGraph(page);
    if (graph.nodes.empty()) {
      error = "page '" + page.name() + "' has no network to write";
      return false;
    }
    bytes = format == Format::kDot ? GraphDot(graph) : GraphMermaid(graph);
    return true;
  }
  if (options.view == View::kTree) return RenderTree(page, format, options.pngDotsPerInch, bytes, error);
  const bool network = options.view == View::kNetwork;
  // What is drawn, in page inches: the page, or the network with a margin.
  Bounds area{0, 0, pageWidth, pageHeight, false};
  if (network) {
    area = NetworkBounds(page);
    if (area.empty) {
      error = "page '" + page.name() + "' has no network to draw";
      return false;
    }
    // A tile's area has its margins and overlaps in it; the whole network gets the margin here,
    // with the extra room for the root's tag at the top.
    area = options.tile ? options.tile->area
                        : Bounds{area.left - kNetworkMargin, area.bottom - kNetworkMargin, area.right + kNetworkMargin,
                                 area.top + kNetworkMargin + kRootTag, false};
  }
  const double areaWidth = area.right - area.left, areaHeight = area.top - area.bottom;
  std::vector<LegendEntry> legend;
  if (options.legend) legend = network ? NetworkLegend(page, options.tile) : PageLegend();
  // The 0.2 is the distance the legend starts below the top. A network view gives its legend
  // columns of at least 4 inches, so a low network does not get a long row of stubs.
  const double columnHeight = std::max(areaHeight - 0.2, network ? 4.0 : 0.0);
  const int columns = LegendColumns(legend, columnHeight);
  const double width = areaWidth + columns * kLegendWidth;
  // A legend taller than the network makes the picture higher: a network 2 inches high gets 4 +
  // 0.3 = 4.3. Without a legend the height is that of the area.
  const double height = std::max(areaHeight, network && columns > 0 ? columnHeight + 0.3 : 0.0);
  // SVG and PDF surfaces are measured in points, 72 to the inch; the resolution asked for matters
  // to PNG alone.
  double unitsPerInch = format == Format::kPng ? options.pngDotsPerInch : 72;
  if (format == Format::kPng) {
    // A network too large for a PNG at this resolution is drawn smaller:
    // each side within what cairo draws and the whole within a few
    // hundred megabytes of pixels.
    constexpr double kMaxSide = 30000, kMaxPixels = 120e6;
    // For 60 by 40 inches at 300 dots per inch the sides, 18000 and 12000, would pass, but 216
    // million pixels do not: the root of 120e6 / 2400 brings it down to about 223 dots per inch.
    unitsPerInch = std::min({unitsPerInch, kMaxSide / width, kMaxSide / height,
                             std::sqrt(kMaxPixels / (width * height))});
  }
  const double deviceWidth = width * unitsPerInch, deviceHeight = height * unitsPerInch;
  SurfacePtr surface(nullptr, cairo_surface_destroy);
  switch (format) {
    case Format::kSvg:
      surface.reset(cairo_svg_surface_create_for_stream(AppendBytes, &bytes, deviceWidth, deviceHeight));
      break;
    case Format::kPdf:
      surface.reset(cairo_pdf_surface_create_for_stream(AppendBytes, &bytes, deviceWidth, deviceHeight));
      break;
    case Format::kPng:
      // Rounded up so that the last fraction of a pixel is not lost, and at least one pixel each
      // way.
      surface.reset(cairo_image_surface_create(CAIRO_FORMAT_RGB24, std::max(1, static_cast<int>(std::ceil(deviceWidth))),
                                               std::max(1, static_cast<int>(std::ceil(deviceHeight)))));
      break;
    case Format::kDot:
    case Format::kMermaid:
      break;  // written as text above
  }
  // Cairo reports a failed creation through the status of the surface it returns, not through a
  // null pointer.
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
    error = std::string("cannot make the picture: ") + cairo_status_to_string(cairo_surface_status(surface.get()));
    return false;
  }
  std::vector<TextRun> texts;
  {
    // The inner block lets go of the painter and the context before the surface is finished; the
    // text runs are copied out of it.
    ContextPtr cr(cairo_create(surface.get()), cairo_destroy);
    // A new image surface is black, and an SVG or PDF has no background at all.
    cairo_set_source_rgb(cr.get(), 1, 1, 1);
    cairo_paint(cr.get());
    if (!network) {
      // The page's edge, drawn before the origin moves. Half a unit inwards puts a line one unit
      // wide exactly on a row of pixels.
      cairo_rectangle(cr.get(), 0.5, 0.5, pageWidth * unitsPerInch - 1, deviceHeight - 1);
      cairo_set_source_rgb(cr.get(), 0.8, 0.8, 0.8);
      cairo_set_line_width(cr.get(), 1);
      cairo_stroke(cr.get());
    }
    // The area's top left corner at the picture's.
    const double shiftX = -area.left * unitsPerInch, shiftY = -(pageHeight - area.top) * unitsPerInch;
    cairo_translate(cr.get(), shiftX, shiftY);
    Painter painter(cr.get(), unitsPerInch, pageHeight);
    if (network || options.marks) painter.ShowNetwork();
    // A tile shows what lies in its area, cut at its edges.
    const bool cut = network && options.tile;
    if (cut) {
      // Saved so that the clip can be lifted again before the legend, which stands outside the
      // area.
      cairo_save(cr.get());
      cairo_rectangle(cr.get(), painter.X(area.left), painter.Y(area.top), painter.X(area.right - area.left),
                      painter.X(area.top - area.bottom));
      cairo_clip(cr.get());
    }
    for (const auto& shape : page.shapes())
      if (!network || (IsNetworkShape(*shape) && (!cut || Overlap(ShapeBounds(*shape), area)))) painter.Shape(*shape);
    if (cut) cairo_restore(cr.get());
    if (!legend.empty()) painter.Legend(legend, area.right + 0.15, area.top - 0.2, columnHeight);
    texts = painter.texts();
    // The runs were noted in the painter's coordinates, before the shift took effect, but the text
    // layer is added to the finished SVG, where no shift applies.
    for (TextRun& t : texts) {
      t.x += shiftX;
      t.y += shiftY;
    }
    // An error stays in the context and turns later calls into no-ops, so a single check after all
    // drawing is enough.
    if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS) {
      error = std::string("cannot draw the picture: ") + cairo_status_to_string(cairo_status(cr.get()));
      return false;
    }
  }
  cairo_surface_flush(surface.get());
  if (format == Format::kPng) {
    // The pixels have to be written out before the surface is finished, since it cannot be used
    // afterwards.
    if (cairo_surface_write_to_png_stream(surface.get(), AppendBytes, &bytes) != CAIRO_STATUS_SUCCESS) {
      error = "cannot encode the PNG";
      return false;
    }
  }
  // SVG and PDF send their last bytes here, the closing tag included, so the text layer can be
  // added only after this. Errors in writing them show in the status that follows.
  cairo_surface_finish(surface.get());
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
    error = std::string("cannot finish the picture: ") + cairo_status_to_string(cairo_surface_status(surface.get()));
    return false;
  }
  if (format == Format::kSvg) AddTextLayer(bytes, texts);
  return true;
}

// Draws one shape with its children as an SVG of its own, just large enough for the ink, and tells
// where on the page it belongs. A shape that leaves no ink succeeds with an empty piece.
bool RenderPiece(const host::MemShape& shape, double pageHeight, Piece& piece, std::string& error) {
  piece = {};
  constexpr double kUnitsPerInch = 72;
  // Drawn once, both as SVG on a surface as large as any page and as a
  // recording that finds the ink; the SVG is then cut to the ink's box.
  constexpr double kBound = 2000 * kUnitsPerInch;
  std::string svg;
  SurfacePtr recording(cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr), cairo_surface_destroy);
  SurfacePtr vector(cairo_svg_surface_create_for_stream(AppendBytes, &svg, kBound, kBound), cairo_surface_destroy);
  // The tee passes each drawing call to both surfaces, so the ink is measured on the same drawing
  // that the SVG holds. The SVG surface has a fixed size; the recording has no bounds.
  SurfacePtr both(cairo_tee_surface_create(vector.get()), cairo_surface_destroy);
  cairo_tee_surface_add(both.get(), recording.get());
  std::vector<TextRun> texts;
  {
    ContextPtr cr(cairo_create(both.get()), cairo_destroy);
    Painter painter(cr.get(), kUnitsPerInch, pageHeight);
    painter.ShowNetwork();
    painter.Shape(shape);
    texts = painter.texts();
    if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS) {
      error = shape.name() + ": cannot be drawn: " + cairo_status_to_string(cairo_status(cr.get()));
      return false;
    }
  }
  // Completes the text in `svg`, which is taken apart below. The recording is left unfinished
  // because its extents are still to be asked for.
  cairo_surface_finish(vector.get());
  if (cairo_surface_status(vector.get()) != CAIRO_STATUS_SUCCESS) {
    error = shape.name() + ": cannot be drawn: " + cairo_status_to_string(cairo_surface_status(vector.get()));
    return false;
  }
  double x = 0, y = 0, w = 0, h = 0;
  cairo_recording_surface_ink_extents(recording.get(), &x, &y, &w, &h);
  if (w <= 0 || h <= 0) return true;
  // Whole units, with one to spare round the antialiased edges.
  const double left = std::floor(x) - 1, top = std::floor(y) - 1;
  const double width = std::ceil(x + w) + 1 - left, height = std::ceil(y + h) + 1 - top;
  // The root element's size becomes the box's, and what it holds moves
  // into the box.
  const std::size_t root = svg.find("<svg"), open = root == std::string::npos ? root : svg.find('>', root);
  const std::size_t close = svg.rfind("</svg>");
  if (open == std::string::npos || close == std::string::npos || close < open) {
    error = shape.name() + ": the drawn SVG has no root element";
    return false;
  }
  char head[320], shift[96];
  std::snprintf(head, sizeof head,
                "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
                "width=\"%gpt\" height=\"%gpt\" viewBox=\"0 0 %g %g\" version=\"1.1\">\n",
                width, height, width, height);
  std::snprintf(shift, sizeof shift, "<g transform=\"translate(%g,%g)\">\n", -left, -top);
  piece.svg = svg.substr(0, root) + head + shift + svg.substr(open + 1, close - open - 1) + "</g>\n</svg>\n";
  // The text layer is inserted after the moved group, not within it, so its runs have to make the
  // same move themselves.
  for (TextRun& t : texts) {
    t.x -= left;
    t.y -= top;
  }
  AddTextLayer(piece.svg, texts);
  piece.left = left / kUnitsPerInch;
  // Back in page inches, where heights count from the bottom: on a page 8.5 high, a top of 72
  // units is at 7.5.
  piece.top = pageHeight - top / kUnitsPerInch;
  piece.width = width / kUnitsPerInch;
  piece.height = height / kUnitsPerInch;
  return true;
}

// Takes the format from the file name and renders everything in memory before touching the file,
// so a failed drawing leaves whatever is at `path` as it was. Errors in the name or the drawing
// are given with the path in front.
bool WritePicture(const host::MemPage& page, const std::filesystem::path& path, std::string& error,
                  const Options& options) {
  Format format;
  if (!FormatForPath(path, format)) {
    error = path.string() + ": unknown picture format '" + path.extension().string() +
            "' (the name must end in .svg, .png, .pdf, .dot or .mmd)";
    return false;
  }
  std::string bytes;
  if (!RenderPicture(page, format, bytes, error, options)) {
    error = path.string() + ": " + error;
    return false;
  }
  return files::WriteWholeFile(path, bytes, error);
}

}  // namespace picture
