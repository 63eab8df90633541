// What the program's platform tells of memory: `constants` writes one character a case to
// standard output, 1 where the bytes are told to be among the program's constants and 0 where
// not, in this order: a constant array, a string literal, a static array that can be written,
// an array on the stack, a block on the heap, the constant array with a count that runs past the
// end of memory, and the code of a library the system loaded (not the program's own image).
// Ends with status 0.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "recio/platform/platform.hpp"

namespace {
const char constant[] = "(2(2X,F8.3))";
char writable[] = "(2(2X,F8.3))";
}  // namespace

int main() {
  recio::platform::Platform& system = recio::platform::native();
  char on_stack[sizeof writable];
  std::memcpy(on_stack, writable, sizeof writable);
  const auto on_heap = std::make_unique<char[]>(sizeof writable);
  std::memcpy(on_heap.get(), writable, sizeof writable);
  const auto* library_code =
      reinterpret_cast<const void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetTickCount"));
  const bool told[] = {
      system.constant_bytes(constant, sizeof constant),
      system.constant_bytes("a literal", 10),
      system.constant_bytes(writable, sizeof writable),
      system.constant_bytes(on_stack, sizeof on_stack),
      system.constant_bytes(on_heap.get(), sizeof writable),
      system.constant_bytes(constant, ~static_cast<std::size_t>(0)),
      library_code != nullptr && system.constant_bytes(library_code, 1),
  };
  for (const bool t : told) std::putchar(t ? '1' : '0');
  return 0;
}
