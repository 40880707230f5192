// The text reader on a large file, against the system's own tools on the
// same file in the same run:
//   - building the line index (the pass the reader makes when it opens a
//     file) against `wc -l`;
//   - the T command's FindTextLine for a text found only on the last line
//     against `grep -n -m1 -F -i`;
//   - GotoLine to the last line, to the first and to lines all over the
//     file once the index is built;
//   - the heap the index holds at its peak.
// Goals: index <= 1.5 x wc -l; search <= 2 x grep; heap < 1 % of the file
// plus a constant; GotoLine < 1 ms.
//
//   bench_text_reader [megabytes]      default: 256
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "door/viewers/line_indexed_file.h"
#include "door/viewers/text_viewer.h"
#include "shared/file_utils.h"
#include "shared/heap_usage.h"
#include "support/temp_dir.h"

namespace {

double Seconds(const auto& body) {
  const auto start = std::chrono::steady_clock::now();
  body();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double BestOf(int runs, const auto& body) {
  double best = 1e30;
  for (int i = 0; i < runs; ++i) best = std::min(best, Seconds(body));
  return best;
}

// Runs a shell line with its output thrown away; its time.
double Tool(const std::string& line) {
  return Seconds([&] {
    if (std::system((line + " >/dev/null").c_str()) != 0) std::fprintf(stderr, "failed: %s\n", line.c_str());
  });
}

}  // namespace

int main(int argc, char** argv) {
  const long megabytes = argc > 1 ? std::atol(argv[1]) : 256;
  const mx::test::TempDir temp("bench-text");
  const std::string dir = temp.str();
  const std::string text = dir + "/BIG.TXT";
  {
    // Lines of varying length, as a text file has them.
    std::ofstream out(text, std::ios::binary);
    std::mt19937 rng(1);
    const std::string words = "The quick brown fox jumps over the lazy dog while the BBS sysop reads the logs. ";
    std::string chunk;
    for (int i = 0; i < 4096; ++i) {
      const std::size_t len = 10 + rng() % 70;
      chunk += words.substr(rng() % (words.size() - len), len) + "\r\n";
    }
    for (long written = 0; written < megabytes * 1024 * 1024; written += static_cast<long>(chunk.size())) out << chunk;
    out << "and at the very end the Needle\r\n";
  }
  const double size = static_cast<double>(std::filesystem::file_size(text)) / (1024 * 1024);
  std::printf("file: %.1f MB\n", size);

  // Warm the page cache so that every contender reads from memory.
  Tool("cat '" + text + "'");

  const double wc = BestOf(3, [&] { Tool("wc -l '" + text + "'"); });
  std::int64_t lines = 0;
  mx::ResetHeapPeak();
  const std::int64_t heapBefore = mx::HeapBytesInUse();
  const double index = BestOf(3, [&] {
    auto f = mx::LineIndexedFile::Init(text, mx::TextViewer::kTextBuffer);
    lines = f->LineCount();
  });
  const double heapPeak = static_cast<double>(mx::HeapPeakBytes() - heapBefore);
  std::printf("index:  %.3f s for %lld lines; wc -l %.3f s; ratio %.2f (goal <= 1.5)\n", index,
              static_cast<long long>(lines), wc, index / wc);
  std::printf("heap:   peak %.0f KB = %.3f %% of the file (goal < 1 %% plus a constant)\n", heapPeak / 1024,
              heapPeak / (size * 1024 * 1024) * 100);

  const double grep = BestOf(3, [&] { Tool("LC_ALL=C grep -n -m1 -F -i 'NEEDLE' '" + text + "'"); });
  std::int64_t found = 0;
  const double search = BestOf(3, [&] { found = mx::FindTextLine(text, "NEEDLE"); });
  std::printf("search: %.3f s (line %lld); grep %.3f s; ratio %.2f (goal <= 2)\n", search,
              static_cast<long long>(found), grep, search / grep);

  auto file = mx::LineIndexedFile::Init(text, mx::TextViewer::kTextBuffer);
  double worst = 0;
  std::mt19937_64 rng(2);
  const std::int64_t targets[] = {file->LineCount(), 1, file->LineCount() / 2};
  for (std::int64_t l : targets) worst = std::max(worst, Seconds([&] { file->GotoLine(l); }));
  double total = 0;
  constexpr int kJumps = 2000;
  for (int i = 0; i < kJumps; ++i) {
    const std::int64_t l = 1 + static_cast<std::int64_t>(rng() % static_cast<std::uint64_t>(file->LineCount()));
    const double s = Seconds([&] { file->GotoLine(l); });
    worst = std::max(worst, s);
    total += s;
  }
  std::printf("goto:   last line %s; %d jumps, mean %.1f us, worst %.1f us (goal < 1000 us)\n",
              file->LineText() == "" ? "?" : "ok", kJumps, total / kJumps * 1e6, worst * 1e6);
  file->GotoLine(file->LineCount());
  std::printf("        last line reads \"%s\"\n", file->LineText().c_str());

  return 0;
}
