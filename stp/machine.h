// The one driver of a port's state machines.
//
// A machine is two functions of its state. `enter` runs a state's entry
// actions and returns the state the machine goes on in: the state itself,
// or, for a state that passes straight on, the state it hands over to,
// which is entered in turn. `exit` returns where the first transition out
// of a state that holds leads, or nothing when none holds. The machine runs
// until no transition holds; a machine that keeps moving is a cycle in its
// tables, a fault of this code, and reaching the cap throws.
#pragma once

#include <cstdint>
#include <optional>

class StpPort;

inline constexpr int kMachineTransitionCap = 64;

[[noreturn]] void TransitionCapReached(const char* machine, const StpPort& port);

// An entry function that also counts its entries in `moves`: a pass of the
// machines that entered no state changed nothing, so a second pass would
// find the same and enter none either.
template <class Enter>
auto CountingEntries(std::uint32_t& moves, Enter enter) {
  return [&moves, enter](auto s) {
    ++moves;
    return enter(s);
  };
}

// Enters s and every state it passes on to; returns the state it stays in.
template <class State, class Enter>
State EnterState(State s, Enter&& enter) {
  for (;;) {
    const State after = enter(s);
    if (after == s) return s;
    s = after;
  }
}

// Runs the machine from `state` until no transition holds.
template <class State, class Exit, class Enter>
State RunMachine(const char* machine, const StpPort& port, State state, Exit&& exit, Enter&& enter) {
  for (int transitions = 0;; ++transitions) {
    if (transitions == kMachineTransitionCap) TransitionCapReached(machine, port);
    const std::optional<State> to = exit(state);
    if (!to) return state;
    state = EnterState(*to, enter);
  }
}
