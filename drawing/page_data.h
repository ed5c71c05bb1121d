// A page as the drawing model reads and fills it: the settings and marker
// shapes the settings scan finds, and what network extraction keeps between
// its calls. Plain data; the page controller holds one for its page.
#pragma once

#include <string>

#include "host/host.h"

namespace drawing {

// The longest a calculation may run: 24 hours of simulated time. Longer asks
// hold the steps of a run nobody waits for.
inline constexpr int kMaxBackstopSecs = 24 * 60 * 60;

// The page's settings (the setting shapes' values). Unset until the first
// scan of a rebuild fills them, and not read before.
struct PageSettings {
  int m_actListHeight = 0;
  int m_actListWidth = 0;
  int m_txHoldCount = 0;
  int m_maxAge = 0;     // ms
  int m_helloTime = 0;  // ms
  int m_fwdDelay = 0;   // ms
  int m_stabilitySecs = 0;
  int m_protocol = 0;  // 0: 802.1w D8, 1: 802.1D-2004
  int m_randomSeed = 0;
  int m_backstopSecs = 0;  // at most kMaxBackstopSecs
  std::string m_resultsPath;
  std::string m_scenarioTitle;
  int m_lineEndSize = 0;
  bool m_showLanIds = false;
  bool m_listTxBpdus = false;
  bool m_listRxBpdus = false;
  int m_showTxBpdus = 0;  // 0 none, 1 all, 2 proposal/agreement only
  int m_showPortIds = 0;
  bool m_showRootBridgePathCost = false;
  // Whether rendering writes each bridge's number; every scan sets it.
  bool m_writeBridgeIds = false;
};

// The page's marker shapes, each possibly empty.
struct PageMarkers {
  host::Ref<host::Shape> m_versionShape;
  host::Ref<host::Shape> m_timeShape;
  host::Ref<host::Shape> m_stepShape;
  host::Ref<host::Shape> m_changeListShape;
  host::Ref<host::Shape> m_activityListShape;
  host::Ref<host::Shape> m_probeShape;
  host::Ref<host::Shape> m_probeOutputShape;
};

// Kept by network extraction between its calls: the first-pass flag, the
// walk's fresh visit tags and the counters that number LANs and bridges.
struct ExtractionState {
  bool m_extractFirstPass = false;
  std::string m_walkTag1;
  std::string m_walkTag2;
  int m_nextLanNumber = 1;
  int m_nextBridgeNumber = 1;
};

// One page of the drawing with what the scan and extraction keep of it.
struct PageData : PageSettings, PageMarkers, ExtractionState {
  PageData() = default;
  explicit PageData(host::Ref<host::Page> page) : m_page(std::move(page)) {}

  host::Ref<host::Page> m_page;
};

}  // namespace drawing
