// The environment a command starts with on POSIX: the program's own, with the program's helper
// folder (its private folder, such as /usr/libexec/quelt, found from the program's own folder)
// at the end of PATH, so that the launcher installed there is found although no one puts that
// folder on PATH, while a program of the same name earlier on PATH still wins.
#pragma once

#include <string>
#include <vector>

namespace recio::platform {

// The folder `relative` names, seen from `folder`: its steps joined to `folder` one by one, a
// ".." taking off `folder`'s last name (the root stays the root), so that "/usr/bin" and
// "../libexec/quelt" give "/usr/libexec/quelt". `folder` is absolute, as the system gives the
// program's own, with no link in it, so the step back names the real parent. Nothing when
// `folder` is empty or not absolute; `folder` itself when `relative` is empty.
std::string helper_folder(const std::string& folder, const std::string& relative);

// `environment` (NAME=value strings, ended by a null pointer) with `folder` appended to PATH.
// A PATH that is not set is `default_path` (the system's standard search path) first. The
// environment stays as it is when `folder` is empty or holds a colon, which PATH cannot name.
std::vector<std::string> command_environment(const char* const* environment, const std::string& folder,
                                             const std::string& default_path);

}  // namespace recio::platform
