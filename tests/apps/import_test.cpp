// rstpsim new --from a containerlab topology, a netlab topology or a DOT
// graph, run as a user runs it: the same network in each format makes the
// same drawing, which settles to the spanning tree computed apart; the STP
// settings each format carries reach the bridges; bad files are refused
// with their line and nothing is written.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "tests/apps/expect_tree.h"
#include "tests/apps/tool_runner.h"

namespace {

using nlohmann::json;
using tool::Folder;
using tool::Has;
using tool::Result;
using tool::Rstpsim;

// `label` only names the source in failure messages. The text must suit the file name, since
// NewFrom passes no --format.
struct Source {
  const char* label;
  const char* file;  // its name picks the reader
  const char* text;
};

// `new --from` of the source, written into the folder, to net.json.
Result NewFrom(const Folder& dir, const Source& s) {
  // Nothing is asserted here: the caller has to check the exit code before it reads net.json.
  tool::WriteFile(dir / s.file, s.text);
  return Rstpsim(dir.path(), {"new", "--from", s.file, "-o", "net.json"});
}

// A ring of four bridges, a hub joining three of them and a host on the fourth.
const Source kRingWithHub[] = {
    {"clab", "ring.clab.yml", R"(name: ring
topology:
  nodes:
    sw1: {kind: arista_ceos, image: ceos:4.32.0F}
    sw2: {kind: arista_ceos}
    sw3: {kind: nokia_srlinux}
    sw4:
      kind: arista_ceos
    br1: {kind: bridge}
    access: {kind: ovs-bridge}
  links:
    - endpoints: ["sw1:eth1", "sw2:eth1"]
    - endpoints: ["sw2:eth2", "sw3:eth1"]
    - endpoints: ["sw3:eth2", "sw4:eth1"]
    - type: veth
      endpoints: [{node: sw4, interface: eth2}, {node: sw1, interface: eth2}]
    - endpoints: ["sw1:eth3", "br1:p1"]
    - endpoints: ["sw2:eth3", "br1:p2"]
    - endpoints: ["sw3:eth3", "br1:p3"]
    - endpoints: ["sw4:eth3", "access:p1"]
)"},
    {"netlab", "topology.yml", R"(module: [stp]
stp.protocol: rstp
nodes: [sw1, sw2, sw3, sw4, {name: h1, device: linux}]
links:
  - sw1-sw2
  - sw2-sw3
  - sw3:
    sw4:
  - [sw4, sw1]
  - name: br1
    interfaces: [{node: sw1}, {node: sw2}, {node: sw3}]
  - sw4-h1
)"},
    {"dot", "ring.dot", R"(graph ring {
  sw1; sw2; sw3; sw4;
  br1 [kind=hub];
  h1 [kind=host];
  sw1:eth1 -- sw2:eth1;
  sw2:eth2 -- sw3:eth1;
  sw3:eth2 -- sw4:eth1;
  sw4:eth2 -- sw1:eth2;
  sw1:eth3 -- br1; sw2:eth3 -- br1; sw3:eth3 -- br1;
  sw4:eth3 -- h1;
}
)"},
};

