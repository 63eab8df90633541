#include "recio/platform/command_variables.hpp"

#include <utility>

namespace recio::platform {

void put_variables(std::vector<std::string>& environment, const std::map<std::string, std::string>& variables) {
  for (const auto& variable : variables) {
    const std::string& name = variable.first;
    // An environment may hold a name twice; which one a command reads is its own affair, so
    // none of the old ones is left.
    std::erase_if(environment, [&name](const std::string& entry) {
      return entry.size() > name.size() && entry[name.size()] == '=' && entry.compare(0, name.size(), name) == 0;
    });
    std::string entry = name;
    entry += '=';
    entry += variable.second;
    environment.push_back(std::move(entry));
  }
}

}  // namespace recio::platform
