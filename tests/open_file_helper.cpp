// Opens "QUELT.OUT" in the folder given, says with which access, then writes a record to it.
// Run by open_file_test as an unprivileged user, on a file that user may only read.
#include <unistd.h>

#include <string_view>

#include "recio/statements.hpp"
#include "recio/termination.hpp"
#include "recio/units.hpp"

int main(int argc, char** argv) {
  if (argc != 2 || chdir(argv[1]) != 0) return 2;
  recio::start_process();
  recio::open_unit(11, "QUELT.OUT", 9);
  recio::Connection* c = recio::find_unit(11, recio::Direction::output);
  const std::string_view said = c->access == recio::platform::Access::read ? "opened for reading\n"
                                : c->access == recio::platform::Access::write ? "opened for writing\n"
                                                                              : "opened for both\n";
  if (write(1, said.data(), said.size()) < 0) return 2;
  recio::set_statement_kind(recio::StatementKind::write);
  recio::find_unit(11, recio::Direction::output);
  recio::start_output();
  return 0;
}
