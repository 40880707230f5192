#pragma once
// One file sent by a sender against a receiver whose bytes all come from the
// fuzz input (scripted_line.h). Promises checked: the transfer ends, with one
// of the transfer results; the sender never spins while it waits and never
// sends without end; the byte counts it reports stay within the file.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "scripted_line.h"

namespace mx::fuzz {

template <typename Sender>
void SendAgainstScript(const std::uint8_t* data, std::size_t size) {
  constexpr std::size_t kFileSize = 5000;
  static const std::string file = [] {
    std::vector<std::uint8_t> bytes(kFileSize);
    std::uint32_t x = 12345;
    for (auto& b : bytes) {
      x = x * 1103515245u + 12345u;
      b = static_cast<std::uint8_t>(x >> 16);
    }
    return WriteScratch("SEND.BIN", bytes.data(), bytes.size());
  }();
  test::ManualClock clock;
  ScriptedPeer peer(clock, data, size);
  Sender sender(peer.line, clock);
  sender.SetFileName(file);
  int status = -1;
  try {
    status = static_cast<int>(sender.Transmit());
  } catch (const std::runtime_error& broken) {
    // The line's spin watch or the clock's limit.
    MX_FUZZ_CHECK(false, broken.what());
  }
  if (std::getenv("MX_FUZZ_VERBOSE") != nullptr) {
    std::fprintf(stderr, "status %d, %lld bytes, %.1f s of line time\n", status,
                 static_cast<long long>(sender.BytesTransferred()), std::chrono::duration<double>(clock.Now().time_since_epoch()).count());
  }
  MX_FUZZ_CHECK(status >= static_cast<int>(TransferStatus::Ok) && status <= static_cast<int>(TransferStatus::SkippedByPeer), "the result is a transfer result");
  MX_FUZZ_CHECK(sender.BytesTransferred() >= 0 && sender.BytesTransferred() <= static_cast<std::int64_t>(kFileSize),
                "bytes sent stay within the file");
}

}  // namespace mx::fuzz
