/*
 * Builds a graph from a page's shapes and glue, then writes it as DOT or Mermaid text or has
 * Graphviz draw it. ReadGraph collects the nodes, resolves both ends of the segments, and walks
 * outwards from the root bridges to choose and orient the tree links. Links refer to nodes by
 * their index in the node list, so that list may grow but must not be reordered. GraphDot lets
 * only the tree links rank the nodes, and RenderTree feeds its text to Graphviz under the shared
 * lock.
 */
#include "picture/graph.h"

#include <gvc.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <queue>

#include "picture/cells.h"
#include "picture/graph_layout.h"
#include "vocabulary/names.h"

namespace picture {

namespace {

using cells::NameBegins;
using host::MemShape;

// Climbs to the outermost shape, because glue may land on a shape nested in a bridge while nodeOf
// is keyed by the page's own shapes. Null gives null, which matches no node.
const MemShape* TopOf(const MemShape* s) {
  while (s && s->parent()) s = s->parent();
  return s;
}

// The port slot of a connection point cell "Connections.X4".
int SlotOf(const std::string& cell) {
  // "Connections.X4" gives 4. "Connections.X9" and "Connections.X4a" give 0, the value links use
  // for no port.
  int n = 0;
  char rest = 0;
  return std::sscanf(cell.c_str(), "Connections.X%d%c", &n, &rest) == 1 && n >= 1 && n <= 8 ? n : 0;
}

std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    // The backslash goes out first and the character itself follows below. A newline becomes the
    // two characters \n, other control characters are dropped, and the unsigned cast keeps UTF-8
    // bytes, which a signed char would make negative.
    if (c == '"' || c == '\\') out += '\\';
    if (c == '\n') out += "\\n";
    else if (static_cast<unsigned char>(c) >= 0x20) out += c;
  }
  return out + "\"";
}

std::string Hex(std::uint32_t rgb) {
  // Eight bytes hold the hash, six digits and the terminator; the mask keeps the number to six
  // digits.
  char text[8];
  std::snprintf(text, sizeof text, "#%06x", rgb & 0xffffff);
  return text;
}

}  // namespace

