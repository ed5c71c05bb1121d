/*
 * Builds sample drawings in memory, each as a function that returns a fresh one-page document. A
 * builder has NewPage make the document and page, drops shapes with Put, then joins them with Link
 * or glues a single end. Shapes must exist before anything is glued to them, and the order of the
 * glue calls matters as well as the geometry.
 */
#include "host/example_drawings.h"

#include "host/stencil.h"
#include "vocabulary/names.h"

namespace host::examples {

namespace {

// A document with one page carrying the page objects and a scenario title.
Ref<MemPage> NewPage(Ref<MemDocument>& doc, const std::string& name) {
  // The caller's reference receives the document, so it stays alive although only the page is
  // returned.
  doc = Ref<MemDocument>(new MemDocument(name));
  Ref<MemPage> page = doc->AddPage("Page-1");
  // Must run before the title lookup below, which dereferences the shape it finds.
  stencil::AddPageObjects(*page);
  (void)page->FindByName(vocabulary::kScenarioTitleSetting.name)->SetText(name + ".txt");
  return page;
}

Ref<MemShape> Put(MemPage& page, Ref<MemShape> shape) {
  page.Drop(shape);
  return shape;
}

// A segment drawn between two connection points and glued at both ends.
Ref<MemShape> Link(MemPage& page, const Ref<MemShape>& a, int a_point, const Ref<MemShape>& b,
                   int b_point) {
  // The coordinates are only placeholders, since both ends are glued to connection points next.
  Ref<MemShape> seg = Put(page, stencil::Segment(0, 0, 1, 0));
  stencil::Glue(seg, true, a, a_point);
  stencil::Glue(seg, false, b, b_point);
  return seg;
}

}  // namespace

Ref<MemDocument> WorkedExample() {
  Ref<MemDocument> doc;
  Ref<MemPage> page = NewPage(doc, "worked_example");
  Ref<MemShape> a = Put(*page, stencil::Bridge(2.0, 3.4));
  Ref<MemShape> b = Put(*page, stencil::Bridge(5.6, 5.6));
  Ref<MemShape> h = Put(*page, stencil::Hub(3.6, 7.2));
  Ref<MemShape> w = Put(*page, stencil::WalkFrom(1.2, 7.6, "1"));
  // Glue order fixes the host's connection order: H sees S2, S3, S4 and A
  // sees S1, S2.
  Link(*page, a, 1, b, 1);   // S1
  Link(*page, a, 2, h, 6);   // S2
  Link(*page, b, 2, h, 10);  // S3
  Link(*page, h, 11, w, 1);  // S4
  return doc;
}

Ref<MemDocument> RingOfFour() {
  Ref<MemDocument> doc;
  Ref<MemPage> page = NewPage(doc, "ring_of_four");
  Ref<MemShape> tl = Put(*page, stencil::Bridge(2.2, 6.6));
  Ref<MemShape> tr = Put(*page, stencil::Bridge(6.0, 6.6));
  Ref<MemShape> br = Put(*page, stencil::Bridge(6.0, 3.4));
  Ref<MemShape> bl = Put(*page, stencil::Bridge(2.2, 3.4));
  // Facing sides pair up as points 4 and 8 along a row, 6 and 2 along a column: tl at (2.2, 6.6)
  // meets tr at (6.0, 6.6) through 4 and 8.
  Link(*page, tl, 4, tr, 8);
  Link(*page, tr, 6, br, 2);
  Link(*page, br, 8, bl, 4);
  Link(*page, bl, 2, tl, 6);
  return doc;
}

Ref<MemDocument> EdgeLansAndProbe() {
  Ref<MemDocument> doc;
  Ref<MemPage> page = NewPage(doc, "edge_lans_and_probe");
  Ref<MemShape> bridge = Put(*page, stencil::Bridge(3.5, 5.4));
  Ref<MemShape> w1 = Put(*page, stencil::WalkFrom(6.2, 5.4, "1"));
  Link(*page, bridge, 4, w1, 1);
  // Glued at one end only, so the other keeps its own position, 1.2, 5.4, level with the bridge.
  Ref<MemShape> loose = Put(*page, stencil::Segment(0, 0, 1.2, 5.4));
  stencil::Glue(loose, true, bridge, 8);
  Ref<MemShape> hublet = Put(*page, stencil::HubletRound(3.5, 3.4));
  Link(*page, bridge, 6, hublet, 1);
  Ref<MemShape> w2 = Put(*page, stencil::WalkFrom(2.3, 2.7, "2"));
  Ref<MemShape> w10 = Put(*page, stencil::WalkFrom(4.7, 2.7, "10"));
  Link(*page, hublet, 4, w2, 1);
  Link(*page, hublet, 2, w10, 1);
  Ref<MemShape> probe = Put(*page, stencil::PortProbe(0, 0, 4.2, 7.0));
  stencil::Glue(probe, true, bridge, 2);
  return doc;
}

const std::vector<Example>& All() {
  // Built once, on the first call; it holds function pointers, so no drawing exists until a build
  // is called.
  static const std::vector<Example> all = {
      {"worked_example.json", WorkedExample},
      {"ring_of_four.json", RingOfFour},
      {"edge_lans_and_probe.json", EdgeLansAndProbe},
  };
  return all;
}

}  // namespace host::examples
