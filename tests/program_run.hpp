// What the end-to-end tests of the program share: the program under test, and its start with
// a stand-in plotter first on PATH. What it writes is in program_texts.hpp.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "process.hpp"

namespace quelt::testing {

// Whether the program runs under Wine, where a few things cannot be shown (see the skips).
inline bool under_wine() {
  const char* prefix = std::getenv("QUELT_RUN_PREFIX");
  return prefix != nullptr && std::string(prefix).find("wine") != std::string::npos;
}

// The program under test: the build QUELT_PROGRAM names, else the one built beside the tests.
inline std::filesystem::path program() {
  const char* named = std::getenv("QUELT_PROGRAM");
  return named != nullptr && *named != '\0' ? std::filesystem::path(named) : bin_folder() / "quelt";
}

// The name a Windows program under Wine gives a folder of this system: the root is drive Z.
inline std::string windows_path(const std::filesystem::path& path) {
  std::string name = "Z:" + path.string();
  std::replace(name.begin(), name.end(), '/', '\\');
  return name;
}

// Puts the stand-in plotter `script` in `stubs`, the folder run_program puts first on PATH,
// where the program's command finds it as "wgnuplot".
inline void stand_in_plotter(const Folder& stubs, const std::string& script,
                             std::filesystem::perms mode = std::filesystem::perms::owner_all) {
  stubs.write("wgnuplot", script);
  std::filesystem::permissions(stubs / "wgnuplot", mode);
}

// Runs the program (or `which`, a copy of it) in `folder` as `how` says, with the stand-in
// plotter of `stubs` first on PATH and no display.
inline Outcome run_program(const Folder& folder, const Folder& stubs, Launch how,
                           const std::filesystem::path& which = program()) {
  // The console's bytes do not depend on the locale of whoever runs the tests; a test that gives
  // a locale of its own overrides this one.
  how.environment.insert(how.environment.begin(), "LC_ALL=C");
  how.environment.push_back("PATH=" + stubs.path().string() + ":" + std::getenv("PATH"));
  how.environment.push_back("DISPLAY=");
  // Wine takes its PATH from its own settings; WINEPATH puts folders in front of it.
  if (under_wine()) how.environment.push_back("WINEPATH=" + windows_path(stubs.path()));
  return run(which, folder, how);
}

}  // namespace quelt::testing
