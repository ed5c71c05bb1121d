// Read by the layer check's own test, never compiled: a model source that
// includes a drawing header.
#include "sim/world.h"
#include "drawing/render.h"
