#pragma once
// What the fuzz targets share: a check that stops the run with a message
// (a broken promise is a finding, as a crash is), and a scratch directory of
// the process for readers that take a path.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#define MX_FUZZ_CHECK(cond, what)                                                  \
  do {                                                                             \
    if (!(cond)) {                                                                 \
      std::fprintf(stderr, "%s:%d: broken promise: %s (%s)\n", __FILE__, __LINE__, \
                   what, #cond);                                                   \
      std::abort();                                                                \
    }                                                                              \
  } while (0)

namespace mx::fuzz {

// A directory of this process (in /dev/shm when there is one), removed with
// everything in it when the process ends.
const std::string& ScratchDir();

// Writes `bytes` to `name` in the scratch directory; its path.
std::string WriteScratch(std::string_view name, const std::uint8_t* data, std::size_t size);

}  // namespace mx::fuzz
