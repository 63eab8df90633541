// The variables the program gives the commands it runs on POSIX, over the environment they
// would inherit: one entry each, in place of every entry of that name.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace recio::platform {

// `environment` (NAME=value strings) with each of `variables` (name to value) in place of the
// entries of its name, at the end in the order of the names.
void put_variables(std::vector<std::string>& environment, const std::map<std::string, std::string>& variables);

}  // namespace recio::platform
