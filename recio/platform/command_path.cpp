#include "recio/platform/command_path.hpp"

#include <cstring>

namespace recio::platform {

std::vector<std::string> command_environment(const char* const* environment, const std::string& folder,
                                             const std::string& default_path) {
  std::vector<std::string> result;
  const bool appended = !folder.empty() && folder.find(':') == std::string::npos;
  bool had_path = false;
  for (const char* const* entry = environment; entry != nullptr && *entry != nullptr; ++entry) {
    result.emplace_back(*entry);
    // Every PATH gets it: which of two the interpreter takes is its own affair.
    if (appended && std::strncmp(*entry, "PATH=", 5) == 0) {
      had_path = true;
      result.back() += ":" + folder;
    }
  }
  if (appended && !had_path) result.push_back("PATH=" + default_path + ":" + folder);
  return result;
}

}  // namespace recio::platform
