// Graphviz DOT, read by cgraph: every node a bridge (kind=hub a hub,
// kind=host a host) with an optional priority, protocol and pos; every edge
// a link with an optional cost (or tailcost and headcost), tailpriority and
// headpriority, a name, and port names as "a:eth1 -- b:eth2".
#include <graphviz/cgraph.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>
#include <vector>

#include "apps/topology/import/import.h"
#include "apps/topology/import/net_builder.h"
#include "apps/topology/settable.h"

namespace rstpsim {

namespace {

using import::Link;
using import::LinkEnd;
using import::NodeKind;

// cgraph reports through one process-wide function; a read holds it.
std::mutex cgraph_mutex;
std::string cgraph_errors;
int KeepError(char* message) {
  cgraph_errors += message;
  return 0;
}

struct GraphCloser {
  Agraph_t* g;
  ~GraphCloser() {
    if (g) agclose(g);
  }
};

// The text as cgraph's input, read as a file is, so that a second graph
// after the first is seen rather than left unread.
struct Input {
  const std::string& text;
  std::size_t at = 0;
};
int ReadInput(void* chan, char* buf, int bufsize) {
  Input& in = *static_cast<Input*>(chan);
  // cgraph reads a line at a time, as from a file.
  std::size_t n = 0;
  while (n + 1 < static_cast<std::size_t>(bufsize) && in.at < in.text.size()) {
    buf[n++] = in.text[in.at++];
    if (buf[n - 1] == '\n') break;
  }
  buf[n] = '\0';
  return static_cast<int>(n);
}
int PutNothing(void*, const char*) { return 0; }
int FlushNothing(void*) { return 0; }
Agiodisc_t input_io = {ReadInput, PutNothing, FlushNothing};

bool IdChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || (c & 0x80); }

bool HasWord(const std::string& line, const std::string& word) {
  for (std::size_t at = line.find(word); at != std::string::npos; at = line.find(word, at + 1)) {
    const bool before = at == 0 || !IdChar(line[at - 1]);
    const bool after = at + word.size() >= line.size() || !IdChar(line[at + word.size()]);
    if (before && after) return true;
  }
  return false;
}

// cgraph keeps no lines: the line that names a node first, or that holds
// the nth edge between two nodes, is found in the text again.
class Lines {
 public:
  explicit Lines(const std::string& text) {
    std::size_t start = 0;
    while (start <= text.size()) {
      const std::size_t end = text.find('\n', start);
      lines_.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
      if (end == std::string::npos) break;
      start = end + 1;
    }
  }
  int Of(const std::string& word) const {
    for (std::size_t i = 0; i < lines_.size(); ++i)
      if (HasWord(lines_[i], word)) return static_cast<int>(i) + 1;
    return 0;
  }
  int OfEdge(const std::string& a, const std::string& b, int nth) const {
    int last = 0;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
      if (HasWord(lines_[i], a) && HasWord(lines_[i], b)) {
        last = static_cast<int>(i) + 1;
        if (nth-- == 0) break;
      }
    }
    return last ? last : Of(a);
  }

 private:
  std::vector<std::string> lines_;
};

std::string Attr(void* object, const char* name) {
  const char* v = agget(object, const_cast<char*>(name));
  return v ? v : "";
}

struct Dot {
  import::NetBuilder& b;
  const Lines& lines;

  void Node(Agnode_t* n) {
    const std::string name = agnameof(n);
    const int line = lines.Of(name);
    const std::string kind = Attr(n, "kind");
    if (!kind.empty() && kind != "bridge" && kind != "hub" && kind != "host")
      b.Fail(line, "node '" + name + "' has kind '" + kind + "' (bridge, hub or host)");
    TopoBridge* bridge = b.AddNode(name, kind == "hub" ? NodeKind::kHub : kind == "host" ? NodeKind::kHost : NodeKind::kBridge, line);
    const std::string pos = Attr(n, "pos");
    if (!pos.empty()) {
      double x = 0, y = 0;
      char rest = 0;
      const int got = std::sscanf(pos.c_str(), "%lf,%lf%c", &x, &y, &rest);
      if (got < 2 || (got == 3 && rest != '!')) b.Fail(line, "node '" + name + "' has pos '" + pos + "', not x,y");
      b.Place(name, x, -y);  // DOT's y grows upwards
    }
    if (!bridge) return;
    const std::string priority = Attr(n, "priority");
    if (!priority.empty()) {
      const Checked c = CheckBridgePriority(priority);
      if (!c.error.empty()) b.Fail(line, "node '" + name + "': " + c.error);
      bridge->priority = static_cast<int>(c.value);
    }
    const std::string protocol = Attr(n, "protocol");
    if (!protocol.empty() && protocol != "rstp" && protocol != "stp")
      b.Fail(line, "node '" + name + "' has protocol '" + protocol + "' (rstp, or stp for RSTP's STP compatibility)");
    if (protocol == "stp") bridge->forceVersion = 0;
  }

