// What the program writes, byte for byte, as the end-to-end tests expect it: the dialogue, the
// final message, the files' fixed lines, the everyday answers with their rows, and the reports
// the tests meet most.
#pragma once

#include <string>

#include "run_time_report.hpp"

namespace quelt::testing {

inline const std::string PROMPT_SWEEP = " TEMPERATURA INICIAL, INCREMENTO Y FINAL";
inline const std::string PROMPT_MODES = " N\xFAmero de modos INDEPENDIENTES";
inline const std::string PROMPT_PAIRS = "Temp. de Einstein y degeneraci\xF3n";
// The two prompts with an accented letter as a terminal in a UTF-8 locale (and a Windows
// console shown on one) gets them: ú C3 BA, ó C3 B3 in place of the single bytes FA and F3.
inline const std::string PROMPT_MODES_UTF8 = " N\xC3\xBAmero de modos INDEPENDIENTES";
inline const std::string PROMPT_PAIRS_UTF8 = "Temp. de Einstein y degeneraci\xC3\xB3n";
inline const std::string STOP = " Resultados en QUELT.OUT\r\n";
inline const std::string HEADER = "    T(K)     Cv/R\r\n";
inline const std::string PLOT_LINE = " plot '-' with lines\r\n";
// The plot script's last line, written once the sweep has ended without a fault.
inline const std::string PLOT_END = " e\r\n";

// The three prompts with the line ends that follow them on redirected output.
inline const std::string DIALOGUE = PROMPT_SWEEP + "\r\n" + PROMPT_MODES + "\r\n" + PROMPT_PAIRS;
inline const std::string DIALOGUE_UTF8 = PROMPT_SWEEP + "\r\n" + PROMPT_MODES_UTF8 + "\r\n" + PROMPT_PAIRS_UTF8;
// What the console shows of a whole run when input or output is redirected: each prompt on a
// line of its own, the message on its own line, then the empty line of the exit.
inline const std::string REDIRECTED = DIALOGUE + "\r\n" + STOP + "\r\n";
// What the program writes of a whole run on a terminal (the answers are the terminal's echo).
inline const std::string TRANSCRIPT = DIALOGUE + "\r\n" + STOP;

// The everyday answers (50 K to 200 K in steps of 50 K, one mode of 300 K and degeneracy 3) and
// the rows they give in either file.
inline const std::string EXAMPLE = "50 50 200\n1\n300 3\n";
inline const std::string EXAMPLE_ROWS =
    "    50.000      .269\r\n"
    "   100.000     1.489\r\n"
    "   150.000     2.172\r\n"
    "   200.000     2.496\r\n";

// The reports of the console's input and of the arithmetic faults.
inline const std::string END_OF_FILE = report("F6501: READ(CON)", "end of file");
inline const std::string NOT_A_REAL = report("F6103: READ(CON)", "syntax error: the value is not a real number");
inline const std::string TOO_LONG_A_VALUE =
    report("F6103: READ(CON)", "syntax error: the value is longer than 260 characters");
inline const std::string NOT_AN_INTEGER =
    report("F6101: READ(CON)", "syntax error: an integer value holds a character it may not hold");
inline const std::string FAULT_INVALID = report("M6101: MATH", "floating-point error: invalid");
inline const std::string FAULT_DIVIDE_BY_ZERO = report("M6103: MATH", "floating-point error: divide by zero");
inline const std::string FAULT_OVERFLOW = report("M6104: MATH", "floating-point error: overflow");

}  // namespace quelt::testing
