// The command line. The program takes no arguments; it answers the conventional requests for
// its usage and its version, and warns of anything else it is given.
#pragma once

namespace quelt {

// Answers the command line `argv[1]` to `argv[argc - 1]`. "--help" or "-h" anywhere writes the
// usage on standard output, else "--version" anywhere the name and version; the run is then over
// and the result is its exit status (0, or 1 when the answer could not be written). Any other
// arguments are named in one warning line on standard error and the run goes on as without
// them (-1).
int answer_command_line(int argc, const char* const* argv);

}  // namespace quelt
