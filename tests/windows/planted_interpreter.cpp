// Stands for an interpreter planted where the program must never look for one (the current
// folder, a folder on PATH): when started, it leaves PLANTED.txt in the current folder, with
// its command line, and ends with status 0.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>

int main() {
  if (FILE* note = std::fopen("PLANTED.txt", "wb")) {
    std::fputs(GetCommandLineA(), note);
    std::fclose(note);
  }
  return 0;
}
