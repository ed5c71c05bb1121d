// Networks larger than `rstpsim new` makes (it stops at 200 bridges to keep
// a page readable), drawn as it draws them: for the report's tests of size
// and its benchmark.
#pragma once

#include <filesystem>
#include <string>

#include "apps/topology/layout.h"
#include "apps/topology/topology.h"
#include "host/drawing_file.h"

namespace largenet {

// Slots facing right, down, left and up, as the stencil's bridge has them.
inline constexpr int kRight = 4, kDown = 6, kLeft = 8, kUp = 2;

inline rstpsim::Topology Bridges(int count) {
  rstpsim::Topology t;
  for (int i = 0; i < count; ++i) {
    rstpsim::TopoBridge b;
    b.name = "B" + std::to_string(i + 1);
    b.number = i + 1;
    t.bridges.push_back(b);
  }
  return t;
}

// rows x columns, each bridge linked to its right and lower neighbours.
inline rstpsim::Topology Grid(int rows, int columns) {
  rstpsim::Topology t = Bridges(rows * columns);
  for (int i = 0; i < rows * columns; ++i) {
    const int r = i / columns, c = i % columns;
    t.cells.emplace_back(c, r);
    if (c + 1 < columns) t.links.push_back({{i, kRight}, {i + 1, kLeft}});
    if (r + 1 < rows) t.links.push_back({{i, kDown}, {i + columns, kUp}});
  }
  return t;
}

// A ring of an even count in two rows: right along the top, down, left
// along the bottom, and up to close it.
inline rstpsim::Topology Ring(int count) {
  rstpsim::Topology t = Bridges(count);
  const int half = count / 2;
  for (int i = 0; i < count; ++i) t.cells.emplace_back(i < half ? i : count - 1 - i, i < half ? 0 : 1);
  for (int i = 0; i < count; ++i) {
    const int next = (i + 1) % count;
    if (i + 1 == half) t.links.push_back({{i, kDown}, {next, kUp}});
    else if (next == 0) t.links.push_back({{i, kUp}, {next, kDown}});
    else if (i < half) t.links.push_back({{i, kRight}, {next, kLeft}});
    else t.links.push_back({{i, kLeft}, {next, kRight}});
  }
  return t;
}

// A tree of `count` bridges, each with up to `fanout` (at most 7)
// children, level by level down the page.
inline rstpsim::Topology Tree(int count, int fanout) {
  rstpsim::Topology t = Bridges(count);
  int level = 0, first = 0, width = 1;
  for (int i = 0; i < count; ++i) {
    if (i == first + width) {
      first = i;
      width *= fanout;
      ++level;
    }
    t.cells.emplace_back(i - first, level);
    if (i > 0) t.links.push_back({{(i - 1) / fanout, 2 + (i - 1) % fanout}, {i, 1}});
  }
  return t;
}

// Writes the topology's drawing; an empty text when it was written, else why not.
inline std::string Write(const rstpsim::Topology& t, const std::filesystem::path& path) {
  std::string error;
  const auto doc = rstpsim::DrawTopology(t, path.stem().string());
  return host::Failed(host::WriteDrawing(*doc, path, error)) ? error : std::string();
}

}  // namespace largenet
