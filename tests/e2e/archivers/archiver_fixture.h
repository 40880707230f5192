#pragma once
// Helpers for the tests that run real Debian archivers: a shell for
// building fixtures and the door's own way of running a line.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "door/archivers/archiver_commands.h"
#include "door/archivers/run_command.h"
#include "platform/process.h"
#include "mxconfig/archiver_search.h"
#include "shared/door_config.h"
#include "support/result_check.h"
#include "support/temp_dir.h"
#include "support/tools.h"

namespace mx::test {

namespace fs = std::filesystem;

// The temporary folders of these tests are named with a blank, a quote
// and a "$", so every path the tests hand to a command line needs quoting
// to survive.
inline constexpr std::string_view kNeedsQuoting = "arch 'q$";

// Runs a fixture-building shell line in dir; its output is kept for the
// failure message.
inline std::string Sh(const fs::path& dir, const std::string& line, int expectExit = 0) {
  std::string out = (fs::temp_directory_path() / ("mx-sh-" + std::to_string(::getpid()) + ".out")).string();
  ProcessOptions o;
  o.directory = dir.string();
  auto r = RunProcess("{ " + line + "\n} > " + ShellQuote(out) + " 2>&1", o);
  std::string text = ReadFile(out);
  fs::remove(out);
  EXPECT_TRUE(r.ExitedWith(expectExit)) << "fixture command failed (" << r.code << "): " << line << "\n" << text;
  return text;
}

// The door's run: the line through the shell in the work directory, output
// to /dev/null, polled every 100 ms.
inline ProcessResult DoorRun(const fs::path& workDir, const std::string& line) {
  RunSettings s;
  s.workDir = workDir.string();
  return RunCommand(s, line, true);
}

// A default line as MXCONFIG's PATH search leaves it: the archiver's
// directory written in and the "!" taken off. A line the search cannot
// locate fails the test.
inline std::string Located(int slot) {
  std::string line = kDefaultArchiverCommands[static_cast<std::size_t>(slot)];
  const char* path = std::getenv("PATH");
  const SearchResult r = LocateLine(line, PathSearch{"/nonexistent", "", path ? path : "", false, true});
  EXPECT_EQ(r.outcome, SearchOutcome::Found) << r.text;
  if (r.outcome != SearchOutcome::Found && !line.empty() && line.front() == '!') line.erase(0, 1);
  return line;
}

// Entry names of an archive as lsar (unar package) lists them.
inline std::vector<std::string> Entries(const fs::path& archive) {
  std::string out = (fs::temp_directory_path() / ("mx-lsar-" + std::to_string(::getpid()) + ".out")).string();
  auto r = RunProcess("lsar " + ShellQuote(archive.string()) + " > " + ShellQuote(out) + " 2>/dev/null", {});
  std::istringstream in(ReadFile(out));
  fs::remove(out);
  std::vector<std::string> names;
  std::string line;
  bool first = true;
  while (std::getline(in, line)) {
    if (first) {
      first = false;  // "<archive>: <format>"
      continue;
    }
    names.push_back(line);
  }
  if (!r.ExitedWith(0)) names.clear();
  return names;
}

}  // namespace mx::test
