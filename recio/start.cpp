#include "recio/platform/platform.hpp"
#include "recio/statements.hpp"
#include "recio/units.hpp"

namespace recio {

void start_process() {
  platform::current().start();
  init_units();
}

}  // namespace recio
