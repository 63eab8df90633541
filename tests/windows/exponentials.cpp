// The exponentials the Windows program computes, for comparison with another system's:
// `exponentials FILE COUNT` writes to FILE, as 8-byte little-endian doubles, the exponential
// of COUNT single-precision values, 18 and each one after it in turn, as the layer's platform
// gives it after the program's start-up (every result rounded to double precision). Ends with
// status 0; 2 when FILE cannot be written.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "recio/platform/math_library.hpp"
#include "recio/platform/platform.hpp"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: exponentials FILE COUNT\n");
    return 64;
  }
  recio::platform::native().start();
  const long count = std::strtol(argv[2], nullptr, 10);
  std::vector<double> exponentials;
  exponentials.reserve(static_cast<std::size_t>(count));
  float x = 18.0f;
  for (long i = 0; i < count; ++i, x = std::nextafter(x, 100.0f)) {
    exponentials.push_back(recio::platform::library_exp(x));
  }
  std::FILE* file = std::fopen(argv[1], "wb");
  if (file == nullptr) return 2;
  const bool written = std::fwrite(exponentials.data(), sizeof(double), exponentials.size(), file) == exponentials.size();
  return std::fclose(file) == 0 && written ? 0 : 2;
}
