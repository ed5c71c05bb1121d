// A network as `rstpsim new` draws it: bridges with eight port slots,
// point-to-point links between two slots, hubs joining several slots, and
// edge ports (a segment whose far end hangs free). Made by the generators
// (line, ring, star, grid, tree, random) or read from the topology text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace rstpsim {

inline constexpr int kSlots = 8;
// Limits that keep a generated page readable and its calculation short.
inline constexpr int kMaxBridges = 10000;
inline constexpr int kMaxHubEnds = 12;
// A timed change's latest time, in seconds.
inline constexpr int kMaxEventSeconds = 100000;  // the stencil's hub has twelve points

struct PortEnd {
  int bridge = 0;  // index into Topology::bridges
  int slot = 0;    // 1 to 8
  friend bool operator==(const PortEnd&, const PortEnd&) = default;
};

struct PortSettings {
  int cost = 0;          // 0: the page's default path cost
  int priority = -1;     // -1: 128
  bool edge = false;     // a segment with a free far end
};

struct TopoBridge {
  std::string name;
  int number = 0;        // bridge number; with the priority, decides the root election (lower wins)
  int priority = 0x8000;
  int forceVersion = 2;  // 2 RSTP, 0 STP compatibility
  bool powered = true;
  PortSettings ports[kSlots + 1];  // by slot; [0] unused
};

struct TopoHub {
  std::string name;
  std::vector<PortEnd> ends;
};

// A timed change of the scenario: at a time, a link down or up, or a
// bridge off or on, as the script's words after `at T`.
struct TopoEvent {
  std::int32_t timeMs = 0;
  std::vector<std::string> words;  // "link", "A.1-B.1", "down"
  int line = 0;                    // in the topology text
};

struct Topology {
  std::vector<TopoBridge> bridges;
  std::vector<std::pair<PortEnd, PortEnd>> links;
  // A name given to a link (by the index in `links`); its segment is drawn
  // as Seg.NAME, and a script may call the link by it.
  std::vector<std::pair<std::size_t, std::string>> linkNames;
  // Page settings by their shape names, with the values to write.
  std::vector<std::pair<std::string, std::string>> settings;
  std::vector<TopoEvent> events;  // in the order given
  std::vector<TopoHub> hubs;
  // Optional placement of the bridges (and hubs, after the bridges) on a
  // grid of cells; empty: laid out by Graphviz.
  std::vector<std::pair<double, double>> cells;
  // The slots were picked only to keep eight to a bridge: the layout may
  // move each link and hub end to the slot that faces its far end. A
  // user's slots are the user's ports and stay.
  bool slotsFree = false;

  // Which slots carry something already (a link, a hub segment or an edge).
  bool SlotUsed(const PortEnd& end) const;
  int FreeSlotCount(int bridge) const;
};

// A failure the user can mend: says what and where.
struct TopologyError {
  std::string message;
};

// Generators. Each throws TopologyError for sizes out of range.
Topology MakeLine(int n);
Topology MakeRing(int n);
Topology MakeStar(int leaves);
Topology MakeGrid(int rows, int columns);
Topology MakeTree(int depth, int fanout);
// n bridges joined into one connected network by a spanning tree of links,
// `extra` further links and `hubs` hubs of two to four ports, all drawn from
// `seed` so that the same seed gives the same network.
Topology MakeRandom(int n, std::uint32_t seed, int extra, int hubs);

// Reads the topology text; `source` names it in messages
// ("topo.txt:7: unknown bridge 'C'").
Topology ParseTopology(const std::string& text, const std::string& source);

// "RxC" as rows and columns.
std::optional<std::pair<int, int>> ParseGridSize(const std::string& text);

}  // namespace rstpsim
