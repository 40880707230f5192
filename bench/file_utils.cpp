// Throughput of the file helpers the T command and the local download lean
// on: FindTextLine over a large text file whose match is on the last line,
// and CopyFile of a large file (4096-byte buffer, synced before it is
// renamed into place). Best of five runs each, in MB/s.
//
//   bench_file_utils [megabytes]      default: 32
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "shared/file_utils.h"
#include "support/temp_dir.h"

namespace {

double BestSeconds(int runs, const auto& body) {
  double best = 1e30;
  for (int i = 0; i < runs; ++i) {
    auto start = std::chrono::steady_clock::now();
    body();
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (s < best) best = s;
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const long megabytes = argc > 1 ? std::atol(argv[1]) : 32;
  const mx::test::TempDir temp("bench-files");
  const std::string dir = temp.str();
  const std::string text = dir + "/BIG.TXT";
  {
    std::ofstream out(text, std::ios::binary);
    const std::string line = "The quick brown fox jumps over the lazy dog, line after line of text.\r\n";
    for (long written = 0; written < megabytes * 1024 * 1024; written += static_cast<long>(line.size())) out << line;
    out << "and at the very end the NEEDLE\r\n";
  }
  const double size = static_cast<double>(std::filesystem::file_size(text)) / (1024 * 1024);

  std::int32_t found = 0;
  double search = BestSeconds(5, [&] { found = mx::FindTextLine(text, "NEEDLE"); });
  std::printf("FindTextLine: %.1f MB in %.3f s = %.0f MB/s (line %d)\n", size, search, size / search, found);

  std::filesystem::create_directory(dir + "/dl");
  std::string message;
  double copy = BestSeconds(5, [&] {
    const mx::Result<void> copied = mx::CopyFile(text, dir + "/dl");
    message = copied ? std::string(mx::CopyMessage(mx::kCopyOk)) : copied.error().message();
  });
  std::printf("CopyFile:     %.1f MB in %.3f s = %.0f MB/s (%s)\n", size, copy, size / copy, message.c_str());

  return 0;
}
