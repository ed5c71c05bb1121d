// The spanning tree that a converged 802.1w network must reach, computed
// straight from a drawing file with none of the simulator's code: bridges
// and their port labels, segments, hubs and the glue between them make LANs;
// the lowest bridge identifier (priority, then number) in each connected
// part is root; every bridge's
// root path cost is the cheapest sum of receiving port costs; each LAN's
// designated port has the best (cost, bridge, port) and the rest follow.
#pragma once

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

namespace tree {

struct Port {
  int slot = 0;
  int cost = 10;
  int priority = 128;
  int lan = -1;
  std::string role;  // Root, Designated, Alternate, Backup
};

struct Bridge {
  std::string name;
  int number = 0;
  int priority = 32768;
  bool powered = true;
  std::map<int, Port> ports;  // plugged slots only
  long cost = -1;             // root path cost; -1 unreached
  int root = 0;
};

inline int Hex(const std::string& s) { return s.empty() ? 0 : std::stoi(s, nullptr, 16); }

inline std::vector<Bridge> Expected(const nlohmann::json& doc) {
  const auto& page = doc["pages"][0];
  std::vector<Bridge> bridges;
  std::map<int, std::pair<int, int>> body_of;  // IBridge id -> (bridge, unused)
  std::map<int, int> hub_of;                   // hub id -> hub index
  std::map<int, std::string> name_of;
  for (const auto& s : page["shapes"]) {
    const std::string name = s["name"];
    name_of[s["id"].get<int>()] = name;
    if (name.rfind("Hub", 0) == 0) hub_of[s["id"]] = static_cast<int>(hub_of.size());
    if (name.rfind("Bridge", 0) != 0) continue;
    Bridge b;
    b.name = name;
    std::map<int, std::pair<int, int>> labels;
    for (const auto& c : s["shapes"]) {
      const std::string n = c["name"];
      if (n.rfind("IBridge", 0) == 0) {
        body_of[c["id"]] = {static_cast<int>(bridges.size()), 0};
        b.powered = !c.contains("cells") || c["cells"].value("LinePattern", "1") != "3";
        if (c.contains("cells") && c["cells"].contains("BridgePriority"))
          b.priority = std::stoi(c["cells"]["BridgePriority"].get<std::string>());
      } else if (n.rfind("IdOfBridge", 0) == 0) {
        b.number = Hex(c.value("data1", ""));
      } else if (n.rfind("PortNumb", 0) == 0) {
        const int slot = std::stoi(n.substr(8, 1));
        const std::string cost = c.value("data2", ""), priority = c.value("data3", "");
        labels[slot] = {cost.empty() || cost == "0" ? 10 : std::stoi(cost), priority.empty() ? 128 : Hex(priority)};
      }
    }
    for (const auto& [slot, cp] : labels) {
      b.ports[slot].slot = slot;
      b.ports[slot].cost = cp.first;
      b.ports[slot].priority = cp.second;
    }
    bridges.push_back(b);
  }
  // Segments and hubs as a graph of LAN pieces: each segment is a node, a
  // hub joins its segments into one LAN.
  std::map<int, std::vector<std::pair<int, std::string>>> ends;  // segment -> (to, cell)
  for (const auto& c : page["connections"]) ends[c["from"]].push_back({c["to"], c["toCell"]});
  std::map<int, int> parent;
  std::function<int(int)> find = [&](int x) { return parent[x] == x ? x : parent[x] = find(parent[x]); };
  for (const auto& [seg, e] : ends) parent[seg] = seg;
  std::map<int, int> hub_first;
  for (const auto& [seg, e] : ends) {
    for (const auto& [to, cell] : e) {
      if (!hub_of.count(to)) continue;
      if (hub_first.count(to)) {
        parent[find(seg)] = find(hub_first[to]);
      } else {
        hub_first[to] = seg;
      }
    }
  }
  for (const auto& [seg, e] : ends) {
    for (const auto& [to, cell] : e) {
      auto it = body_of.find(to);
      if (it == body_of.end()) continue;
      Bridge& b = bridges[static_cast<std::size_t>(it->second.first)];
      b.ports[std::stoi(cell.substr(13))].lan = find(seg);
    }
  }
  for (auto& b : bridges) {
    for (auto it = b.ports.begin(); it != b.ports.end();) it = it->second.lan < 0 ? b.ports.erase(it) : std::next(it);
  }
  // Bellman-Ford over LANs among powered bridges: relax until nothing changes.
  std::map<int, std::vector<std::pair<int, int>>> on_lan;  // lan -> (bridge, slot)
  for (std::size_t i = 0; i < bridges.size(); ++i) {
    if (!bridges[i].powered) continue;
    for (const auto& [slot, p] : bridges[i].ports) on_lan[p.lan].push_back({static_cast<int>(i), slot});
  }
  // Each connected part elects the lowest bridge identifier it holds.
  std::vector<int> part(bridges.size(), -1);
  for (std::size_t i = 0; i < bridges.size(); ++i) {
    if (!bridges[i].powered || part[i] >= 0) continue;
    std::vector<int> stack = {static_cast<int>(i)};
    part[i] = static_cast<int>(i);
    while (!stack.empty()) {
      const int b = stack.back();
      stack.pop_back();
      for (const auto& [slot, p] : bridges[static_cast<std::size_t>(b)].ports) {
        for (const auto& [o, os] : on_lan[p.lan]) {
          if (part[static_cast<std::size_t>(o)] < 0) {
            part[static_cast<std::size_t>(o)] = static_cast<int>(i);
            stack.push_back(o);
          }
        }
      }
    }
  }
  for (std::size_t i = 0; i < bridges.size(); ++i) {
    if (!bridges[i].powered) continue;
    std::pair<int, int> root{bridges[i].priority, bridges[i].number};
    for (std::size_t j = 0; j < bridges.size(); ++j) {
      if (part[j] == part[i]) root = std::min(root, std::pair{bridges[j].priority, bridges[j].number});
    }
    bridges[i].root = root.second;
    if (root.second == bridges[i].number) bridges[i].cost = 0;
  }
  for (bool changed = true; changed;) {
    changed = false;
    for (auto& b : bridges) {
      if (!b.powered) continue;
      for (const auto& [slot, p] : b.ports) {
        for (const auto& [o, os] : on_lan[p.lan]) {
          const Bridge& other = bridges[static_cast<std::size_t>(o)];
          if (&other == &b || other.cost < 0) continue;
          if (b.cost < 0 || other.cost + p.cost < b.cost) {
            b.cost = other.cost + p.cost;
            changed = true;
          }
        }
      }
    }
  }
  // Designated port of each LAN, then each bridge's root port, then roles.
  using Vec = std::tuple<long, int, int, int, int>;  // cost, bridge priority and number, port priority and number
  auto port_vec = [&](int b, int slot) {
    const Bridge& br = bridges[static_cast<std::size_t>(b)];
    return Vec{br.cost, br.priority, br.number, br.ports.at(slot).priority, slot};
  };
  std::map<int, std::pair<int, int>> designated;
  for (const auto& [lan, members] : on_lan) {
    auto best = members.front();
    for (const auto& m : members) {
      if (port_vec(m.first, m.second) < port_vec(best.first, best.second)) best = m;
    }
    designated[lan] = best;
  }
  for (std::size_t i = 0; i < bridges.size(); ++i) {
    Bridge& b = bridges[i];
    if (!b.powered) continue;
    int root_slot = 0;
    std::tuple<long, int, int, int, int, int, int> best{};
    for (const auto& [slot, p] : b.ports) {
      const auto [db, ds] = designated[p.lan];
      if (db == static_cast<int>(i)) continue;
      const auto [dc, dpri, dn, dp, dnum] = port_vec(db, ds);
      const std::tuple<long, int, int, int, int, int, int> v{dc + p.cost, dpri, dn, dp, dnum, p.priority, slot};
      if (root_slot == 0 || v < best) {
        best = v;
        root_slot = slot;
      }
    }
    if (b.cost == 0) root_slot = 0;
    for (auto& [slot, p] : b.ports) {
      const auto [db, ds] = designated[p.lan];
      if (db == static_cast<int>(i) && ds == slot) {
        p.role = "Designated";
      } else if (slot == root_slot) {
        p.role = "Root";
      } else if (db == static_cast<int>(i)) {
        p.role = "Backup";
      } else {
        p.role = "Alternate";
      }
    }
  }
  return bridges;
}

}  // namespace tree
