// The add-on object itself, for tests that look at its state after driving
// it through the entry. Front ends use the page operations of
// addon/library_entry.h; a test keeps this header out of them.
#pragma once

class CZelAddon;

// The add-on object while the library is loaded, else null.
CZelAddon* LoadedAddon();
