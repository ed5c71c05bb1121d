// LAN segments and the attachment nodes that join ports to them.
//
// A LAN's own node heads a ring of the attached port nodes; a frame one node
// transmits is handed at once to every other node of the ring, in attach
// order. Nodes know nothing of BPDUs: the port installs the callbacks.
#pragma once

#include <cstdint>

#include "sim/callbacks.h"
#include "sim/object.h"

class SimWorld;

class Node : public CObject {
  SIM_DECLARE_SERIAL(Node)
 public:
  Node();  // loading
  Node(CObject* owner, SimCallback rxFn, SimCallback linkHookA = NoOpCallback,
       SimCallback linkHookB = NoOpCallback);
  void Serialize(Archive& ar) override;
  void CopyFrom(const Node& from, ObjectCopy& copy);
  void MoveRefs(BlockCopy& copy);
  void SettleMoved(const Node& from, BlockCopy& copy);
  static constexpr bool kOwnsNoStorage = true;

  void Attach(Node* hubNode, bool quiet);
  void Detach(bool quiet);
  // False, and nothing sent, while transmission is not enabled.
  bool Transmit(const void* frame);
  bool IsAttached() const { return hub != nullptr; }

  Node* self = nullptr;
  CObject* owner = nullptr;
  Node* next = nullptr;
  Node* hub = nullptr;
  Node* spare = nullptr;
  SimCallback rxFn = NoOpCallback;
  SimCallback txFn = NoOpCallback;
  SimCallback linkHookA = NoOpCallback;
  SimCallback linkHookB = NoOpCallback;
  bool linkUpA = false;
  bool linkUpB = false;
  bool linkUpC = false;
  bool txEnabled = false;
};

// Hands the frame to every node of the sender's LAN but the sender.
void LanBroadcastFn(CObject* sender, const void* frame, int flag);

class SimLan : public CObject {
  SIM_DECLARE_SERIAL(SimLan)
 public:
  SimLan();  // loading
  SimLan(SimWorld* world, std::int32_t number);
  static SimLan* MakeSentinel(SimWorld* world);
  ~SimLan() override;
  void Serialize(Archive& ar) override;
  void CopyFrom(const SimLan& from, ObjectCopy& copy);
  void MoveRefs(BlockCopy& copy);
  // Every field is archived as it is.
  void SettleMoved(const SimLan&, BlockCopy&) {}
  static constexpr bool kOwnsNoStorage = true;

  bool IsSentinel() const { return node == nullptr; }
  // The number of the LAN whose hub the node hangs on; 0 when detached.
  static std::int32_t LanNumberOf(const Node* node);

  std::int32_t number = 0;
  Owned<Node> node = nullptr;
  SimWorld* world = nullptr;
  SimLan* next = nullptr;
  std::int32_t spare = 0;
};