TEST(ImportTool, TheSameNetworkInEachFormatMakesTheSameDrawingThatSettlesToTheComputedTree) {
  // The drawing of the first source, against which the later ones are compared. In the first round
  // the comparison is with itself and passes.
  std::string first;
  for (const Source& s : kRingWithHub) {
    SCOPED_TRACE(s.label);
    Folder dir;
    Result r = NewFrom(dir, s);
    ASSERT_EQ(r.exit, 0) << r.err;
    // The containerlab and DOT files name the interface eth3. The netlab file names none, so the
    // tool numbers them by link: sw3 is sw4's first, sw1 its second and h1 its third, hence sw4:3.
    // Both spellings end in slot 3, an edge port.
    EXPECT_TRUE(Has(r.out, "sw4:eth3 -> sw4.3 (edge") || Has(r.out, "sw4:3 -> sw4.3 (edge")) << r.out;
    // The four links are the ring's. The joins to br1 and the host on sw4 are not counted among
    // them. In the containerlab file `access` is a bridge node too, but sw4 is all it joins, so it
    // must not become a second hub.
    EXPECT_TRUE(Has(r.out, "net.json: 4 bridges, 4 links, 1 hub")) << r.out;
    const std::string drawing = tool::ReadFile(dir / "net.json");
    if (first.empty()) first = drawing;
    // The text is compared byte for byte, so numbering, layout and the order of the shapes must
    // agree too, not just the network.
    EXPECT_EQ(drawing, first) << "differs from the drawing of " << kRingWithHub[0].label;
    // A failed ASSERT inside ExpectTree returns from that helper only, and the checks below still
    // run.
    tree::ExpectTree(dir, "net.json");
    // The user's names are the shapes' names, which every front end shows.
    Result show = Rstpsim(dir.path(), {"show", "net.json"});
    EXPECT_TRUE(Has(show.out, "bridge 3 (Bridge.sw3)")) << show.out;
    EXPECT_TRUE(Has(show.out, "Hub.br1") || Has(tool::ReadFile(dir / "net.json"), "\"Hub.br1\"")) << show.out;
    ASSERT_EQ(Rstpsim(dir.path(), {"picture", "net.json", "-o", "net.svg"}).exit, 0);
    EXPECT_TRUE(Has(tool::ReadFile(dir / "net.svg"), "data-shape=\"Bridge.sw3\" xml:space=\"preserve\">sw3<"))
        << "the picture names the bridge beneath its number";
  }
}

TEST(ImportTool, APictureNamesNoBridgeWhoseNameSaysOnlyItsNumber) {
  Folder dir;
  ASSERT_EQ(Rstpsim(dir.path(), {"new", "ring", "3", "-o", "ring.json"}).exit, 0);
  ASSERT_EQ(Rstpsim(dir.path(), {"picture", "ring.json", "-o", "ring.svg"}).exit, 0);
  // The generated bridges are named after their numbers, so a label beneath the number would only
  // repeat it. The angle brackets limit the search to an element whose whole text is B1; the same
  // letters in an attribute do not count.
  EXPECT_FALSE(Has(tool::ReadFile(dir / "ring.svg"), ">B1<"));
}

// Priority, port priority, cost, an edge port and an STP-only bridge.
const Source kSettings[] = {
    {"netlab", "topology.yml", R"(module: [stp]
stp.protocol: rstp
nodes:
  sw1:
  sw2: {stp.protocol: stp}
  sw3:
    stp:
      priority: 4096
  sw4:
links:
  - sw1-sw2
  - sw2:
    sw3:
      stp.port_priority: 2
  - sw3-sw4
  - sw4:
    sw1:
    stp.cost: 100
  - interfaces:
      - node: sw1
        stp.port_type: edge
)"},
    {"dot", "net.gv", R"(graph {
  sw1; sw2 [protocol=stp]; sw3 [priority=4096]; sw4;
  sw1 -- sw2;
  sw2 -- sw3 [headpriority=32];
  sw3 -- sw4;
  sw4 -- sw1 [cost=100];
  host [kind=host];
  sw1 -- host;
}
)"},
};

