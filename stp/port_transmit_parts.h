// What the two revisions' transmissions build alike.
#pragma once

#include <cstdint>

#include "stp/bpdu.h"
#include "stp/identifiers.h"

class StpPort;

// Starts a Configuration or RST BPDU from a zeroed record: its version and
// type, the TC flag while tcWhile runs, the priority vector and the times.
void StartInfoBpdu(const StpPort& p, Bpdu& b, std::uint8_t version, std::uint8_t type, const StpPriVect& vector,
                   const StpTimes& times);
// Starts an RST BPDU so: Proposal, the role, Learning and Forwarding from
// the port, and the Agreement flag as given.
void StartRstBpdu(const StpPort& p, Bpdu& b, const StpPriVect& vector, const StpTimes& times, bool agreement);
