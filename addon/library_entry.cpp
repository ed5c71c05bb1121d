/*
 * Turns the host's messages into calls on the single object held in g_addon, and answers questions
 * about pages. Load creates that object; run, about and help reach it only when it exists and the
 * message addresses it, and otherwise return kMissing. Enumeration needs no object. The
 * current-page functions go through g_addon, while the page check and the results file lookup
 * build temporary page data from the page they are given.
 */
#include "addon/library_entry.h"

#include <memory>
#include <string>

#include "addon/addon.h"
#include "addon/display_name.h"
#include "addon/page_run.h"
#include "addon/test_access.h"
#include "drawing/extract.h"
#include "drawing/page_scan.h"
#include "sim/lan.h"
#include "sim/scenario.h"
#include "sim/world.h"
#include "stp/bridge.h"
#include "stp/port.h"

namespace {

// The one add-on object: made by the load message, gone after unload.
std::unique_ptr<CZelAddon> g_addon;

constexpr int kAttributes = 15;
constexpr int kEnabling = 0xFFFF;
constexpr std::size_t kNameLimit = 99;

// An empty name in the message matches. A given name is compared with the display name cut to
// kNameLimit, the same cut that enumeration hands out.
bool AddressesUs(const host::AddonMessage& message) {
  return g_addon && (message.addon.empty() || message.addon == std::string(kAddonDisplayName).substr(0, kNameLimit));
}

}  // namespace

CZelAddon* LoadedAddon() { return g_addon.get(); }

host::Status AddonLibMain(host::AddonMessage& message) {
  switch (message.code) {
    case host::kAddonLoad:
      // A repeated load keeps the existing object and calls Load on it again.
      if (!g_addon) g_addon = std::make_unique<CZelAddon>();
      return g_addon->Load(message.application);
    case host::kAddonUnload:
      // Without an object this still answers kOk. The status of Unload is dropped, so the object
      // is destroyed either way.
      if (g_addon) {
        (void)g_addon->Unload();
        g_addon.reset();
      }
      return host::kOk;
    case host::kAddonEnumerate:
      message.descriptors.push_back(
          {std::string(kAddonDisplayName).substr(0, kNameLimit), kAttributes, kEnabling, 0, 0});
      return host::kOk;
    case host::kAddonIsEnabled:
      message.enabled = AddressesUs(message) && g_addon->IsEnabled();
      return host::kOk;
    case host::kAddonRun:
      return AddressesUs(message) ? g_addon->Run(message.args) : host::kMissing;
    case host::kAddonAbout:
      return AddressesUs(message) ? g_addon->About() : host::kMissing;
    case host::kAddonHelp:
      return AddressesUs(message) ? g_addon->Help() : host::kMissing;
    default:  // the session's end among them: nothing to do before unload
      return host::kOk;
  }
}

std::optional<PageView> AddonCurrentPage() {
  if (!g_addon || !g_addon->m_pCurrentPage) return std::nullopt;
  return PageView(*g_addon->m_pCurrentPage);
}

bool AddonWatchCalculations(CalcWatch watch) {
  if (!g_addon || !g_addon->m_pCurrentPage) return false;
  g_addon->m_pCurrentPage->Watch(std::move(watch));
  return true;
}

PageCheck AddonCheckPage(host::Page& page, host::Application& app) {
  PageCheck check;
  drawing::PageData data{host::Ref<host::Page>(&page)};
  check.scan = drawing::ScanPage(data);
  if (host::Failed(check.scan)) return check;
  SimScenario scenario(data.m_scenarioTitle.c_str());
  const host::Status extracted = drawing::ExtractNetwork(data, scenario, app, true);
  // The counts stay zero on failure, so a caller must look at scan and extraction before taking
  // zeros for an empty network.
  if (host::Failed(extracted)) {
    check.extraction = extracted;
    return check;
  }
  const SimWorld& w = *scenario.head;
  for (const StpBridge* b : w.Bridges()) {
    ++check.bridges;
    b->ForEachPort([&](const StpPort* p) {
      check.pluggedPorts += p->plugged ? 1 : 0;
      // Testing plugged here as well keeps edgePorts from exceeding pluggedPorts.
      check.edgePorts += p->plugged && p->edgePort ? 1 : 0;
    });
  }
  for ([[maybe_unused]] const SimLan* l : w.Lans()) ++check.lans;
  return check;
}

ResultsPlace AddonResultsFile(host::Page& page, const ResultsRule& rule) {
  drawing::PageData data{host::Ref<host::Page>(&page)};
  if (host::Failed(drawing::ScanPage(data))) return {};
  return PlaceResultsFile(data.m_resultsPath, data.m_scenarioTitle, rule);
}
