// A drawing's run against the spanning tree computed apart from the
// simulator: every bridge's root and root path cost, every port's role and
// state, as `run --json` prints them for the last step.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "tests/apps/spanning_tree.h"
#include "tests/apps/tool_runner.h"

namespace tree {

// Compares what `run --json` says of the last step with the tree the
// drawing must converge to.
inline void ExpectTree(const tool::Folder& dir, const std::string& drawing) {
  tool::Result r = tool::Rstpsim(dir.path(), {"run", drawing, "--json"});
  ASSERT_EQ(r.exit, 0) << r.out << r.err;
  const nlohmann::json run = nlohmann::json::parse(r.out);
  EXPECT_EQ(run["outcome"], "settled");
  const auto expected = Expected(nlohmann::json::parse(tool::ReadFile(dir / drawing)));
  ASSERT_EQ(run["bridges"].size(), expected.size());
  for (const auto& b : expected) {
    const nlohmann::json* got = nullptr;
    for (const auto& jb : run["bridges"]) {
      if (jb["shape"] == b.name) got = &jb;
    }
    ASSERT_NE(got, nullptr) << b.name;
    EXPECT_EQ((*got)["number"], b.number) << b.name;
    if (!b.powered) {
      EXPECT_EQ((*got)["power"], "off") << b.name;
      continue;
    }
    EXPECT_EQ((*got)["root"], b.root) << b.name;
    EXPECT_EQ((*got)["rootPathCost"], b.cost) << b.name;
    std::map<int, nlohmann::json> ports;
    for (const auto& jp : (*got)["ports"]) ports[jp["slot"]] = jp;
    for (const auto& [slot, p] : b.ports) {
      ASSERT_TRUE(ports.count(slot)) << b.name << " slot " << slot;
      EXPECT_EQ(ports[slot]["role"], p.role) << b.name << " slot " << slot;
      const bool forwards = p.role == "Root" || p.role == "Designated";
      EXPECT_EQ(ports[slot]["state"], forwards ? "forwarding" : "discarding") << b.name << " slot " << slot;
    }
  }
}

}  // namespace tree
