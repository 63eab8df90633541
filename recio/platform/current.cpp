#include "recio/platform/platform.hpp"

namespace recio::platform {
namespace {
Platform* installed = nullptr;
}

Platform& current() { return installed != nullptr ? *installed : native(); }

void install(Platform* platform) { installed = platform; }

}  // namespace recio::platform
