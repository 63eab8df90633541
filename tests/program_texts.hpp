// What the program writes, byte for byte, as the end-to-end tests expect it.
#pragma once

#include <string>

namespace quelt::testing {

inline const std::string PROMPT_SWEEP = " TEMPERATURA INICIAL, INCREMENTO Y FINAL";
inline const std::string PROMPT_MODES = " N\xFAmero de modos INDEPENDIENTES";
inline const std::string PROMPT_PAIRS = "Temp. de Einstein y degeneraci\xF3n";
inline const std::string STOP = " Resultados en QUELT.OUT\r\n";
inline const std::string HEADER = "    T(K)     Cv/R\r\n";
inline const std::string PLOT_LINE = " plot '-' with lines\r\n";
// The three prompts with the line ends that follow them on redirected output.
inline const std::string DIALOGUE = PROMPT_SWEEP + "\r\n" + PROMPT_MODES + "\r\n" + PROMPT_PAIRS;

// The everyday answers (50 K to 200 K in steps of 50 K, one mode of 300 K and degeneracy 3) and
// the rows they give in either file.
inline const std::string EXAMPLE = "50 50 200\n1\n300 3\n";
inline const std::string EXAMPLE_ROWS =
    "    50.000      .269\r\n"
    "   100.000     1.489\r\n"
    "   150.000     2.172\r\n"
    "   200.000     2.496\r\n";

}  // namespace quelt::testing
