// The run-time errors of the layer by code; a report shows the number 6000 + code.
#pragma once

// Every error a statement reports with the text the layer keeps for it (messages.cpp), as
// X(name, code). The message table is checked against this list when it is compiled.
#define RECIO_STATEMENT_ERRORS(X)                                                         \
  /* Reading numbers. */                                                                  \
  X(integer_too_big, 100)                                                                 \
  X(integer_bad_character, 101)                                                           \
  X(real_beyond_double, 102)                                                              \
  X(real_bad_form, 103)                                                                   \
  X(real_beyond_single, 104)                                                              \
  X(second_number_sign, 302)                                                              \
  X(bad_base, 303)                                                                        \
  X(repeat_count_zero, 502)                                                               \
  X(second_repeat_count, 503)                                                             \
  X(not_a_number_form, 504)                                                               \
  /* The library math functions (reported with M, the function's own message). */        \
  X(math_domain, 201)                                                                     \
  X(math_singularity, 202)                                                                \
  X(math_overflow, 203)                                                                   \
  /* Records and units. */                                                                \
  X(no_field_for_item, 206)                                                               \
  X(unit_out_of_range, 314)                                                               \
  X(console_line_too_long, 407)                                                           \
  X(not_connected, 420)                                                                   \
  X(write_refused, 421)                                                                   \
  X(disk_full, 422)                                                                       \
  X(write_failed, 423)                                                                    \
  X(read_failed, 500)                                                                     \
  X(end_of_file, 501)                                                                     \
  X(record_too_long, 601)                                                                 \
  X(no_memory, 700)                                                                       \
  /* Opening files. */                                                                    \
  X(invalid_name, 412)                                                                    \
  X(already_connected, 413)                                                               \
  X(access_denied, 414)                                                                   \
  X(path_not_found, 416)                                                                  \
  X(too_many_open, 417)                                                                   \
  X(no_free_slot, 418)                                                                    \
  X(cannot_open, 419)                                                                     \
  /* Format templates: found by the compiler, reported when the walk reaches them. */     \
  X(en_es_width, 971)                                                                     \
  X(zero_exponent_width, 972)                                                             \
  X(missing_number, 980)                                                                  \
  X(no_parenthesis, 981)                                                                  \
  X(zero_tab, 982)                                                                        \
  X(count_not_allowed, 983)                                                               \
  X(count_required, 984)                                                                  \
  X(groups_too_deep, 986)                                                                 \
  X(missing_period, 987)                                                                  \
  X(unfinished_format, 988)                                                               \
  X(unexpected_character, 989)                                                            \
  X(minimum_above_width, 990)                                                             \
  X(number_too_big, 991)

namespace recio::error {

#define RECIO_ERROR_CONSTANT(name, code) inline constexpr int name = code;
RECIO_STATEMENT_ERRORS(RECIO_ERROR_CONSTANT)
#undef RECIO_ERROR_CONSTANT

// Floating-point faults, reported with M and the kind's name as the message (their numbers
// meet those of the statements' errors, under another letter).
inline constexpr int fp_invalid = 101;
inline constexpr int fp_denormal = 102;
inline constexpr int fp_divide_by_zero = 103;
inline constexpr int fp_overflow = 104;
inline constexpr int fp_underflow = 105;
inline constexpr int fp_inexact = 106;
inline constexpr int fp_square_root = 108;
inline constexpr int fp_stack_overflow = 110;
inline constexpr int fp_stack_underflow = 111;

}  // namespace recio::error
