/*
 * Draws the network shapes of a page as one inline SVG, and reads the parts of it that change as a
 * state of plain numbers and strings. The constructor sorts the page's shapes into lists of
 * pointers and fixes the bounds. Read goes through those lists and takes the present cells and
 * texts of the shapes, and Svg draws from the state Read returns. Positions in the lists become
 * the ids in the SVG, so the constructor, Read and Svg must count in the same order. The bounds
 * are taken once: a shape that moves later is still placed against the first box.
 */
#include "picture/network_svg.h"

#include <cmath>
#include <cstdio>

#include "host/formula.h"
#include "picture/cells.h"
#include "picture/line_ends.h"
#include "vocabulary/names.h"

namespace picture {

namespace {

using cells::IntCell;
using cells::NameBegins;
using host::MemShape;

constexpr double kPt = 72;  // SVG units per inch
constexpr double kMargin = 0.3, kRootTag = 0.2;

// Two decimals, then the trailing zeros and a bare point go: 12.50 gives "12.5" and 100.00 gives
// "100". The "%.2f" always leaves a point, so the zeros of 100 itself are not reached. A tiny
// negative value such as -0.001 prints as "-0.00" and comes out as "0".
std::string Num(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", v);
  std::string s = text;
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  return s == "-0" ? "0" : s;
}

std::string Hex(std::uint32_t rgb) {
  // Room for '#', six digits and the closing null; the mask below keeps the number from needing
  // more digits.
  char text[8];
  std::snprintf(text, sizeof text, "#%06x", rgb & 0xffffff);
  return text;
}

std::string ColourOf(const MemShape& s, const char* cell, std::uint32_t fallback) {
  return Hex(cells::ColourCell(s, cell, cells::Rgb::Of(fallback)).Hex());
}

std::int32_t EndLook(const MemShape& seg, bool begin) {
  const int arrow = IntCell(seg, begin ? vocabulary::kBeginArrow : vocabulary::kEndArrow, 0);
  // The size is held to 0..6 so that it fits below the factor 16 and Read can get the arrow back
  // by division: arrow 5 with size 2 gives 82, and 82 / 16 is 5. Without an arrow the result is 0
  // whatever the size.
  const int size = std::clamp(IntCell(seg, begin ? vocabulary::kBeginArrowSize : vocabulary::kEndArrowSize, 2), 0, 6);
  return arrow <= 0 ? 0 : arrow * 16 + size;
}

// A body's outline: its dashes in the SVG's units and its colour; "none"
// when it has no line.
std::string OutlineOf(const MemShape& body) {
  const int pattern = IntCell(body, vocabulary::kLinePattern, 1);
  if (pattern == 0) return "none";
  // Dash lengths are multiples of the line's width, so the width needs a floor: a weight of 0
  // counts as half a unit here, as it does for the stroke in WriteShape.
  const double width = std::max(body.Inches(vocabulary::kLineWeight) * kPt, 0.5);
  std::string dashes;
  for (double d : cells::Dashes(pattern)) dashes += (dashes.empty() ? "" : " ") + Num(d * width);
  return dashes + "|" + ColourOf(body, vocabulary::kLineColor, 0);
}

std::string EscapeText(const std::string& text) { return EscapeMarkup(text); }

// Hundredths of a unit are as fine as a screen shows.
template <std::size_t N>
std::array<double, N> Hundredths(std::array<double, N> values) {
  // The same precision as Num prints, so a place in the state and the coordinate Svg writes for it
  // agree to the digit.
  for (double& v : values) v = std::round(v * 100) / 100;
  return values;
}

}  // namespace

NetworkSvg::NetworkSvg(const host::MemPage& page) : bounds_(NetworkBounds(page)) {
  (void)host::FormulaToInches(page.height, pageHeight_);
  if (bounds_.empty) return;
  // Room for strokes and marks that reach past the shapes, and 0.2 inch more at the top for the
  // word "root" above a ring there: the top rises by 0.5 inch, or 36 units.
  bounds_ = {bounds_.left - kMargin, bounds_.bottom - kMargin, bounds_.right + kMargin,
             bounds_.top + kMargin + kRootTag, false};
  for (const auto& shape : page.shapes()) {
    if (!IsNetworkShape(*shape)) continue;
    if (shape->kind() == host::ShapeKind::kConnector && NameBegins(*shape, vocabulary::kSegPrefix)) {
      // The index stored with a name is the size of links_ before the link itself is added, so
      // this must come before the push_back into links_. The width is measured before the name is
      // moved away.
      if (std::string name = LinkName(*shape); !name.empty()) {
        const double width = TextWidth(name, kLinkNamePt);
        named_.push_back({links_.size(), std::move(name), width});
      }
      links_.push_back(shape.Get());
    } else if (NameBegins(*shape, vocabulary::kBridgePrefix)) {
      bridges_.push_back(shape.Get());
      const MemShape* body = nullptr;
      // The first child with the body's prefix is the body; the other children become labels. Svg
      // numbers its texts by walking the same children and skipping the same body.
      for (const auto& child : shape->children()) {
        if (!body && NameBegins(*child, vocabulary::kIBridgePrefix)) body = child.Get();
        else labels_.push_back(child.Get());
      }
      // A bridge without a body still adds a null entry, which keeps bodies_ in step with
      // bridges_.
      bodies_.push_back(body);
    } else {
      others_.push_back(shape.Get());
    }
  }
}

void NetworkSvg::Place(double x, double y, double& px, double& py) const {
  // Page inches grow upwards from the bottom, SVG units downwards from the top. With bounds_.left
  // 1 and bounds_.top 5, the point (2, 4) becomes (72, 72).
  px = (x - bounds_.left) * kPt;
  py = (bounds_.top - y) * kPt;
}

void NetworkSvg::WriteShape(std::string& out, const MemShape& s, bool body, std::size_t bridge) const {
  double left = 0, bottom = 0;
  s.ToPage(left, bottom);
  const double width = std::max(s.Inches("Width"), 0.0), height = std::max(s.Inches("Height"), 0.0);
  double x = 0, y = 0;
  // An SVG rectangle hangs from its top left corner, so the shape's top edge is placed, not its
  // bottom.
  Place(left, bottom + height, x, y);
  const bool round = NameBegins(s, vocabulary::kHubletPrefix) || NameBegins(s, vocabulary::kWalkFromPrefix);
  const bool filled = IntCell(s, "FillPattern", 1) != 0;
  const std::string fill = filled ? ColourOf(s, "FillForegnd", 0xffffff) : "none";
  const std::string outline = OutlineOf(s);
  // OutlineOf returns "dashes|colour", or "none" without a bar; in that case the stroke stays
  // "none" and no dashes are written. A bar at position 0 means a solid line.
  const std::size_t bar = outline.find('|');
  std::string stroke = "none", dashes;
  if (bar != std::string::npos) {
    dashes = outline.substr(0, bar);
    stroke = outline.substr(bar + 1);
  }
  const std::string weight = Num(std::max(s.Inches(vocabulary::kLineWeight) * kPt, 0.5));
  if (filled || stroke != "none") {
    if (round)
      out += "<ellipse cx=\"" + Num(x + width * kPt / 2) + "\" cy=\"" + Num(y + height * kPt / 2) + "\" rx=\"" +
             Num(width * kPt / 2) + "\" ry=\"" + Num(height * kPt / 2) + "\"";
    else
      out += "<rect" + (body ? " id=\"o" + std::to_string(bridge) + "\"" : std::string()) + " x=\"" + Num(x) +
             "\" y=\"" + Num(y) + "\" width=\"" + Num(width * kPt) + "\" height=\"" + Num(height * kPt) + "\"";
    out += " fill=\"" + fill + "\" stroke=\"" + stroke + "\" stroke-width=\"" + weight + "\"";
    if (!dashes.empty()) out += " stroke-dasharray=\"" + dashes + "\"";
    out += "/>\n";
  }
}

std::string NetworkSvg::Svg() const {
  if (bounds_.empty) return {};
  // Read once, so that the whole drawing shows a single state.
  const NetworkState state = Read();
  const double width = (bounds_.right - bounds_.left) * kPt, height = (bounds_.top - bounds_.bottom) * kPt;
  // Inline in an HTML page, which gives it its namespace.
  std::string out = "<svg id=\"network\" viewBox=\"0 0 " + Num(width) + " " +
                    Num(height) + "\" width=\"" + Num(width) + "\" height=\"" + Num(height) +
                    "\" font-family=\"DejaVu Sans, sans-serif\">\n<style>\n";
  // The looks of links and the root mark, from the one table of marks.
  for (const LinkLook& look : LinkLooks()) {
    out += ".link." + std::string(look.name) + " { stroke: " + Hex(look.rgb) + "; stroke-width: " + Num(look.widthPt);
    // A look's dash is given in line widths, a first entry of 0 meaning a solid line; the style
    // sheet needs units, hence the product.
    if (look.dash[0] > 0)
      out += "; stroke-dasharray: " + Num(look.dash[0] * look.widthPt) + " " + Num(look.dash[1] * look.widthPt);
    out += "; }\n";
  }
  // The ring and its word are written for every bridge but hidden. They appear when the bridge's
  // group has the class "root", so a change of root needs a change of class and no new elements.
  out += ".ring { display: none; stroke: " + Hex(kRootRgb) + "; fill: none; }\n.bridge.root .ring { display: inline; }\n" +
         "text.ring { fill: " + Hex(kRootRgb) + "; stroke: none; font-size: 8px; }\n</style>\n<defs>\n";
  for (const LineEndLook& look : LineEndLooks()) {
    out += "<g id=\"mk" + std::to_string(look.arrow) + "\" stroke=\"" + Hex(look.rgb) + "\" stroke-width=\"" +
           Num(kMarkStroke) + "\" stroke-linejoin=\"miter\">";
    for (const MarkOutline& o : MarkOutlines(look.mark)) {
      out += "<path d=\"";
      bool first = true;
      for (const MarkPoint& p : o.points) {
        // The tip lies at the origin and the line comes in from the left, in units of the mark's
        // length; a use of the mark therefore has to scale, turn and move it. Painter::DrawMark
        // lays out the same points.
        out += (first ? "M" : " L") + Num(-p.along) + " " + Num(p.across);
        first = false;
      }
      if (o.closed) out += " Z";
      out += "\" fill=\"" + std::string(o.paint == Paint::kSolid ? Hex(look.rgb) : o.paint == Paint::kHollow ? "#ffffff" : "none") +
             "\"/>";
    }
    out += "</g>\n";
  }
  out += "</defs>\n";
  // Later elements cover earlier ones: these shapes come first, then links, names and bridges, and
  // the line ends on top. Their elements get no id, so the bridge number passed is not used.
  for (const MemShape* s : others_) {
    WriteShape(out, *s, false, 0);
    for (const auto& child : s->children()) WriteShape(out, *child, false, 0);
  }
  out += "<g id=\"links\">\n";
  for (std::size_t i = 0; i < links_.size(); ++i) {
    const auto& p = state.places[i];
    out += "<line id=\"l" + std::to_string(i) + "\" class=\"link " + LookOfLink(LinkState(state.links[i])).name +
           "\" x1=\"" + Num(p[0]) + "\" y1=\"" + Num(p[1]) + "\" x2=\"" + Num(p[2]) + "\" y2=\"" + Num(p[3]) + "\"/>\n";
  }
  // Names in grey on a white halo, centred on their places.
  const std::string nameLook = " fill=\"" + Hex(kNameRgb) +
                               "\" stroke=\"#ffffff\" stroke-width=\"2\" paint-order=\"stroke\" text-anchor=\"middle\" "
                               "dominant-baseline=\"central\"";
  out += "</g>\n<g id=\"names\" font-size=\"" + Num(kLinkNamePt) + "\"" + nameLook + ">\n";
  for (std::size_t k = 0; k < named_.size(); ++k)
    out += "<text id=\"n" + std::to_string(k) + "\" class=\"link-name\" data-link=\"l" + std::to_string(named_[k].link) +
           "\" x=\"" + Num(state.names[k][0]) + "\" y=\"" + Num(state.names[k][1]) + "\">" + EscapeText(named_[k].name) +
           "</text>\n";
  out += "</g>\n";
  // Runs on across the bridges, as labels_ does, and must advance for exactly those children the
  // constructor put there; otherwise the texts would move to other places.
  std::size_t label = 0;
  for (std::size_t b = 0; b < bridges_.size(); ++b) {
    const MemShape& bridge = *bridges_[b];
    out += "<g id=\"b" + std::to_string(b) + "\" class=\"bridge" + (state.roots[b] ? " root" : "") +
           "\" data-name=\"" + EscapeText(bridge.name()) + "\">\n";
    WriteShape(out, bridge, false, b);
    if (bodies_[b]) WriteShape(out, *bodies_[b], true, b);
    for (const auto& child : bridge.children()) {
      // The body has been drawn already and has no entry in labels_.
      if (child.Get() == bodies_[b]) continue;
      double left = 0, bottom = 0;
      child->ToPage(left, bottom);
      double x = 0, y = 0;
      Place(left + child->Inches("Width") / 2, bottom + child->Inches("Height") / 2, x, y);
      out += "<text id=\"t" + std::to_string(label) + "\" x=\"" + Num(x) + "\" y=\"" + Num(y) +
             "\" font-size=\"" + Num(std::max(child->Inches("Char.Size") * kPt, 1.0)) +
             "\" text-anchor=\"middle\" dominant-baseline=\"central\">" + EscapeText(state.texts[label]) + "</text>\n";
      ++label;
    }
    if (const std::string name = BridgeName(bridge); !name.empty()) {
      const NamePlace at = BridgeNamePlace(bridge);
      double x = 0, y = 0;
      Place(at.x, at.y, x, y);
      out += "<text class=\"bridge-name\" x=\"" + Num(x) + "\" y=\"" + Num(y) + "\" font-size=\"" + Num(kBridgeNamePt) +
             "\"" + nameLook + ">" + EscapeText(name) + "</text>\n";
    }
    double left = 0, bottom = 0;
    bridge.ToPage(left, bottom);
    double x = 0, y = 0;
    const double gap = 0.05, w = bridge.Inches("Width"), h = bridge.Inches("Height");
    // Like the ring that Painter::RootMark draws, this one stands 0.05 inch outside the bridge on
    // each side.
    Place(left - gap, bottom + h + gap, x, y);
    out += "<rect class=\"ring\" x=\"" + Num(x) + "\" y=\"" + Num(y) + "\" width=\"" + Num((w + 2 * gap) * kPt) +
           "\" height=\"" + Num((h + 2 * gap) * kPt) + "\" stroke-width=\"3\"/>";
    out += "<text class=\"ring\" x=\"" + Num(x) + "\" y=\"" + Num(y - 3) + "\">root</text>\n</g>\n";
  }
  out += "<g id=\"ends\">\n";
  // One element per entry of the state's ends, written without a mark or a place. Link 1 has "e2"
  // at its begin and "e3" at its end.
  for (std::size_t e = 0; e < state.ends.size(); ++e) out += "<use id=\"e" + std::to_string(e) + "\"/>\n";
  out += "</g>\n</svg>\n";
  return out;
}

NetworkState NetworkSvg::Read() const {
  NetworkState state;
  state.ends.reserve(links_.size() * 2);
  auto named = named_.begin();
  for (std::size_t i = 0; i < links_.size(); ++i) {
    const MemShape* seg = links_[i];
    double bx = seg->Inches(vocabulary::kBeginX), by = seg->Inches("BeginY");
    double ex = seg->Inches(vocabulary::kEndX), ey = seg->Inches("EndY");
    // ToPage changes the coordinates in place, from the shape's own system to the page's; Place
    // expects the latter.
    seg->ToPage(bx, by);
    seg->ToPage(ex, ey);
    std::array<double, 4> p{};
    Place(bx, by, p[0], p[1]);
    Place(ex, ey, p[2], p[3]);
    state.places.push_back(Hundredths(p));
    // named_ is in the order of links_, so one iterator that moves on at each match finds all
    // names in a single pass.
    if (named != named_.end() && named->link == i) {
      const NamePlace at = LinkNamePlace(bx, by, ex, ey, named->width);
      std::array<double, 2> n{};
      Place(at.x, at.y, n[0], n[1]);
      state.names.push_back(Hundredths(n));
      ++named;
    }
    const std::int32_t begin = EndLook(*seg, true), end = EndLook(*seg, false);
    state.ends.push_back(begin);
    state.ends.push_back(end);
    // Dividing by 16 drops the size and leaves the arrow, since the state of a link depends on its
    // arrows alone.
    state.links.push_back(static_cast<std::uint8_t>(LinkStateOf(begin / 16, end / 16)));
  }
  for (std::size_t b = 0; b < bridges_.size(); ++b) {
    // A bridge without a root label counts as not root; with several such labels the last one
    // decides.
    bool root = false;
    for (const auto& child : bridges_[b]->children())
      if (NameBegins(*child, vocabulary::kRootIdPrefix)) root = LabelSaysRoot(child->text().c_str());
    state.roots.push_back(root ? 1 : 0);
    state.outlines.push_back(bodies_[b] ? OutlineOf(*bodies_[b]) : "none");
  }
  state.texts.reserve(labels_.size());
  for (const MemShape* label : labels_) state.texts.push_back(label->text());
  return state;
}

}  // namespace picture