TEST(ImportTool, TheStpSettingsOfTheFileReachTheBridges) {
  for (const Source& s : kSettings) {
    SCOPED_TRACE(s.label);
    Folder dir;
    Result r = NewFrom(dir, s);
    ASSERT_EQ(r.exit, 0) << r.err;
    // The expected tree is computed from net.json itself. It would agree even if the import had
    // dropped a setting, so the values are also checked one by one below.
    tree::ExpectTree(dir, "net.json");
    Result run = Rstpsim(dir.path(), {"run", "net.json", "--json"});
    ASSERT_EQ(run.exit, 0) << run.err;
    std::map<std::string, json> by;
    const json facts = json::parse(run.out);
    // Keyed by shape name. Looking up a name that is not there yields a null value, which fails
    // the comparison it is used in.
    for (const json& b : facts["bridges"]) by[b["shape"].get<std::string>()] = b;
    EXPECT_EQ(by["Bridge.sw3"]["priority"], 4096);
    // Bridge identifiers compare by priority first and by number only on a tie. With 4096 on
    // bridge 3 and nothing set on the others, bridge 3 beats bridge 1.
    EXPECT_EQ(by["Bridge.sw1"]["root"], 3) << "the lower priority wins over the lower number";
    // Version 0 is the STP-compatible mode that `stp` asks for on sw2 alone; the other bridges
    // stay at 2, rapid spanning tree.
    EXPECT_EQ(by["Bridge.sw2"]["forceVersion"], 0);
    EXPECT_EQ(by["Bridge.sw1"]["forceVersion"], 2);
    auto port = [&](const char* bridge, int slot) {
      for (const json& p : by[bridge]["ports"])
        if (p["slot"] == slot) return p;
      // A slot that is not found gives a null value, so the checks below fail as a mismatch and do
      // not throw.
      return json();
    };
    // The netlab file gives the port priority in steps of 16, so its 2 means 2 x 16 = 32. The DOT
    // file writes 32 outright, as `headpriority`, which belongs to the second end of the edge:
    // sw3, on its first link.
    EXPECT_EQ(port("Bridge.sw3", 1)["priority"], 32);
    // A cost set on a link goes to both of its ends. The link from sw4 to sw1 is the second one of
    // each, hence slot 2 on both bridges.
    EXPECT_EQ(port("Bridge.sw1", 2)["pathCost"], 100);
    EXPECT_EQ(port("Bridge.sw4", 2)["pathCost"], 100);
    // The netlab file marks this interface as an edge in so many words; in the DOT file it follows
    // from the neighbour being a host.
    EXPECT_EQ(port("Bridge.sw1", 3)["edge"], true);
  }
}

// A file that must be refused. `message` is looked for as a part of standard error, so it may stop
// before the end of the real message, but it has to follow "rstpsim: " directly.
struct Bad {
  const char* label;
  const char* file;
  const char* text;
  const char* message;  // after "rstpsim: "
};

