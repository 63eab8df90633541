// The file of measured points the plotter draws with the curve, named by --data or by
// QUELT_DATA, with the unit of its heat capacities from --data-unit or QUELT_DATA_UNIT. The
// program only hands them on: the plotter launcher reads the points and fits them. One
// implementation per system: measured_data_posix.cpp, measured_data_win32.cpp.
#pragma once

#include "options.hpp"

namespace quelt {

// The units the launcher takes for the file's heat capacities besides R, the default.
constexpr const char* DATA_UNITS[] = {"J", "cal"};

// Checks, before the dialogue, that the file given can be opened for reading and that the unit
// is one the launcher takes, and puts the file's full path (QUELT_DATA) and the unit
// (QUELT_DATA_UNIT) into the plot command's environment; a file or a unit refused is told in
// one line on standard error, and the command then gets no file (QUELT_DATA empty). Where the
// launcher that draws the points is not the program's, the options are only acknowledged.
void pass_measured_data(const CommandLine& given);

}  // namespace quelt
