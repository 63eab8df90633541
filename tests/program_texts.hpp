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

}  // namespace quelt::testing
