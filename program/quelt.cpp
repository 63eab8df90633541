// quelt: tabulates and plots the molar heat capacity Cv/R of a solid in the Einstein model.
//
// Three answers on the console (the sweep, the number of modes, each mode's Einstein
// temperature and degeneracy); then the table QUELT.OUT and the plot script quelt.gnp, one row
// per temperature; then the plotter on the script, and a last message naming the table.
#include <charconv>
#include <cstdint>

#include "einstein.hpp"
#include "measured_data.hpp"
#include "options.hpp"
#include "sweep_ahead.hpp"
#include "sweep_steps.hpp"
#include "recio/statements.hpp"

namespace {

using quelt::MAX_MODES;

// The run-time errors of the answers the program refuses itself, reported as F6800 and F6801
// with the program's own texts (single ISO 8859-1 bytes, as the prompts: á 0xE1, é 0xE9, ñ 0xF1,
// ó 0xF3, ú 0xFA).
constexpr std::int32_t TOO_MANY_MODES = 800;
constexpr char TOO_MANY_MODES_TEXT[] = "demasiados modos: el n\xFAmero de modos puede ser 50 como mucho";
static_assert(MAX_MODES == 50, "the number spelled in TOO_MANY_MODES_TEXT");
constexpr std::int32_t ENDLESS_SWEEP = 801;
// An endless sweep has one of three causes, told apart by the step's sign: the sweep ends only
// once the temperature has risen past the final one, and a positive step that never gets it
// there has stopped changing the single-precision temperature.
constexpr char ZERO_STEP_TEXT[] = "el barrido no termina nunca: el incremento es 0";
constexpr char NEGATIVE_STEP_TEXT[] =
    "el barrido no termina nunca: el incremento es negativo, y el barrido solo termina cuando la temperatura "
    "pasa de la final";
constexpr char TINY_STEP_TEXT[] =
    "el barrido no termina nunca: el incremento es tan peque\xF1o que no cambia la temperatura (de precisi\xF3n "
    "simple) antes de que pase de la final";

constexpr std::int32_t KEYBOARD = 5;
constexpr std::int32_t SCREEN = 6;
constexpr std::int32_t RESULTS = 11;
constexpr std::int32_t PLOT_SCRIPT = 13;

// Every text as single bytes: the accented letters are ú = 0xFA and ó = 0xF3.
constexpr char PROMPT_SWEEP[] = " TEMPERATURA INICIAL, INCREMENTO Y FINAL";
constexpr char PROMPT_MODES[] = " N\xFAmero de modos INDEPENDIENTES";
constexpr char PROMPT_PAIRS[] = "Temp. de Einstein y degeneraci\xF3n";
constexpr char RESULTS_NAME[] = "QUELT.OUT";
constexpr char PLOT_SCRIPT_NAME[] = "quelt.gnp";
// The templates are handed over up to their first zero byte: what stands behind the closing
// parenthesis is never read.
constexpr char HEADER_FORMAT[] = "(4X,'T(K)',5X,'Cv/R')";
constexpr char ROW_FORMAT[] = "(2(2X,F8.3))";
constexpr char PLOT_LINE[] = "plot '-' with lines";
constexpr char END_OF_DATA[] = "e";
constexpr char PLOT_COMMAND[] = "wgnuplot quelt.gnp -";
// The variable through which the plotter learns the modes, for its legend.
constexpr char MODES_VARIABLE[] = "QUELT_MODES";
constexpr char STOP_MESSAGE[] = " Resultados en QUELT.OUT";

// The work, in rows times modes, that pays for starting one thread to compute rows ahead (a
// thread costs about a millisecond to start and to stop): a sweep with less runs on the main
// thread alone, and a longer one starts a thread for each such share, up to one fewer than
// the cores.
constexpr std::int64_t WORK_PER_THREAD = 200000;
// With fewer modes a row's sum costs less than handing it over from another core.
constexpr std::int32_t FEWEST_MODES_AHEAD = 3;

template <std::size_t N>
constexpr std::int32_t length(const char (&)[N]) {
  return static_cast<std::int32_t>(N - 1);
}

// The program's state, static and zero at start.
float t_initial;
float t_step;
float t_final;
std::int32_t mode_count;
float einstein_temp[MAX_MODES];
std::int32_t degeneracy[MAX_MODES];
float temperature;
double cv_over_r;
double x;                  // the last ratio θ / T the sum computed: kept, never read
std::int32_t plot_status;  // what run_command gave: kept, never read (the run stops either way)

// The threads computing rows ahead, while the sweep runs on more than one core.
quelt::SweepAhead* ahead;

// Every end of the run stops the threads first: none outlives the main thread's end.
void stop_ahead() {
  if (ahead != nullptr) ahead->finish();
}

quelt::SweepAhead* start_ahead() {
  if (mode_count < FEWEST_MODES_AHEAD) return nullptr;
  const int cores = quelt::cores_available();
  if (cores < 2) return nullptr;
  const quelt::Sweep sweep{t_initial, t_step, t_final, einstein_temp, degeneracy, mode_count};
  const std::int64_t shares = quelt::sweep_work(sweep, (cores - 1) * WORK_PER_THREAD) / WORK_PER_THREAD;
  if (shares < 1) return nullptr;
  recio::at_exit(stop_ahead);
  return quelt::SweepAhead::start(sweep, static_cast<int>(shares), ROW_FORMAT);
}

template <std::size_t N>
void write_text(std::int32_t unit, const char (&text)[N]) {
  recio::begin_write(unit, nullptr, 0);
  recio::put_text(text, length(text));
  recio::end_write();
}

void write_row(std::int32_t unit) {
  recio::begin_write(unit, ROW_FORMAT, -1);
  recio::put_single(temperature);
  recio::put_double(cv_over_r);
  recio::end_write();
}

// The modes as read, for the plotter's command: "θ g" a mode, blank-separated, each Einstein
// temperature in the shortest decimal form that reads back as the same single-precision value
// ("1320 3 300.5 1"). A plotter that cannot be told draws its figure without a legend.
void tell_plotter_the_modes() {
  // 15 characters at most for a single-precision value, 11 for a 32-bit integer, two blanks.
  char modes[MAX_MODES * 28];
  char* end = modes;
  char* const last = modes + sizeof modes;
  for (std::int32_t i = 0; i < mode_count; ++i) {
    if (end != modes) *end++ = ' ';
    end = std::to_chars(end, last, einstein_temp[i]).ptr;
    *end++ = ' ';
    end = std::to_chars(end, last, degeneracy[i]).ptr;
  }
  recio::set_command_variable(MODES_VARIABLE, length(MODES_VARIABLE), modes, static_cast<std::int32_t>(end - modes));
}

[[noreturn]] void main_routine() {
  write_text(SCREEN, PROMPT_SWEEP);
  recio::begin_free_read(KEYBOARD);
  recio::read_real32(t_initial);
  recio::read_real32(t_step);
  recio::read_real32(t_final);
  recio::end_read();

  write_text(SCREEN, PROMPT_MODES);
  recio::begin_free_read(KEYBOARD);
  recio::read_int32(mode_count);
  recio::end_read();
  // The tables hold MAX_MODES modes; a larger count is refused before anything else is read.
  if (mode_count > MAX_MODES) recio::fail_program(TOO_MANY_MODES, TOO_MANY_MODES_TEXT);

  write_text(SCREEN, PROMPT_PAIRS);
  recio::begin_free_read(KEYBOARD);
  const std::int32_t pairs = mode_count;
  for (std::int32_t i = 0; i < pairs; ++i) {
    recio::read_real32(einstein_temp[i]);
    recio::read_int32(degeneracy[i]);
  }
  recio::end_read();

  // A sweep whose temperature stops changing before it passes the final one would write rows
  // until the disk is full: refused before any file is touched.
  if (quelt::sweep_never_ends(t_initial, t_step, t_final, einstein_temp, mode_count)) {
    recio::fail_program(ENDLESS_SWEEP, t_step == 0.0f  ? ZERO_STEP_TEXT
                                       : t_step < 0.0f ? NEGATIVE_STEP_TEXT
                                                       : TINY_STEP_TEXT);
  }

  temperature = t_initial;
  recio::open_unit(RESULTS, RESULTS_NAME, length(RESULTS_NAME));
  recio::open_unit(PLOT_SCRIPT, PLOT_SCRIPT_NAME, length(PLOT_SCRIPT_NAME));
  recio::begin_write(RESULTS, HEADER_FORMAT, -1);
  recio::end_write();
  write_text(PLOT_SCRIPT, PLOT_LINE);

  ahead = start_ahead();
  for (bool more = true; more;) {
    if (ahead == nullptr || !ahead->take(temperature, cv_over_r)) {
      cv_over_r = quelt::heat_capacity(temperature, einstein_temp, degeneracy, mode_count, x);
    }
    write_row(RESULTS);
    write_row(PLOT_SCRIPT);
    const quelt::Advance next = quelt::advance(temperature, t_step, t_final);
    temperature = next.temperature;
    more = next.more;
  }
  delete ahead;  // its threads stopped and gone
  ahead = nullptr;

  write_text(PLOT_SCRIPT, END_OF_DATA);
  recio::close_unit(RESULTS);
  recio::close_unit(PLOT_SCRIPT);
  tell_plotter_the_modes();
  plot_status = recio::run_command(PLOT_COMMAND, length(PLOT_COMMAND));
  recio::stop_program(STOP_MESSAGE, length(STOP_MESSAGE));
}

}  // namespace

int main(int argc, char** argv) {
  recio::start_process();
  // The usage or the version is all such a run does: no question is asked and no file touched.
  quelt::CommandLine given;
  if (const int status = quelt::answer_command_line(argc, argv, given); status >= 0) return status;
  quelt::pass_measured_data(given);
  main_routine();
}
