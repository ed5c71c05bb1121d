// Pictures of a drawing page as it stands, in one of two views: the whole
// page, every shape drawn from its geometry cells with its text, line
// pattern and arrowheads; or the network alone (bridges, LANs, hubs and
// links), cropped to it, its links drawn by what their ports do and the
// root bridge marked. A legend beside explains every mark. One drawing
// code writes SVG, PNG and PDF.
//
// The SVG also carries every text it shows as real (invisible) text laid over
// the glyphs, so that a browser can find and select it and a reader of the
// file can tell what it says and where.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "host/memory_host.h"

namespace picture {

// Graphviz DOT and Mermaid are the network as text, for other tools.
enum class Format { kSvg, kPng, kPdf, kDot, kMermaid };
// The tree view is the active topology laid out from the root by Graphviz.
enum class View { kPage, kNetwork, kTree };

// Inches on the page.
struct Bounds {
  double left = 0, bottom = 0, right = 0, top = 0;
  bool empty = true;
};

// One part of a network too large to read in one picture: the network view
// of `area` alone (in page inches), named by its row (from the top) and
// column (from the left) of `rows` by `columns`.
struct Tile {
  Bounds area;
  int row = 1, column = 1, rows = 1, columns = 1;
};

// The network split into tiles of at most about `width` by `height` inches
// of the drawing, row by row from the top left, each overlapping its
// neighbours so that a bridge cut at one's edge is whole in the next;
// tiles that show no part of the network are left out.
std::vector<Tile> NetworkTiles(const host::MemPage& page, double width, double height);

struct Options {
  // A network too large for a PNG at this resolution is drawn at a lower one.
  double pngDotsPerInch = 160;
  bool legend = true;
  View view = View::kPage;
  // The page view with the network view's marks: links drawn by what their
  // ports do, the root bridge ringed.
  bool marks = false;
  // The network view of one tile's area rather than of the whole network,
  // the tile named in the legend's title.
  std::optional<Tile> tile;
};

// Bridges, segments, hubs and walk starts: what the network view draws.
bool IsNetworkShape(const host::MemShape& shape);
// The box around the network's shapes; empty when the page has none.
Bounds NetworkBounds(const host::MemPage& page);
// "Step 12 of 40 at 14.026 s" from the page's Step of N and TIME texts;
// empty when they do not say.
std::string StepCaption(const host::MemPage& page);

// A link's name as its user gave it (Seg.uplink: "uplink"); empty for the
// host's own names (Seg, Seg.39), which carry only a number.
std::string LinkName(const host::MemShape& segment);

// The names users gave are drawn grey; a link's small beside the middle of
// its segment.
inline constexpr std::uint32_t kNameRgb = 0x404040;
inline constexpr double kLinkNamePt = 7;

// The centre of a link's name `width` inches wide, beside the middle of the
// segment from (bx, by) to (ex, ey) (page inches, y upwards): above the
// line, or left of an upright one, and clear of it.
struct NamePlace {
  double x, y;
};
NamePlace LinkNamePlace(double bx, double by, double ex, double ey, double width);

// The name a user gave a bridge (Bridge.core1: "core1"), drawn beneath its
// body; empty for the host's own names and for one that only repeats the
// bridge's number, as the generators' do (B10 is bridge 10).
std::string BridgeName(const host::MemShape& bridge);
inline constexpr double kBridgeNamePt = 8;
// The centre of that name on the page, in inches.
NamePlace BridgeNamePlace(const host::MemShape& bridge);

// How wide `text` is, in inches, in the pictures' font at `sizePt` points.
double TextWidth(const std::string& text, double sizePt);

// Text made safe to stand in XML or HTML markup: the five special characters
// as entities, control characters other than tab and line feed as blanks.
std::string EscapeMarkup(const std::string& text);

// The format a file name's extension asks for (.svg, .png, .pdf, .dot, .gv,
// .mmd, any case).
bool FormatForPath(const std::filesystem::path& path, Format& format);

// The picture as SVG text, PNG or PDF bytes. False with `error` when cairo
// cannot make it.
bool RenderPicture(const host::MemPage& page, Format format, std::string& bytes, std::string& error,
                   const Options& options = {});

// One shape of the page on its own, parts and marks included, drawn as the
// page view with the network's marks draws it, cropped to what it inks: for
// a viewer that draws the page shape by shape and redraws only the shapes
// that changed. The box is in inches on the page, y upwards; a shape that
// inks nothing has an empty `svg`.
struct Piece {
  double left = 0, top = 0, width = 0, height = 0;
  std::string svg;
};
bool RenderPiece(const host::MemShape& shape, double pageHeight, Piece& piece, std::string& error);

// Writes the picture in the format of the file's extension: into a new file
// beside `path`, renamed over it, so a failure leaves no half-written file.
// False with `error` saying which file and why.
bool WritePicture(const host::MemPage& page, const std::filesystem::path& path, std::string& error,
                  const Options& options = {});

}  // namespace picture
