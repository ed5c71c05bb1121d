// Networks described for other tools, read into a `Topology` for `rstpsim
// new --from`: containerlab topologies (*.clab.yml), netlab topologies (with
// their stp module) and Graphviz DOT graphs. Every node becomes a bridge, a
// hub or a host; every interface takes a port slot in natural order of its
// name (eth2 before eth10), and the mapping says which.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "apps/topology/topology.h"

namespace rstpsim {

enum class ImportFormat { kClab, kNetlab, kDot };

struct Imported {
  Topology topology;
  // One line an interface, in the file's names and the drawing's:
  // "ceos1:eth3 -> ceos1.2"; a host's end shows what it became.
  std::vector<std::string> mapping;
  // What the reader decided that the file leaves open, said to the user.
  std::vector<std::string> notes;
};

// By the file's name: *.clab.yml or *.clab.yaml, netlab's topology.yml or
// topology.yaml, *.dot or *.gv; nothing for any other name.
std::optional<ImportFormat> FormatOfPath(const std::string& path);
// "clab", "netlab" or "dot".
std::optional<ImportFormat> FormatOfWord(const std::string& word);

// Each throws TopologyError naming `source`, the line and what is wrong
// ("lab.clab.yml:12: node 'ceos1' has 9 interfaces, more than its 8 port slots").
Imported ReadClab(const std::string& text, const std::string& source);
Imported ReadNetlab(const std::string& text, const std::string& source);
Imported ReadDot(const std::string& text, const std::string& source);
Imported ReadImported(ImportFormat format, const std::string& text, const std::string& source);

}  // namespace rstpsim
