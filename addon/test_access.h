// The add-on object itself, for tests that look at its state after driving
// it through the entry, and the page state tests set up or change beyond
// the page's own accessors. Front ends use the page operations of
// addon/library_entry.h; a test keeps this header out of them.
#pragma once

#include "addon/page.h"

class CZelAddon;

// The add-on object while the library is loaded, else null.
CZelAddon* LoadedAddon();

struct PageTestAccess {
  static CLinePtrArray& Changes(CZelPage& page) { return page.m_changeList; }
  // The recorder's "before" of the selected segment's begin and end ends.
  static CSegTermMov (&SegBefore(CZelPage& page))[2] { return page.m_segBefore; }
};