NetworkGraph ReadGraph(const host::MemPage& page) {
  NetworkGraph g;
  g.caption = StepCaption(page);
  std::map<const MemShape*, int> nodeOf;
  for (const auto& shape : page.shapes()) {
    GraphNode node;
    if (NameBegins(*shape, vocabulary::kBridgePrefix)) {
      node.kind = GraphNode::kBridge;
      // The count runs over bridges and hubs together, so a bridge followed by a hub gives b0 and
      // h1.
      node.id = "b" + std::to_string(nodeOf.size());
      std::string number, rootLabel;
      for (const auto& child : shape->children()) {
        if (NameBegins(*child, vocabulary::kIdOfBridgePrefix)) number = child->text();
        if (NameBegins(*child, vocabulary::kRootIdPrefix)) rootLabel = child->text();
      }
      node.root = LabelSaysRoot(rootLabel.c_str());
      auto trim = [](std::string t) {
        t.erase(0, t.find_first_not_of(' '));
        t.erase(t.find_last_not_of(' ') + 1);
        return t;
      };
      node.label = number.empty() ? shape->name() : trim(number);
      if (!trim(rootLabel).empty()) node.label += "\n" + trim(rootLabel);
    } else if (NameBegins(*shape, vocabulary::kHubPrefix)) {
      node.kind = GraphNode::kHub;
      node.id = "h" + std::to_string(nodeOf.size());
      node.label = shape->name();
    } else {
      continue;
    }
    // An index is stored rather than a pointer, since push_back may move the nodes.
    nodeOf[shape.Get()] = static_cast<int>(g.nodes.size());
    g.nodes.push_back(node);
  }
  // Each segment's two ends: glued to a bridge's port, a hub, or free.
  std::map<const MemShape*, std::pair<std::pair<int, int>, std::pair<int, int>>> ends;
  for (const auto& connect : page.connects()) {
    if (!connect->from() || !NameBegins(*connect->from(), vocabulary::kSegPrefix)) continue;
    const MemShape* top = TopOf(connect->to().Get());
    auto found = nodeOf.find(top);
    // Glue to anything that is not a bridge or hub is passed over, so that end later counts as
    // free.
    if (found == nodeOf.end()) continue;
    // A segment's two connects share one entry: try_emplace keeps what the first wrote. A node of
    // -1 marks an end not yet glued.
    auto [at, fresh] = ends.try_emplace(connect->from().Get(), std::make_pair(std::make_pair(-1, 0), std::make_pair(-1, 0)));
    const bool begin = connect->from_cell() && connect->from_cell()->name() == vocabulary::kBeginX;
    auto& end = begin ? at->second.first : at->second.second;
    const bool bridge = g.nodes[static_cast<std::size_t>(found->second)].kind == GraphNode::kBridge;
    // Hubs get slot 0, so their ends carry no port label.
    end = {found->second, bridge && connect->to_cell() ? SlotOf(connect->to_cell()->name()) : 0};
  }
  for (const auto& shape : page.shapes()) {
    if (shape->kind() != host::ShapeKind::kConnector || !NameBegins(*shape, vocabulary::kSegPrefix)) continue;
    auto found = ends.find(shape.Get());
    auto e = found == ends.end() ? std::make_pair(std::make_pair(-1, 0), std::make_pair(-1, 0)) : found->second;
    // Each loose end gets a node of its own, so a segment glued nowhere still has two ends to be
    // drawn between. The id matches the index: with five nodes present, the new one is x5 at index
    // 5.
    for (auto* end : {&e.first, &e.second})
      if (end->first < 0) {
        end->first = static_cast<int>(g.nodes.size());
        g.nodes.push_back({"x" + std::to_string(g.nodes.size()), "", GraphNode::kFreeEnd, false});
      }
    GraphLink link;
    link.name = LinkName(*shape);
    link.a = e.first.first;
    link.portA = e.first.second;
    link.b = e.second.first;
    link.portB = e.second.second;
    const int begin = cells::IntCell(*shape, vocabulary::kBeginArrow, 0);
    const int end = cells::IntCell(*shape, vocabulary::kEndArrow, 0);
    link.state = LinkStateOf(begin, end);
    auto blocks = [](int arrow) {
      const LineEndLook* look = FindLineEndLook(arrow);
      return look && look->traffic == PortTraffic::kBlocking;
    };
    link.blocksA = blocks(begin);
    link.blocksB = blocks(end);
    g.links.push_back(link);
  }
  // The tree: the links that carry or will carry frames, walked from the
  // root bridge (the lowest-numbered that believes itself root), each
  // turned to point away from it.
  std::vector<std::vector<int>> around(g.nodes.size());
  for (std::size_t i = 0; i < g.links.size(); ++i) {
    const GraphLink& l = g.links[i];
    if (l.state != LinkState::kForwarding && l.state != LinkState::kTransition) continue;
    // Listed under both ends, because the walk may reach the link from either side.
    around[static_cast<std::size_t>(l.a)].push_back(static_cast<int>(i));
    around[static_cast<std::size_t>(l.b)].push_back(static_cast<int>(i));
  }
  std::vector<bool> seen(g.nodes.size(), false);
  for (std::size_t start = 0; start < g.nodes.size(); ++start) {
    // Starts are taken in node order. A root that an earlier walk reached starts no second tree,
    // while a separate part with its own root gets one.
    if (!g.nodes[start].root || seen[start]) continue;
    std::queue<int> next;
    next.push(static_cast<int>(start));
    seen[start] = true;
    while (!next.empty()) {
      const int n = next.front();
      next.pop();
      for (int i : around[static_cast<std::size_t>(n)]) {
        GraphLink& l = g.links[static_cast<std::size_t>(i)];
        // This is the link the walk arrived by; without this skip, the swap below would turn it
        // back towards the root.
        if (l.inTree) continue;
        // Ports and blocking flags must turn with the nodes, or the labels and bars would land at
        // the wrong end.
        if (l.b == n) {
          std::swap(l.a, l.b);
          std::swap(l.portA, l.portB);
          std::swap(l.blocksA, l.blocksB);
        }
        // The far node already has a way to the root, so this link would close a loop and stays
        // out of the tree.
        if (seen[static_cast<std::size_t>(l.b)]) continue;
        l.inTree = true;
        seen[static_cast<std::size_t>(l.b)] = true;
        next.push(l.b);
      }
    }
  }
  return g;
}

std::string GraphDot(const NetworkGraph& g) {
  std::string out = "digraph network {\n  graph [rankdir=TB, nodesep=0.35, ranksep=0.55, fontname=\"DejaVu Sans\", fontsize=11";
  if (!g.caption.empty())
    out += ", labelloc=t, label=" + Quoted(g.caption + "; times in seconds, numbers in hexadecimal\n"
                                                      "solid: forwarding; blue: in transition; dashed grey: blocked "
                                                      "(a back edge); dotted: down; gold: the root bridge");
  out += "];\n  node [shape=box, style=filled, fillcolor=white, fontname=\"DejaVu Sans\", fontsize=10];\n"
         "  edge [dir=none, fontname=\"DejaVu Sans\", fontsize=7];\n";
  for (const GraphNode& n : g.nodes) {
    out += "  " + n.id + " [label=" + Quoted(n.label);
    if (n.kind == GraphNode::kHub) out += ", shape=ellipse, fillcolor=\"#e6e6e6\"";
    if (n.kind == GraphNode::kFreeEnd) out += ", shape=point, width=0.06";
    if (n.root) out += ", color=" + Quoted(Hex(kRootRgb)) + ", penwidth=3";
    out += "];\n";
  }
  for (const GraphNode& n : g.nodes)
    if (n.root) out += "  { rank=min; " + n.id + "; }\n";
  // `a` is written as the tail and `b` as the head. Port labels and bars follow that: blocksA
  // alone gives dir=back, which draws the bar at the tail.
  for (const GraphLink& l : g.links) {
    const LinkLook& look = LookOfLink(l.state);
    // to_string gives "2.400000" and the first three characters make "2.4"; this suits widths
    // below 10 with one decimal.
    out += "  " + g.nodes[static_cast<std::size_t>(l.a)].id + " -> " + g.nodes[static_cast<std::size_t>(l.b)].id +
           " [class=" + Quoted(look.name) + ", color=" + Quoted(Hex(look.rgb)) + ", penwidth=" +
           std::to_string(look.widthPt).substr(0, 3);
    if (l.state == LinkState::kBlocked) out += ", style=dashed";
    if (l.state == LinkState::kDown) out += ", style=dotted";
    // Only the tree ranks the nodes; the rest are drawn as back edges.
    if (!l.inTree) out += ", constraint=false";
    // A bar at the blocking port's end, as the network view marks it.
    if (l.blocksA || l.blocksB)
      out += std::string(", dir=") + (l.blocksA && l.blocksB ? "both" : l.blocksA ? "back" : "forward") +
             ", arrowhead=tee, arrowtail=tee, arrowsize=1.2";
    if (!l.name.empty()) out += ", label=" + Quoted(l.name);
    if (l.portA) out += ", taillabel=" + Quoted(std::to_string(l.portA));
    if (l.portB) out += ", headlabel=" + Quoted(std::to_string(l.portB));
    out += "];\n";
  }
  return out + "}\n";
}

