/*
 * Checks how frames spread over a LAN whose nodes form a ring. Each station owns a node with Hear
 * as its callback; Transmit on one node leads to Hear on the others, which note receiver and frame
 * in the shared heard list. The order of that list is therefore the order of delivery.
 */
#include <gtest/gtest.h>

#include "sim/lan.h"
#include "sim/world.h"

namespace {

// A stand-in for a port: a node owner that records the frames it received.
struct Station : CObject {
  int id = 0;
  std::vector<std::pair<int, int>>* heard = nullptr;  // (receiver, frame)
  Node* node = nullptr;
};

// The subject is the receiving node, not the station, so the station is found through the node's
// owner.
void Hear(CObject* subject, const void* frame, int) {
  auto* station = static_cast<Station*>(static_cast<Node*>(subject)->owner);
  station->heard->push_back({station->id, *static_cast<const int*>(frame)});
}

class LanFixture : public ::testing::Test {
 protected:
  LanFixture() {
    lan = new SimLan(&world, 0x2a);
    for (int i = 0; i < 4; ++i) {
      stations[i].id = i;
      stations[i].heard = &heard;
      stations[i].node = new Node(&stations[i], Hear);
    }
  }
  ~LanFixture() override {
    // Each node leaves the ring before it is deleted, so that no neighbour keeps a pointer to
    // freed memory.
    for (auto& s : stations) {
      s.node->Detach(true);
      delete s.node;
    }
  }
  void Send(int from, int frame) { stations[from].node->Transmit(&frame); }

  SimWorld world{nullptr};
  SimLan* lan = nullptr;
  Station stations[4];
  std::vector<std::pair<int, int>> heard;
};

TEST_F(LanFixture, FrameReachesEveryOtherNodeOnceInAttachOrder) {
  for (int i : {2, 0, 3, 1}) stations[i].node->Attach(lan->node, false);
  Send(0, 7);
  // Attached as 2, 0, 3, 1; without the sender 0 that leaves 2, 3, 1.
  EXPECT_EQ(heard, (std::vector<std::pair<int, int>>{{2, 7}, {3, 7}, {1, 7}}));
  EXPECT_EQ(SimLan::LanNumberOf(stations[3].node), 0x2a);
}

TEST_F(LanFixture, LoneNodeReachesNobody) {
  stations[0].node->Attach(lan->node, false);
  Send(0, 1);
  EXPECT_TRUE(heard.empty());
}

TEST_F(LanFixture, NeverAttachedNodeDoesNotTransmit) {
  int frame = 3;
  EXPECT_FALSE(stations[0].node->Transmit(&frame));
  EXPECT_TRUE(heard.empty());
}

TEST_F(LanFixture, DetachLeavesTheRingAndStillLetsTheNodeTransmitToNobody) {
  for (int i : {0, 1, 2}) stations[i].node->Attach(lan->node, false);
  stations[1].node->Detach(false);
  EXPECT_EQ(SimLan::LanNumberOf(stations[1].node), 0);
  EXPECT_EQ(stations[1].node->next, stations[1].node);
  EXPECT_FALSE(stations[1].node->linkUpA);
  int frame = 5;
  // True although nobody hears it: a node once attached may still send, whereas one never attached
  // gets false.
  EXPECT_TRUE(stations[1].node->Transmit(&frame));
  Send(0, 6);
  EXPECT_EQ(heard, (std::vector<std::pair<int, int>>{{2, 6}}));
}

TEST_F(LanFixture, DetachWithoutHubChangesNothing) {
  Node* n = stations[0].node;
  n->Detach(false);
  EXPECT_EQ(n->next, n);
  EXPECT_FALSE(n->txEnabled);
  EXPECT_EQ(n->txFn, &NoOpCallback);
}

// With true as second argument the node joins the hub but is not enabled to send.
TEST_F(LanFixture, QuietAttachLeavesCallbacksAndFlags) {
  Node* n = stations[0].node;
  n->Attach(lan->node, true);
  EXPECT_EQ(n->hub, lan->node);
  EXPECT_FALSE(n->txEnabled);
  EXPECT_EQ(n->txFn, &NoOpCallback);
}

}  // namespace