const Bad kBad[] = {
    {"nine interfaces", "lab.clab.yml",
     "topology:\n  nodes:\n    a: {kind: ceos}\n    b: {kind: ceos}\n  links:\n"
     "    - endpoints: [a:e1, b:e1]\n    - endpoints: [a:e2, b:e2]\n    - endpoints: [a:e3, b:e3]\n"
     "    - endpoints: [a:e4, b:e4]\n    - endpoints: [a:e5, b:e5]\n    - endpoints: [a:e6, b:e6]\n"
     "    - endpoints: [a:e7, b:e7]\n    - endpoints: [a:e8, b:e8]\n    - endpoints: [a:e9, b:e9]\n",
     "lab.clab.yml:14: node 'a' has 9 interfaces, more than the 8 port slots of a bridge (the ninth is a:e9)"},
    {"unknown node", "lab.clab.yml",
     "topology:\n  nodes:\n    a: {kind: ceos}\n  links:\n    - endpoints: [\"a:e1\", \"c:e1\"]\n",
     "lab.clab.yml:5: a link to an unknown node 'c'"},
    {"interface twice", "lab.clab.yml",
     "topology:\n  nodes:\n    a: {}\n    b: {}\n    c: {}\n  links:\n"
     "    - endpoints: [\"a:e1\", \"b:e1\"]\n    - endpoints: [\"a:e1\", \"c:e1\"]\n",
     "lab.clab.yml:8: interface a:e1 is used twice"},
    {"host namespace", "lab.clab.yml",
     "topology:\n  nodes:\n    a: {}\n  links:\n    - endpoints: [\"a:e1\", \"host:veth9\"]\n",
     "lab.clab.yml:5: endpoint host:veth9 leaves the lab"},
    {"macvlan link", "lab.clab.yml",
     "topology:\n  nodes:\n    a: {}\n  links:\n    - type: macvlan\n      endpoint: {node: a, interface: e1}\n",
     "lab.clab.yml:5: links of type 'macvlan' are not supported"},
    {"not YAML", "lab.clab.yml", "topology:\n  nodes: [a\n  links: }\n", "lab.clab.yml:3: not YAML"},
    {"no nodes", "lab.clab.yml", "name: x\ntopology:\n  links: []\n", "lab.clab.yml:3: no 'nodes' map under 'topology'"},
    {"bridge priority", "topology.yml", "nodes:\n  a:\n    stp.priority: 70000\nlinks: [a-b]\n",
     "topology.yml:3: stp.priority of node 'a': bridge priority '70000' is not a number from 0 to 65535"},
    {"port cost", "topology.yml", "nodes: [a, b]\nlinks:\n  - a:\n    b:\n    stp.cost: 0\n",
     "topology.yml:5: stp.cost of a link of node 'a': cost '0' is not a number from 1 to 200000000"},
    {"port priority", "topology.yml", "nodes: [a, b]\nlinks:\n  - a:\n      stp.port_priority: 16\n    b:\n",
     "topology.yml:4: stp.port_priority of interface a '16' is not a number from 0 to 15"},
    {"mstp", "topology.yml", "module: [stp]\nstp.protocol: mstp\nnodes: [a]\n",
     "topology.yml:2: stp.protocol mstp is not supported"},
    {"stp disabled", "topology.yml", "nodes:\n  a: {stp.enable: false}\n",
     "topology.yml:2: stp.enable false on node 'a' is not supported"},
    {"lag", "topology.yml", "nodes: [a, b]\nlinks:\n  - a:\n    b:\n    lag.members: [a-b, a-b]\n",
     "topology.yml:5: 'lag' is not supported"},
    {"unknown in dashes", "topology.yml", "nodes: [r1, r2]\nlinks: [r1-r9]\n",
     "topology.yml:2: link 'r1-r9': a link to an unknown node 'r9'"},
    {"edge between bridges", "topology.yml", "nodes: [a, b]\nlinks:\n  - a: {stp.port_type: edge}\n    b:\n",
     "topology.yml:3: a:1 is set as an edge port but links bridge 'a' to 'b'"},
    {"undrawable name", "topology.yml", "nodes: [a.b]\n", "topology.yml:1: node name 'a.b' cannot name a shape"},
    {"dot priority", "net.dot", "graph {\n  a;\n  b [priority=70000];\n  a -- b;\n}\n",
     "net.dot:3: node 'b': bridge priority '70000' is not a number from 0 to 65535"},
    {"dot cost", "net.dot", "graph {\n  a -- b;\n  b -- c [cost=x];\n}\n",
     "net.dot:3: edge b -- c: cost 'x' is not a number from 1 to 200000000"},
    {"dot port twice", "net.dot", "graph {\n  a:p1 -- b:p1;\n  a:p1 -- c;\n}\n", "net.dot:3: interface a:p1 is used twice"},
    {"dot kind", "net.dot", "graph {\n  a [kind=router];\n}\n", "net.dot:2: node 'a' has kind 'router'"},
    {"dot syntax", "net.dot", "graph {\n  a -- b\n  c -- ;\n}\n", "net.dot:3: not a DOT graph: syntax error"},
    {"second graph", "net.dot", "graph a { x -- y }\ngraph b { y -- z }\n",
     "net.dot:2: the file holds a second graph, which is not read"},
    {"second document", "lab.clab.yml", "topology:\n  nodes: {a: {}}\n---\ntopology:\n  nodes: {b: {}}\n",
     "lab.clab.yml:3: a second YAML document, which is not read"},
    // yaml-cpp's LoadAll takes this for documents without end, growing until memory runs out.
    {"endless documents", "lab.clab.yml", ",*n", "lab.clab.yml:1: a second YAML document"},
    {"hub too big", "net.dot",
     "graph {\n  h [kind=hub];\n  h -- b1; h -- b2; h -- b3; h -- b4; h -- b5; h -- b6; h -- b7;\n"
     "  h -- b8; h -- b9; h -- b10; h -- b11; h -- b12; h -- b13;\n}\n",
     "net.dot:2: hub 'h' joins 13 bridge ports, at most 12"},
};

