// A BPDU as the octets 802.1w puts on the wire: Configuration (35 octets),
// Topology Change Notification (4) and RST (36) BPDUs.
#pragma once

#include <cstdint>
#include <vector>

#include "stp/bpdu.h"

// The octets of the BPDU, from the Protocol Identifier on: version, type,
// flags, root identifier, root path cost, bridge identifier, port
// identifier, the four times in 1/256 s and, for RST BPDUs, Version 1
// Length. A TCN BPDU ends after its type; a type the system does not build
// is encoded as far as a Configuration BPDU goes.
std::vector<std::uint8_t> EncodeBpdu(const Bpdu& b);
