// The library's one entry: the host sends every add-on message here, as it
// would to a loaded add-on library. Front ends load it with
//   app->LoadLibrary(AddonLibMain);
// and from then on reach the add-on only through the host: buttons, shape
// action rows, RunAddon and the drawing's events.
#pragma once

#include "host/addon_entry.h"

host::Status AddonLibMain(host::AddonMessage& message);

class CZelAddon;
// The add-on object while the library is loaded, else null; for tests that
// look at its state after driving it through the entry.
CZelAddon* LoadedAddon();
