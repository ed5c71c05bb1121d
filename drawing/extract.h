// Network extraction: the drawn network becomes bridges, ports and numbered
// LANs in the head world of the page's scenario, and every port learns which
// arrow cells of its segment show it.
//
// Two walks share the drawing's data strings as visit marks: the LAN walk
// (segments and hubs, Data2) numbers every set of segments joined through
// hubs; the attach walk (Data3) reaches bridge bodies and makes them.
// Fresh tags per extraction make marks left by earlier runs count for nothing.
//
// How a rebuild calls it, after ScanPage has filled the settings:
//   auto scenario = std::make_unique<SimScenario>(title);
//   page.m_nextLanNumber = page.m_nextBridgeNumber = 1;
//   host::Status s = drawing::ExtractNetwork(page, *scenario, app, true);
//   if (host::Failed(s)) show drawing::ErrorText(s) and stop;
//   drawing::PrepareHeadWorld(*scenario->head);
//   scenario->AppendStep();  // step 1, the live tail
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "drawing/page_data.h"
#include "drawing/vocabulary.h"
#include "host/host.h"

class SimLan;
class SimScenario;
class SimWorld;
class StpBridge;
class StpPort;

namespace drawing {

// A WalkFrom shape met by the scan, with its text.
struct CStrWf {
  std::string text;
  host::Ref<host::Shape> shape;
};

// The WalkFrom shapes in the order the walk starts from them: by text,
// byte-wise ascending; among equal texts the one inserted later comes first.
class CStrWfArray {
 public:
  void Insert(CStrWf element);
  std::size_t GetSize() const { return m_elements.size(); }
  const CStrWf& operator[](std::size_t i) const { return m_elements[i]; }
  auto begin() const { return m_elements.begin(); }
  auto end() const { return m_elements.end(); }

 private:
  std::vector<CStrWf> m_elements;
};

// The LineWeight formulas for a line end size 0 to 5; null outside it.
const char* SegmentLineWeight(int lineEndSize);
const char* BridgeLineWeight(int lineEndSize);

// Data strings and names as the drawing writes numbers: hexadecimal or
// decimal, optional leading blanks and sign, stopping at the first other
// character; no digits give 0.
std::int32_t ReadHex(const std::string& text);
std::int32_t ReadDecimal(const std::string& text);

// The bridge numbers in use in a world, as runs of consecutive numbers, so
// that moving a number up past those in use takes logarithmic time.
class BridgeNumbers {
 public:
  explicit BridgeNumbers(const SimWorld& world);
  // The candidate, or the next number up from it (wrapping at 32 bits) that
  // is not in use.
  std::int32_t FirstFree(std::int32_t candidate) const;
  void Take(std::int32_t number);

 private:
  std::map<std::int64_t, std::int64_t> m_runs;  // first number -> last number
};

// A bridge number not yet in the world's ring: the request, or for a
// request of 0 the next of 0x111, 0x222, ... 0xEEE taken from `counter`
// (0x911 once the counter is spent), moved up past numbers in use.
std::int32_t AllocateBridgeNumber(const SimWorld& world, std::int32_t requested, int& counter);
// A port number 1 to 255 not yet on the bridge: the request (0 and below
// asking for 1, above 128 for 129), moved up past numbers in use.
std::int32_t AllocatePortNumber(const StpBridge& bridge, std::int32_t requested);

// Walks the drawing of `page` into the head world of `scenario`. The
// application gives the fresh walk tags. A negative status stops at once and
// leaves what was made so far.
Status ExtractNetwork(PageData& page, SimScenario& scenario, host::Application& app, bool firstPass);

// What a rebuild does to the extracted head world before its first step:
// edge flags from the drawing, point-to-point and enabled states from the
// LANs, then the BEGIN pass of every bridge.
void PrepareHeadWorld(SimWorld& head);

// The steps of ExtractNetwork, each returning a status whose negative value
// ends the whole extraction.
class Extractor {
 public:
  Extractor(PageData& page, SimWorld& world) : m_page(page), m_world(world) {}

  Status Run(host::Application& app, bool firstPass);
  Status WalkFromVisit(const host::Ref<host::Shape>& shape);
  // lan 0 is the attach walk; any other the LAN walk numbering with lan.
  Status SegmentVisit(const host::Ref<host::Shape>& segment, std::int32_t lan);
  Status HubVisit(const host::Ref<host::Shape>& hub, std::int32_t lan);
  Status BridgeGroupVisit(const host::Ref<host::Shape>& group);
  Status BridgeVisit(const host::Ref<host::Shape>& body);

 private:
  // Sets Data n to `tag`; `visited` says whether it carried it already. A
  // tag or LAN number that cannot be written would let the walks loop or
  // misnumber, so those failures end extraction like any other host failure.
  Status MarkVisited(const host::Ref<host::Shape>& shape, int n, const std::string& tag, bool& visited);
  Status WriteLanNumber(const host::Ref<host::Shape>& segment, std::int32_t lan);

  enum class VisitKind;
  struct Visit;
  // Runs a visit and every visit it leads to; the visit's status.
  Status Walk(Visit first);
  // Advances a visit, resumed with the status of the visit it made when
  // `returned` is set: true with `call` to make, or false with its status.
  bool Step(Visit& visit, const Status* returned, Visit& call, Status& result);
  // A bridge from its body, up to its ports; `made` stays null when the body
  // was visited before or making failed.
  Status BeginBridge(const host::Ref<host::Shape>& body, StpBridge*& made);
  // Plugs a port into the LAN of the segment just visited through `connect`.
  Status FinishPlug(StpBridge& bridge, const host::Ref<host::Connect>& connect,
                    const host::Ref<host::Shape>& segment);

  // The first LAN of m_world in ring order with that number, as
  // SimWorld::FindLan finds it, from an index of the ring taken at the first
  // call and kept up with every LAN made after it.
  SimLan* FindLan(std::int32_t number);
  SimLan* MakeLan(std::int32_t number);

  PageData& m_page;
  SimWorld& m_world;
  std::optional<BridgeNumbers> m_numbers;  // of m_world, from the first bridge made
  std::optional<std::unordered_map<std::int32_t, SimLan*>> m_lans;
};

}  // namespace drawing
