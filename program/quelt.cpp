// Placeholder driver until the main routine lands.
#include "recio/statements.hpp"

int main() {
  recio::start_process();
  recio::stop_program(nullptr, 0);
}
