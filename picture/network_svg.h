// The network of a page as SVG drawn once, for a viewer that shows each
// step by changing only its parts that change: the looks at the segment
// ends, the links' states and places, the bridges' labels, outlines and
// root marks. Every element that changes has an index into the state, and
// an id in the SVG built from it: link i is "l<i>", its ends "e<2i>" and
// "e<2i+1>" (begin, end), bridge i "b<i>" with its body "o<i>", text k "t<k>",
// the name of the k-th link that its user named "n<k>".
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "host/memory_host.h"
#include "picture/picture.h"

namespace picture {

// What the changing parts show at one step.
struct NetworkState {
  std::vector<std::int32_t> ends;              // per segment end: arrow * 16 + size; 0 none
  std::vector<std::array<double, 4>> places;   // per link: x1, y1, x2, y2 in the SVG's units
  std::vector<std::uint8_t> links;             // per link: its LinkState
  std::vector<std::uint8_t> roots;             // per bridge: 1 when it believes itself root
  std::vector<std::string> outlines;           // per bridge body: "dasharray|#rrggbb"
  std::vector<std::string> texts;              // per label
  std::vector<std::array<double, 2>> names;    // per named link: the centre of its name in the SVG's units
};

class NetworkSvg {
 public:
  // Takes the page's network as it stands; the page must outlive this.
  explicit NetworkSvg(const host::MemPage& page);

  // The SVG of the network as it stands now, to stand in an HTML page: a
  // <svg> element with id
  // "network", its marks as <symbol>s "mk<arrow>".
  std::string Svg() const;
  // The changing parts as they stand now.
  NetworkState Read() const;
  bool empty() const { return bounds_.empty; }

 private:
  void Place(double x, double y, double& px, double& py) const;
  void WriteShape(std::string& out, const host::MemShape& s, bool body, std::size_t bridge) const;

  Bounds bounds_;
  double pageHeight_ = 8.5;
  std::vector<const host::MemShape*> links_, bridges_, bodies_, labels_, others_;
  // The links their users named, in the order of links_, with how wide
  // each name is drawn (inches).
  struct Named {
    std::size_t link;
    std::string name;
    double width;
  };
  std::vector<Named> named_;
};

}  // namespace picture
