/*
 * Pulls text lines and painted paths out of an SVG string with regular expressions instead of an
 * XML parser, so attribute order and spacing must be just as the patterns spell them; an element
 * written otherwise is passed over without an error. ReadTexts and ReadPaths can be called in
 * either order, as neither keeps anything but its compiled patterns. Results stay in document
 * order, and path points come back with the element's own matrix applied.
 */
#include "svg_reader.h"

#include <cmath>
#include <cstring>
#include <regex>
#include <sstream>

namespace picturetest {

namespace {

std::string Unescaped(std::string s) {
  // The ampersand goes last: "&amp;lt;" must end as the text "&lt;", and decoding it first would
  // turn that into "<".
  const std::pair<const char*, const char*> entities[] = {{"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&amp;", "&"}};
  for (const auto& [from, to] : entities)
    for (std::size_t at; (at = s.find(from)) != std::string::npos;) s.replace(at, std::strlen(from), to);
  return s;
}

// "rgb(12.156863%,37.254902%,74.901961%)" as 0xRRGGBB.
std::uint32_t PercentRgb(const std::string& r, const std::string& g, const std::string& b) {
  // Rounded, not cut: 4.705882 * 2.55 falls just below 12 and would truncate to 11.
  auto c = [](const std::string& v) { return static_cast<std::uint32_t>(std::lround(std::stod(v) * 2.55)); };
  return c(r) << 16 | c(g) << 8 | c(b);
}

}  // namespace

std::vector<SvgText> ReadTexts(const std::string& svg) {
  static const std::regex text(
      R"re(<text x="([-0-9.]+)" y="([-0-9.]+)" font-size="([0-9.]+)" font-family="([^"]*)" fill="#([0-9a-f]{6})" )re"
      R"re(data-shape="([^"]*)" xml:space="preserve">([^<]*)</text>)re");
  std::vector<SvgText> out;
  for (std::sregex_iterator it(svg.begin(), svg.end(), text), end; it != end; ++it) {
    const std::smatch& m = *it;
    out.push_back({Unescaped(m[6]), Unescaped(m[7]), m[4], std::stod(m[1]), std::stod(m[2]), std::stod(m[3]),
                   static_cast<std::uint32_t>(std::stoul(m[5], nullptr, 16))});
  }
  return out;
}

std::vector<SvgPath> ReadPaths(const std::string& svg) {
  static const std::regex path(R"re(<path style="([^"]*)" d="([^"]*)")re");
  static const std::regex fill(R"re(fill:rgb\(([0-9.]+)%,([0-9.]+)%,([0-9.]+)%\))re");
  static const std::regex stroke(R"re(stroke:rgb\(([0-9.]+)%,([0-9.]+)%,([0-9.]+)%\))re");
  // Glyph outlines live in <defs>; the drawing comes after them.
  const std::size_t defsEnd = svg.find("</defs>");
  const std::string body = defsEnd == std::string::npos ? svg : svg.substr(defsEnd);
  std::vector<SvgPath> out;
  for (std::sregex_iterator it(body.begin(), body.end(), path), end; it != end; ++it) {
    const std::string style = (*it)[1], d = (*it)[2];
    SvgPath p;
    std::smatch m;
    if (std::regex_search(style, m, fill)) {
      p.filled = true;
      p.fill = PercentRgb(m[1], m[2], m[3]);
    }
    if (std::regex_search(style, m, stroke)) {
      p.stroked = true;
      p.stroke = PercentRgb(m[1], m[2], m[3]);
    }
    p.dashed = style.find("stroke-dasharray") != std::string::npos;
    std::istringstream in(d);
    std::string token;
    std::vector<double> numbers;
    // Command letters are skipped, so a curve's control points count as points too. Numbers must
    // stand apart by whitespace.
    while (in >> token)
      if (std::isdigit(static_cast<unsigned char>(token[0])) || token[0] == '-' || token[0] == '.')
        numbers.push_back(std::stod(token));
    // Strokes come in their drawing's own coordinates with the matrix that
    // places them.
    double k[6] = {1, 0, 0, 1, 0, 0};
    // Stopping at ">" keeps a following element's matrix from being taken for this path's.
    static const std::regex matrix(R"re(^[^>]*?transform="matrix\(([^,]+),([^,]+),([^,]+),([^,]+),([^,]+),([^)]+)\))re");
    const std::string rest = body.substr(static_cast<std::size_t>(it->position() + it->length()), 400);
    std::smatch t;
    if (std::regex_search(rest, t, matrix))
      for (int i = 0; i < 6; ++i) k[i] = std::stod(t[i + 1]);
    // With matrix(2,0,0,3,10,20) the point (5,7) becomes (20,41); without a matrix the identity
    // leaves it alone.
    for (std::size_t i = 0; i + 1 < numbers.size(); i += 2)
      p.points.emplace_back(k[0] * numbers[i] + k[2] * numbers[i + 1] + k[4],
                            k[1] * numbers[i] + k[3] * numbers[i + 1] + k[5]);
    out.push_back(std::move(p));
  }
  return out;
}

}  // namespace picturetest
