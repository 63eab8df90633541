#include "recio/platform/command_path.hpp"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace recio::platform {

std::string helper_folder(const std::string& folder, const std::string& relative) {
  if (folder.empty() || folder.front() != '/') return {};
  std::string result = folder;
  while (result.size() > 1 && result.back() == '/') result.pop_back();
  for (std::size_t start = 0; start <= relative.size();) {
    const std::size_t slash = std::min(relative.find('/', start), relative.size());
    const std::string_view step(relative.data() + start, slash - start);
    start = slash + 1;
    if (step == "..") {
      const std::size_t last = result.rfind('/');
      result.erase(last == 0 ? 1 : last);
    } else if (!step.empty() && step != ".") {
      if (result != "/") result += '/';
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
