// What running a program costs the door: the round trip of RunCommand for a
// program that does nothing (fork, exec of the shell, wait), and how long a
// stop takes for a program that obeys SIGTERM and for one that ignores it
// (which waits out the grace before SIGKILL). The door polls the carrier
// every 100 ms while a program runs; a child's exit is seen at once, not at
// the next poll.
//
//   bench_run_command [runs]      default: 200
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "door/archivers/run_command.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void Report(const char* what, std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  auto at = [&](double q) { return ms[static_cast<std::size_t>(q * static_cast<double>(ms.size() - 1))]; };
  std::printf("%-44s runs %4zu  median %7.2f ms  p95 %7.2f ms  max %7.2f ms\n", what, ms.size(), at(0.5), at(0.95),
              ms.back());
}

}  // namespace

int main(int argc, char** argv) {
  int runs = argc > 1 ? std::atoi(argv[1]) : 200;
  if (runs < 1) runs = 1;
  mx::RunSettings s;
  s.workDir = "/tmp";

  std::vector<double> trueRuns;
  for (int i = 0; i < runs; ++i) {
    auto t0 = Clock::now();
    mx::RunCommand(s, "true", true);
    trueRuns.push_back(Ms(Clock::now() - t0));
  }
  Report("RunCommand(\"true\")", trueRuns);

  std::vector<double> sleeps;
  for (int i = 0; i < std::max(1, runs / 10); ++i) {
    auto t0 = Clock::now();
    mx::RunCommand(s, "sleep 0.05", true);
    sleeps.push_back(Ms(Clock::now() - t0) - 50.0);
  }
  Report("RunCommand(\"sleep 0.05\") beyond the 50 ms", sleeps);

  for (bool ignoresTerm : {false, true}) {
    std::vector<double> stops;
    for (int i = 0; i < std::max(1, runs / 20); ++i) {
      Clock::time_point asked{};
      mx::RunSettings st = s;
      st.pollEvery = std::chrono::milliseconds(100);
      st.grace = std::chrono::milliseconds(500);
      int polls = 0;
      st.keepRunning = [&] {
        if (++polls < 2) return true;
        asked = Clock::now();
        return false;
      };
      mx::RunCommand(st, ignoresTerm ? "trap '' TERM; sleep 30" : "exec sleep 30", true);
      stops.push_back(Ms(Clock::now() - asked));
    }
    Report(ignoresTerm ? "stop, SIGTERM ignored (grace 500 ms)" : "stop, SIGTERM obeyed", stops);
  }
  return 0;
}