TEST(ImportTool, EachBadFileIsRefusedWithItsLineAndNothingIsWritten) {
  for (const Bad& b : kBad) {
    SCOPED_TRACE(b.label);
    // A new folder for each row, so a net.json found below can only come from this run.
    Folder dir;
    tool::WriteFile(dir / b.file, b.text);
    Result r = Rstpsim(dir.path(), {"new", "--from", b.file, "-o", "net.json"});
    EXPECT_EQ(r.exit, 1) << r.out << r.err;
    EXPECT_TRUE(Has(r.err, std::string("rstpsim: ") + b.message)) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "net.json"));
    // The interface mapping goes to standard output on success, so this also shows that no part of
    // it is printed before the file is refused.
    EXPECT_EQ(r.out, "");
  }
}

TEST(ImportTool, TheFormatIsTheFilesNameOrTheOptionsWord) {
  Folder dir;
  // A DOT graph under a name that says nothing, then on standard input.
  tool::WriteFile(dir / "lab.txt", "graph { a -- b; b -- c; c -- a; }\n");
  // Without --format the ending .txt means the tool's own topology text, whose reader stops at the
  // first word of the graph.
  Result plain = Rstpsim(dir.path(), {"new", "--from", "lab.txt", "-o", "net.json"});
  EXPECT_EQ(plain.exit, 1) << "read as a topology text";
  EXPECT_TRUE(Has(plain.err, "lab.txt:1: unknown line 'graph'")) << plain.err;
  Result dot = Rstpsim(dir.path(), {"new", "--from", "lab.txt", "--format", "dot", "-o", "net.json"});
  EXPECT_EQ(dot.exit, 0) << dot.err;
  // The graph names no ports, so each node's are numbered in the order of its edges: a meets b in
  // the first edge and c in the last.
  EXPECT_TRUE(Has(dot.out, "a:1 -> a.1 (to b)\na:2 -> a.2 (to c)\n")) << dot.out;
  tool::Options in;
  in.has_stdin = true;
  in.stdin_text = "nodes: [x, y]\nlinks: [x-y]\n";
  // Standard input has no file name to judge by, so the format comes from the option.
  Result netlab = Rstpsim(dir.path(), {"new", "--from", "-", "--format", "netlab", "-o", "piped.json"}, in);
  EXPECT_EQ(netlab.exit, 0) << netlab.err;
  EXPECT_TRUE(Has(netlab.out, "x:1 -> x.1 (to y)")) << netlab.out;
  Result bad = Rstpsim(dir.path(), {"new", "--from", "lab.txt", "--format", "gml", "-o", "x.json"});
  // A wrong option is a usage error and exits 2, where a file that cannot be read as its format
  // exits 1.
  EXPECT_EQ(bad.exit, 2);
  EXPECT_TRUE(Has(bad.err, "unknown --format 'gml' (clab, netlab or dot)")) << bad.err;
  EXPECT_FALSE(std::filesystem::exists(dir / "x.json"));
}

