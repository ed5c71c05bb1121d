// A page as a reader's browser leaves it: loaded in headless Chromium, its
// scripts run, its DOM and console lines read back.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace headless {

// chromium on PATH, or the browser RSTPSIM_CHROMIUM names.
inline std::string Browser() {
  if (const char* given = std::getenv("RSTPSIM_CHROMIUM")) return given;
  for (const char* name : {"chromium", "chromium-browser"}) {
    const std::string command = std::string("command -v ") + name + " >/dev/null 2>&1";
    if (std::system(command.c_str()) == 0) return name;
  }
  return {};
}

struct PageLoad {
  std::string dom;
  std::string console;  // the browser's console lines
  int status = -1;
};

// Loads the page headless and returns the DOM after its scripts ran; the
// browser's profile and output go into `work`.
inline PageLoad Load(const std::filesystem::path& page, const std::filesystem::path& work, const std::string& fragment = {}) {
  const std::string browser = Browser();
  EXPECT_FALSE(browser.empty()) << "no chromium (bash scripts/setup installs it)";
  PageLoad load;
  if (browser.empty()) return load;
  const auto profile = work / "profile", dom = work / "dom.html", log = work / "log.txt";
  std::filesystem::remove_all(profile);
  std::string command = "'" + browser +
                        "' --headless --disable-gpu --disable-quic --no-first-run --disable-background-networking"
                        " --disable-component-update --disable-sync --user-data-dir='" +
                        profile.string() + "'";
  if (::geteuid() == 0) command += " --no-sandbox";  // Chromium will not start as root otherwise
  command += " --enable-logging=stderr --v=0 --virtual-time-budget=2000 --dump-dom 'file://" + page.string() +
             fragment + "' >'" + dom.string() + "' 2>'" + log.string() + "'";
  load.status = std::system(command.c_str());
  std::ifstream d(dom), l(log);
  std::stringstream ds;
  ds << d.rdbuf();
  load.dom = ds.str();
  for (std::string line; std::getline(l, line);)
    if (line.find("CONSOLE") != std::string::npos) load.console += line + "\n";
  return load;
}

}  // namespace headless
