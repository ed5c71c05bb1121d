// The add-on library entry: the host loads a library's one entry function
// and sends it messages; the library answers through the message record.
#pragma once

#include <string>
#include <vector>

#include "host/host.h"

namespace host {

enum AddonMessageCode : int {
  kAddonLoad = 0x2000,
  kAddonUnload = 0x2001,
  kAddonEnumerate = 0x3000,  // the library lists its add-ons in `descriptors`
  kAddonIsEnabled = 0x3001,  // the library sets `enabled`
  kAddonRun = 0x3002,        // `args` carries the command text
  kAddonAbout = 0x3003,
  kAddonHelp = 0x3004,
  kAddonEnd = 0x3005,        // the host's session ends; unload follows
};

// What a library says about one of its add-ons.
struct AddonDescriptor {
  std::string name;  // what toolbar buttons and action formulas run
  int attributes = 0;
  int enabling = 0;
  int reserved1 = 0;
  int reserved2 = 0;
};

struct AddonMessage {
  int code = 0;
  Ref<Application> application;
  std::string addon;  // the add-on addressed (run, is-enabled, About, Help)
  std::string args;   // the run's command text
  std::vector<AddonDescriptor> descriptors;
  bool enabled = false;
};

using AddonEntry = Status (*)(AddonMessage& message);

}  // namespace host
