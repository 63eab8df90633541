// The run-time errors of the layer by code; a report shows the number 6000 + code.
#pragma once

namespace recio::error {

// Reading numbers.
inline constexpr int integer_too_big = 100;
inline constexpr int integer_bad_character = 101;
inline constexpr int real_beyond_double = 102;
inline constexpr int real_bad_form = 103;
inline constexpr int real_beyond_single = 104;
inline constexpr int second_number_sign = 302;
inline constexpr int bad_base = 303;
inline constexpr int repeat_count_zero = 502;
inline constexpr int second_repeat_count = 503;
inline constexpr int not_a_number_form = 504;

// Records and units.
inline constexpr int no_field_for_item = 206;
inline constexpr int unit_out_of_range = 314;
inline constexpr int console_line_too_long = 407;
inline constexpr int not_connected = 420;
inline constexpr int write_refused = 421;
inline constexpr int disk_full = 422;
inline constexpr int write_failed = 423;
inline constexpr int read_failed = 500;
inline constexpr int end_of_file = 501;
inline constexpr int record_too_long = 601;
inline constexpr int no_memory = 700;

// Opening files.
inline constexpr int invalid_name = 412;
inline constexpr int already_connected = 413;
inline constexpr int access_denied = 414;
inline constexpr int path_not_found = 416;
inline constexpr int too_many_open = 417;
inline constexpr int no_free_slot = 418;

// Faults the program finds in its answers.
inline constexpr int too_many_modes = 800;
inline constexpr int endless_sweep = 801;

}  // namespace recio::error
