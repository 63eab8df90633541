// The environment a command starts with on POSIX: the program's own, with the program's folder
// at the end of PATH, so that the launcher installed beside the program is found even where
// that folder is not on PATH, while a program of the same name earlier on PATH still wins.
#pragma once

#include <string>
#include <vector>

namespace recio::platform {

// `environment` (NAME=value strings, ended by a null pointer) with `folder` appended to PATH.
// A PATH that is not set is `default_path` (the system's standard search path) first. The
// environment stays as it is when `folder` is empty or holds a colon, which PATH cannot name.
std::vector<std::string> command_environment(const char* const* environment, const std::string& folder,
                                             const std::string& default_path);

}  // namespace recio::platform