  LinkEnd End(Agedge_t* e, Agnode_t* n, const char* side, int line) const {
    LinkEnd end{agnameof(n), Attr(e, side == std::string("tail") ? "tailport" : "headport"), line, {}, {}, false};
    end.iface = end.iface.substr(0, end.iface.find(':'));  // a compass point after the port is no part of its name
    const std::string where = "edge " + std::string(agnameof(agtail(e))) + " -- " + agnameof(aghead(e));
    std::string cost = Attr(e, (std::string(side) + "cost").c_str());
    if (cost.empty()) cost = Attr(e, "cost");
    if (!cost.empty()) {
      const Checked c = CheckPortCost(cost);
      if (!c.error.empty()) b.Fail(line, where + ": " + c.error);
      end.cost = static_cast<int>(c.value);
    }
    const std::string priority = Attr(e, (std::string(side) + "priority").c_str());
    if (!priority.empty()) {
      const Checked c = CheckBridgePriority(priority);
      if (!c.error.empty() || c.value > 0xFF)
        b.Fail(line, where + ": port priority '" + priority + "' is not a number from 0 to 255");
      end.priority = static_cast<int>(c.value);
    }
    return end;
  }

  void Read(Agraph_t* g) {
    for (Agnode_t* n = agfstnode(g); n; n = agnxtnode(g, n)) Node(n);
    std::vector<Agedge_t*> edges;
    for (Agnode_t* n = agfstnode(g); n; n = agnxtnode(g, n))
      for (Agedge_t* e = agfstout(g, n); e; e = agnxtout(g, e)) edges.push_back(e);
    std::sort(edges.begin(), edges.end(), [](Agedge_t* x, Agedge_t* y) { return AGSEQ(x) < AGSEQ(y); });
    std::map<std::pair<std::string, std::string>, int> seen;
    for (Agedge_t* e : edges) {
      const std::string tail = agnameof(agtail(e)), head = agnameof(aghead(e));
      const int line = lines.OfEdge(tail, head, seen[std::minmax(tail, head)]++);
      Link link;
      link.line = line;
      link.name = Attr(e, "name");
      link.ends.push_back(End(e, agtail(e), "tail", line));
      link.ends.push_back(End(e, aghead(e), "head", line));
      b.AddLink(std::move(link));
    }
  }
};

// "syntax error in line 3 near 'x'": the line, or 0.
int LineOfError(const std::string& message) {
  const std::size_t at = message.find("line ");
  return at == std::string::npos ? 0 : std::atoi(message.c_str() + at + 5);
}

}  // namespace

Imported ReadDot(const std::string& text, const std::string& source) {
  import::NetBuilder b(source);
  if (text.find('\0') != std::string::npos) b.Fail(0, "not a DOT graph: the file holds a NUL byte");
  const Lines lines(text);
  std::lock_guard<std::mutex> hold(cgraph_mutex);
  cgraph_errors.clear();
  const agusererrf before = agseterrf(KeepError);
  Agdisc_t disc = {&AgMemDisc, &AgIdDisc, &input_io};
  Input input{text};
  GraphCloser graph{agread(&input, &disc)};
  GraphCloser second{graph.g ? agread(&input, &disc) : nullptr};
  agseterrf(before);
  if (!graph.g) {
    std::string why = cgraph_errors.empty() ? "no graph in the file" : cgraph_errors;
    while (!why.empty() && std::isspace(static_cast<unsigned char>(why.back()))) why.pop_back();
    if (why.rfind("Error: ", 0) == 0) why = why.substr(7);
    b.Fail(LineOfError(why), "not a DOT graph: " + why);
  }
  if (second.g) b.Fail(lines.Of(agnameof(second.g)), "the file holds a second graph, which is not read: one graph a file");
  Dot{b, lines}.Read(graph.g);
  return b.Finish();
}

}  // namespace rstpsim
