// Holds a file open the way another Windows program may: `holder FILE ACCESS SHARE`, ACCESS one
// of r, w, rw and SHARE one of none, r, w, rw (what it lets other programs do meanwhile); or
// ACCESS map: the file opened for reading with that sharing, mapped into memory for reading
// whole, and the file's handle closed, so that only the view holds it. Once the file is held it
// creates FILE.held, then holds it until FILE.release exists (two minutes at most), and ends with
// status 0; 2 when the file could not be opened or mapped.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

DWORD rights(const char* word) {
  if (std::strcmp(word, "r") == 0) return FILE_SHARE_READ;
  if (std::strcmp(word, "w") == 0) return FILE_SHARE_WRITE;
  if (std::strcmp(word, "rw") == 0) return FILE_SHARE_READ | FILE_SHARE_WRITE;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: holder FILE r|w|rw|map none|r|w|rw\n");
    return 64;
  }
  const std::string file = argv[1];
  const DWORD share = rights(argv[3]);
  const bool map = std::strcmp(argv[2], "map") == 0;
  const DWORD asked = map ? FILE_SHARE_READ : rights(argv[2]);
  const DWORD access = ((asked & FILE_SHARE_READ) != 0 ? GENERIC_READ : 0) | ((asked & FILE_SHARE_WRITE) != 0 ? GENERIC_WRITE : 0);
  const HANDLE held = CreateFileA(file.c_str(), access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (held == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "holder: cannot open %s (error %lu)\n", file.c_str(), GetLastError());
    return 2;
  }
  if (map) {
    const HANDLE mapping = CreateFileMappingA(held, nullptr, PAGE_READONLY, 0, 0, nullptr);
    const void* view = mapping != nullptr ? MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0) : nullptr;
    if (view == nullptr) {
      std::fprintf(stderr, "holder: cannot map %s (error %lu)\n", file.c_str(), GetLastError());
      return 2;
    }
    CloseHandle(mapping);
    CloseHandle(held);
  }
  const HANDLE marker = CreateFileA((file + ".held").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (marker != INVALID_HANDLE_VALUE) CloseHandle(marker);
  const std::string release = file + ".release";
  for (int waited = 0; waited < 120000 && GetFileAttributesA(release.c_str()) == INVALID_FILE_ATTRIBUTES; waited += 10) {
    Sleep(10);
  }
  if (!map) CloseHandle(held);
  return 0;
}
