// Walks of the sentinel rings that hold a world's LANs and bridges, a
// bridge's ports, a scenario's worlds, a LAN's nodes and a service's timers.
//
// A ring is singly linked through `next`; an element alone is its own
// successor; a walk goes from the sentinel's successor up to the sentinel.
// The walks read each member's successor before handing the member out, so
// the body may unlink or destroy the member it was given.
#pragma once

#include <cstddef>
#include <iterator>

template <class T>
class RingMembers {
 public:
  class iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = T*;
    using difference_type = std::ptrdiff_t;
    using pointer = T**;
    using reference = T*;

    iterator(T* at, T* end) : at_(at), after_(at == end ? nullptr : at->next) {}
    T* operator*() const { return at_; }
    iterator& operator++() {
      at_ = after_;
      after_ = at_->next;
      return *this;
    }
    bool operator==(const iterator& other) const { return at_ == other.at_; }

   private:
    T* at_;
    T* after_;
  };

  // A null sentinel is an empty ring.
  explicit RingMembers(T* sentinel) : sentinel_(sentinel) {}
  iterator begin() const { return sentinel_ ? iterator(sentinel_->next, sentinel_) : end(); }
  iterator end() const { return iterator(sentinel_, sentinel_); }
  bool empty() const { return !sentinel_ || sentinel_->next == sentinel_; }

 private:
  T* sentinel_;
};

// The members of the ring headed by `sentinel`.
template <class T>
RingMembers<T> MembersOf(T* sentinel) {
  return RingMembers<T>(sentinel);
}

// Walks two rings of the same shape in step (a world and its clone), as
// long as both have members left.
// Whether `pred` holds for some pair; the walk stops at the first.
template <class T, class Pred>
bool AnyPair(T* sentinelA, T* sentinelB, Pred pred) {
  if (!sentinelA || !sentinelB) return false;
  for (T *a = sentinelA->next, *b = sentinelB->next; a != sentinelA && b != sentinelB; a = a->next, b = b->next)
    if (pred(a, b)) return true;
  return false;
}

template <class T, class Fn>
void ForEachPair(T* sentinelA, T* sentinelB, Fn fn) {
  AnyPair(sentinelA, sentinelB, [&](T* a, T* b) {
    fn(a, b);
    return false;
  });
}

// Links the member's predecessor to its successor, found by walking the
// ring from the member itself; the member's own link is left to the caller.
// Returns the predecessor.
template <class T>
T* RingUnlink(T* member) {
  T* prev = member->next;
  while (prev->next != member) prev = prev->next;
  prev->next = member->next;
  return prev;
}

// Inserts a member after the leading members for which `goesAfter` holds:
// the ordered insertion of bridges and ports.
template <class T, class Pred>
void RingInsertOrdered(T* sentinel, T* member, Pred goesAfter) {
  T* prev = sentinel;
  while (prev->next != sentinel && goesAfter(prev->next)) prev = prev->next;
  member->next = prev->next;
  prev->next = member;
}

// Appends a member at the end of the ring, before the sentinel.
template <class T>
void RingAppend(T* sentinel, T* member) {
  T* last = sentinel;
  while (last->next != sentinel) last = last->next;
  last->next = member;
  member->next = sentinel;
}
