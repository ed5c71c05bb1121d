#include "addon/library_entry.h"

#include <memory>
#include <string>

#include "addon/addon.h"
#include "addon/display_name.h"

namespace {

// The one add-on object: made by the load message, gone after unload.
std::unique_ptr<CZelAddon> g_addon;

constexpr int kAttributes = 15;
constexpr int kEnabling = 0xFFFF;
constexpr std::size_t kNameLimit = 99;

bool AddressesUs(const host::AddonMessage& message) {
  return g_addon && (message.addon.empty() || message.addon == std::string(kAddonDisplayName).substr(0, kNameLimit));
}

}  // namespace

CZelAddon* LoadedAddon() { return g_addon.get(); }

host::Status AddonLibMain(host::AddonMessage& message) {
  switch (message.code) {
    case host::kAddonLoad:
      if (!g_addon) g_addon = std::make_unique<CZelAddon>();
      return g_addon->Load(message.application);
    case host::kAddonUnload:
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