// Slots follow the interfaces' natural order, not the order of the links.
TEST(ImportTool, InterfacesTakeSlotsInNaturalOrderAndTheMappingSaysSo) {
  Folder dir;
  tool::WriteFile(dir / "lab.clab.yml", R"(topology:
  nodes: {ceos1: {kind: arista_ceos}, ceos2: {kind: arista_ceos}}
  links:
    - endpoints: ["ceos1:eth10", "ceos2:eth1"]
    - endpoints: ["ceos1:eth2", "ceos2:eth3"]
    - endpoints: ["ceos1:eth9", "ceos2:eth02"]
)");
  Result r = Rstpsim(dir.path(), {"new", "--from", "lab.clab.yml", "-o", "net.json"});
  ASSERT_EQ(r.exit, 0) << r.err;
  // Digits compare as numbers: eth2, eth9, eth10, although eth10 comes first both in the file and
  // in plain text order. On ceos2, eth02 counts as 2 and falls between eth1 and eth3. The whole
  // output is compared, so the order of the lines matters too: by bridge, then by slot.
  EXPECT_EQ(r.out,
            "ceos1:eth2 -> ceos1.1 (to ceos2)\nceos1:eth9 -> ceos1.2 (to ceos2)\nceos1:eth10 -> ceos1.3 (to ceos2)\n"
            "ceos2:eth1 -> ceos2.1 (to ceos1)\nceos2:eth02 -> ceos2.2 (to ceos1)\nceos2:eth3 -> ceos2.3 (to ceos1)\n"
            "net.json: 2 bridges, 3 links, 0 hubs\n");
}

// The file's own positions place the bridges: left to right as given.
TEST(ImportTool, PositionsInTheFilePlaceTheBridges) {
  // Both sources describe one picture, with b left, c in the middle and a right, and c below the
  // others. Their vertical axes run opposite ways: containerlab's y grows downwards, so c has 300
  // against 100, while DOT's grows upwards, so c has 100 against 300. The exclamation mark is
  // Graphviz's sign for a fixed position and must not upset the reading of the number.
  const Source placed[] = {
      {"clab", "lab.clab.yml", R"(topology:
  nodes:
    a: {labels: {graph-posX: "400", graph-posY: "100"}}
    b: {labels: {graph-posX: "100", graph-posY: "100"}}
    c: {labels: {graph-posX: "250", graph-posY: "300"}}
  links:
    - endpoints: ["a:e1", "b:e1"]
    - endpoints: ["b:e2", "c:e1"]
)"},
      {"dot", "lab.dot", "graph { a [pos=\"400,300\"]; b [pos=\"100,300\"]; c [pos=\"250,100!\"]; a -- b; b -- c; }\n"},
  };
  for (const Source& s : placed) {
    SCOPED_TRACE(s.label);
    Folder dir;
    ASSERT_EQ(NewFrom(dir, s).exit, 0);
    std::map<std::string, std::pair<double, double>> pin;
    const json drawing = json::parse(tool::ReadFile(dir / "net.json"));
    for (const json& shape : drawing["pages"][0]["shapes"]) {
      const std::string name = shape["name"];
      // Only the bridges are collected; the page holds other shapes as well.
      if (name.rfind("Bridge.", 0) == 0)
        pin[name] = {std::stod(shape["cells"]["PinX"].get<std::string>()), std::stod(shape["cells"]["PinY"].get<std::string>())};
    }
    // The lookups below would quietly create a missing bridge at 0,0, so all three have to be
    // present first.
    ASSERT_EQ(pin.size(), 3u);
    // From left to right the order is b, c, a, which is neither the order of the names nor that of
    // the file, so a default placement by either would fail. Only the order is checked, as the
    // scale of the drawing is the tool's own choice.
    EXPECT_LT(pin["Bridge.b"].first, pin["Bridge.c"].first);
    EXPECT_LT(pin["Bridge.c"].first, pin["Bridge.a"].first);
    // PinY grows upwards in the drawing, so the greater value is the higher bridge.
    EXPECT_GT(pin["Bridge.a"].second, pin["Bridge.c"].second) << "c is drawn below a and b";
    EXPECT_DOUBLE_EQ(pin["Bridge.a"].second, pin["Bridge.b"].second);
  }
}

}  // namespace