// Mermaid's quoted text ends at a double quote and breaks lines at <br>.
std::string MermaidText(std::string text) {
  // The loop ends because the replacement holds no newline of its own.
  for (std::size_t at; (at = text.find('\n')) != std::string::npos;) text.replace(at, 1, "<br>");
  for (char& c : text)
    if (c == '"') c = '\'';
  return text;
}

std::string GraphMermaid(const NetworkGraph& g) {
  std::string out = "graph TD\n";
  for (const GraphNode& n : g.nodes) {
    const std::string label = MermaidText(n.label);
    if (n.kind == GraphNode::kFreeEnd) out += "  " + n.id + "(( ))\n";
    else if (n.kind == GraphNode::kHub) out += "  " + n.id + "([\"" + label + "\"])\n";
    else out += "  " + n.id + "[\"" + label + "\"]\n";
    if (n.root) out += "  style " + n.id + " stroke:" + Hex(kRootRgb) + ",stroke-width:3px\n";
  }
  // Mermaid's linkStyle picks a link by its position in the text, so the index must advance once
  // for each link written.
  int index = 0;
  for (const GraphLink& l : g.links) {
    const LinkLook& look = LookOfLink(l.state);
    const bool dashed = l.state == LinkState::kBlocked || l.state == LinkState::kDown;
    out += "  " + g.nodes[static_cast<std::size_t>(l.a)].id + (dashed ? " -.-" : " ---") +
           (l.name.empty() ? std::string(" ") : "|\"" + MermaidText(l.name) + "\"| ") +
           g.nodes[static_cast<std::size_t>(l.b)].id + "\n";
    // Adding 0.5 before the cut rounds to whole pixels: 2.4 gives 2 and 0.8 gives 1.
    out += "  linkStyle " + std::to_string(index++) + " stroke:" + Hex(look.rgb) + ",stroke-width:" +
           std::to_string(static_cast<int>(look.widthPt + 0.5)) + "px\n";
  }
  return out;
}

bool RenderTree(const host::MemPage& page, Format format, double dotsPerInch, std::string& bytes, std::string& error) {
  const NetworkGraph graph = ReadGraph(page);
  if (graph.nodes.empty()) {
    error = "page '" + page.name() + "' has no network to draw";
    return false;
  }
  std::string dot = GraphDot(graph);
  // Seven characters is the length of "graph [", so the setting lands just inside the bracket. Any
  // fraction of the resolution is cut off.
  if (format == Format::kPng) dot.insert(dot.find("graph [") + 7, "dpi=" + std::to_string(static_cast<int>(dotsPerInch)) + ", ");
  // Taken before the graph is made, so the graph, destroyed in reverse order, is closed while the
  // lock is still held.
  std::lock_guard<std::mutex> hold(GraphvizLock());
  GVC_t* gvc = GraphvizContext();
  std::unique_ptr<Agraph_t, decltype(&agclose)> g(agmemread(dot.c_str()), agclose);
  if (!gvc || !g || gvLayout(gvc, g.get(), "dot") != 0) {
    error = "Graphviz cannot lay out the network";
    return false;
  }
  char* data = nullptr;
  unsigned int length = 0;
  const char* kind = format == Format::kSvg ? "svg" : format == Format::kPng ? "png" : "pdf";
  const int status = gvRenderData(gvc, g.get(), kind, &data, &length);
  // The bytes are copied out before Graphviz's buffer is released. The layout is then freed while
  // the graph is open, as agclose runs only on return.
  if (status == 0 && data) bytes.assign(data, length);
  gvFreeRenderData(data);
  gvFreeLayout(gvc, g.get());
  if (status != 0) {
    error = std::string("Graphviz cannot draw the network as ") + kind;
    return false;
  }
  return true;
}

}  // namespace picture
