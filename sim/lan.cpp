/*
 * Connects nodes through circular lists: each numbered LAN has a hub node, and attached nodes are
 * linked behind it through `next`. After a non-quiet attach, Transmit leads to LanBroadcastFn,
 * which walks the ring from the hub and calls the other nodes' rxFn directly. A node finds its LAN
 * through its hub's owner, so copying and archiving must carry these links consistently.
 */
#include "sim/lan.h"

#include "sim/archive.h"
#include "sim/world.h"

SIM_IMPLEMENT_SERIAL(Node, CObject)
SIM_IMPLEMENT_SERIAL(SimLan, CObject)

Node::Node() = default;

Node::Node(CObject* owner_, SimCallback rxFn_, SimCallback linkHookA_, SimCallback linkHookB_)
    : self(this), owner(owner_), next(this), rxFn(rxFn_), linkHookA(linkHookA_), linkHookB(linkHookB_) {}

void Node::Serialize(Archive& ar) {
  ar.IoRef(self);
  ar.IoAnyRef(owner);
  ar.IoRef(next);
  ar.IoRef(hub);
  ar.IoRef(spare);
  // The size must match the calls inside: four callbacks and four flags. A field added here also
  // belongs in CopyFrom.
  ar.IoPlain(4 * kArchivedCallback + 4 * kArchivedBool, [this](auto& io) {
    io(rxFn);
    io(txFn);
    io(linkHookA);
    io(linkHookB);
    io(linkUpA);
    io(linkUpB);
    io(linkUpC);
    io(txEnabled);
  });
}

void Node::CopyFrom(const Node& from, ObjectCopy& copy) {
  self = copy.Of(from.self);
  owner = copy.Of(from.owner);
  next = copy.Of(from.next);
  hub = copy.Of(from.hub);
  spare = copy.Of(from.spare);
  rxFn = ObjectCopy::Callback(from.rxFn);
  txFn = ObjectCopy::Callback(from.txFn);
  linkHookA = ObjectCopy::Callback(from.linkHookA);
  linkHookB = ObjectCopy::Callback(from.linkHookB);
  linkUpA = from.linkUpA;
  linkUpB = from.linkUpB;
  linkUpC = from.linkUpC;
  txEnabled = from.txEnabled;
}

void Node::MoveRefs(BlockCopy& copy) {
  copy.Ref(self);
  copy.Ref(owner);
  copy.Ref(next);
  copy.Ref(hub);
  copy.Ref(spare);
}

// Callbacks are taken from the source node again, since MoveRefs handles only the object
// references.
void Node::SettleMoved(const Node& from, BlockCopy&) {
  rxFn = ObjectCopy::Callback(from.rxFn);
  txFn = ObjectCopy::Callback(from.txFn);
  linkHookA = ObjectCopy::Callback(from.linkHookA);
  linkHookB = ObjectCopy::Callback(from.linkHookB);
}

// Appends at the end of the ring, so frames arrive in order of attachment: hub, A, B becomes hub,
// A, B, C. The node must not be in a ring already. A quiet attach changes the links alone, leaving
// flags, txFn and hooks untouched.
void Node::Attach(Node* hubNode, bool quiet) {
  hub = hubNode;
  Node* last = hubNode;
  while (last->next != hubNode) last = last->next;
  last->next = this;
  next = hubNode;
  if (quiet) return;
  linkUpA = linkUpB = linkUpC = txEnabled = true;
  txFn = LanBroadcastFn;
  linkHookA(this, nullptr, 1);
  linkHookB(this, nullptr, 1);
}

// Does nothing on an unattached node, so the hooks do not run twice. They run after unlinking,
// when hub is already null.
void Node::Detach(bool quiet) {
  if (!hub) return;
  Node* prev = hub;
  while (prev->next != this) prev = prev->next;
  prev->next = next;
  next = this;
  hub = nullptr;
  if (quiet) return;
  linkUpA = linkUpB = linkUpC = false;
  // A detached port may still transmit: its frames simply reach nobody.
  txEnabled = true;
  txFn = LanBroadcastFn;
  linkHookA(this, nullptr, 0);
  linkHookB(this, nullptr, 0);
}

bool Node::Transmit(const void* frame) {
  if (!txEnabled) return false;
  txFn(this, frame, 0);
  return true;
}

void LanBroadcastFn(CObject* senderObject, const void* frame, int) {
  Node* sender = static_cast<Node*>(senderObject);
  Node* hub = sender->hub;
  if (!hub) return;
  // Starting after the hub leaves it out. `next` is read after rxFn returns, so a receiver must
  // not detach itself: its `next` would then point to itself and the walk would never end.
  for (Node* n = hub->next; n != hub; n = n->next)
    if (n != sender) n->rxFn(n, frame, 0);
}

SimLan::SimLan() = default;

SimLan::SimLan(SimWorld* world_, std::int32_t number_) : number(number_), world(world_), next(this) {
  node = new Node(this, NoOpCallback);
  // The hub is its own hub, which lets LanNumberOf work on it too.
  node->hub = node;
  world->AddLan(this);
}

SimLan* SimLan::MakeSentinel(SimWorld* world) {
  SimLan* lan = new SimLan;
  lan->world = world;
  lan->next = lan;
  return lan;
}

SimLan::~SimLan() {
  if (ObjectArena::TearingDown()) return;
  delete node;
  // Unlinking is skipped for the list's sentinel, for a world being destroyed and for a LAN alone
  // in its ring.
  if (world && world->lans != this && !world->destroying && next && next != this) world->RemoveLan(this);
}

void SimLan::Serialize(Archive& ar) {
  ar.Io32(number);
  ar.IoRef(node);
  ar.IoRef(world);
  ar.IoRef(next);
  ar.Io32(spare);
}

void SimLan::CopyFrom(const SimLan& from, ObjectCopy& copy) {
  number = from.number;
  node = copy.Of(from.node);
  world = copy.Of(from.world);
  next = copy.Of(from.next);
  spare = from.spare;
}

void SimLan::MoveRefs(BlockCopy& copy) {
  copy.Ref(node);
  copy.Ref(world);
  copy.Ref(next);
}

std::int32_t SimLan::LanNumberOf(const Node* node) {
  if (!node || !node->hub) return 0;
  // Every BPDU traced or logged asks: the class is read, not cast to.
  const CObject* owner = node->hub->owner;
  if (!owner || !owner->IsKindOf(SIM_RUNTIME_CLASS(SimLan))) return 0;
  return static_cast<const SimLan*>(owner)->number;
}
