// Starts a program on a console whose input mode another program has set, as a parent program
// may leave it: `console_mode MODE PROGRAM` sets the console's input mode to MODE (hexadecimal),
// creates console_mode.set, starts PROGRAM on the same console and waits for it, then writes the
// console's input mode as it finds it afterwards, in hexadecimal, to console_mode.txt. Ends
// with PROGRAM's exit status; 2 when the mode could not be set or PROGRAM not started.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: console_mode MODE PROGRAM\n");
    return 64;
  }
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  const DWORD mode = std::strtoul(argv[1], nullptr, 16);
  if (SetConsoleMode(input, mode) == 0) {
    std::fprintf(stderr, "console_mode: cannot set the mode (error %lu)\n", GetLastError());
    return 2;
  }
  const HANDLE marker = CreateFileA("console_mode.set", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (marker != INVALID_HANDLE_VALUE) CloseHandle(marker);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  std::string line = std::string("\"") + argv[2] + "\"";
  if (CreateProcessA(argv[2], line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process) == 0) {
    std::fprintf(stderr, "console_mode: cannot start %s (error %lu)\n", argv[2], GetLastError());
    return 2;
  }
  DWORD status = 2;
  WaitForSingleObject(process.hProcess, INFINITE);
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  DWORD after = 0;
  GetConsoleMode(input, &after);
  if (std::FILE* note = std::fopen("console_mode.txt", "wb")) {
    std::fprintf(note, "%lx", after);
    std::fclose(note);
  }
  return static_cast<int>(status);
}
