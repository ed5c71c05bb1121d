// The example drawings of examples/, built with the stencil.
#pragma once

#include <string>
#include <vector>

#include "host/memory_host.h"

namespace host::examples {

struct Example {
  const char* file;  // name under examples/
  Ref<MemDocument> (*build)();
};

// Bridges A and B joined by S1 (slot 1 to slot 1) and by hub H, with S2 from
// A slot 2 to H, S3 from B slot 2 to H and S4 from H to a WalkFrom shape.
Ref<MemDocument> WorkedExample();
// Four bridges in a ring, each segment from one bridge's side to the next.
Ref<MemDocument> RingOfFour();
// One bridge with edge LANs: a segment to a WalkFrom shape, one with a free
// end, a hublet with two WalkFrom shapes, and a port probe on slot 2.
Ref<MemDocument> EdgeLansAndProbe();

const std::vector<Example>& All();

}  // namespace host::examples
