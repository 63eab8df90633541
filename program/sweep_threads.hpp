// What the threads of the long sweep need of the system beyond the standard threads: the count
// of cores the process may use (`cores_available`, sweep_ahead.hpp), and a start that keeps
// the system's asynchronous events on the main thread. One implementation per system:
// sweep_threads_posix.cpp, sweep_threads_win32.cpp.
#pragma once

#include <functional>

namespace quelt {

// Runs `start`, which starts threads, so that they keep off the main thread's events: on POSIX
// systems they start with every signal blocked, so that an interrupt or any other signal reaches
// the main thread alone, as if there were no other. (Windows delivers a console interrupt on a
// thread of its own, whatever threads the program has.)
void start_threads_quietly(const std::function<void()>& start);

}  // namespace quelt
