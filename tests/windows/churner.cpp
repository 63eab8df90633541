// Creates and deletes a file again and again, as another program may: `churner FILE` creates
// FILE (empty, and holding it against nothing) and deletes it, in a loop, until FILE.release
// exists (two minutes at most), having created FILE.churning once under way; ends with status 0.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: churner FILE\n");
    return 64;
  }
  const std::string file = argv[1];
  const std::string release = file + ".release";
  const ULONGLONG end = GetTickCount64() + 120000;
  for (long turn = 0; GetFileAttributesA(release.c_str()) == INVALID_FILE_ATTRIBUTES && GetTickCount64() < end;
       ++turn) {
    const HANDLE made = CreateFileA(file.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (made != INVALID_HANDLE_VALUE) CloseHandle(made);
    DeleteFileA(file.c_str());
    if (turn == 100) {
      const HANDLE marker =
          CreateFileA((file + ".churning").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (marker != INVALID_HANDLE_VALUE) CloseHandle(marker);
    }
  }
  return 0;
}
