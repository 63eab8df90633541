#include "recio/platform/command_path.hpp"

#include <cstring>

namespace recio::platform {

std::string helper_folder(const std::string& folder, const std::string& relative) {
  if (folder.empty() || folder.front() != '/') return {};
  std::string result = folder;
  std::size_t start = 0;
  while (start <= relative.size()) {
    std::size_t end = relative.find('/', start);
    if (end == std::string::npos) end = relative.size();
    const std::string step = relative.substr(start, end - start);
    start = end + 1;
    while (result.size() > 1 && result.back() == '/') result.pop_back();
    if (step.empty() || step == ".") continue;
    if (step == "..") {
      result.erase(result.rfind('/') == 0 ? 1 : result.rfind('/'));
    } else {
      if (result.back() != '/') result += '/';
      result += step;
    }
  }
  return result;
}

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
