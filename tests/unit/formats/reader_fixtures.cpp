#include "reader_fixtures.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "door/formats/archive_detector.h"

namespace mx::test {

namespace fs = std::filesystem;

std::string RunIn(const fs::path& dir, const std::string& command) {
  const std::string line =
      "cd " + ShellQuote(dir.string()) + " && (" + command + ") </dev/null 2>&1";
  FILE* pipe = ::popen(line.c_str(), "r");
  if (pipe == nullptr) throw std::runtime_error("popen failed for: " + command);
  std::string output;
  char chunk[4096];
  std::size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) output.append(chunk, got);
  const int status = ::pclose(pipe);
  if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error("command failed: " + command + "\n" + output);
  }
  return output;
}

std::string ReadBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + file.string());
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteBytes(const fs::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

void WriteStamped(const fs::path& file, const std::string& bytes, int seconds) {
  if (file.has_parent_path()) fs::create_directories(file.parent_path());
  WriteBytes(file, bytes);
  std::tm local{};
  local.tm_year = 1995 - 1900;
  local.tm_mon = 0;
  local.tm_mday = 2;
  local.tm_hour = 12;
  local.tm_min = 30;
  local.tm_sec = seconds;
  local.tm_isdst = -1;
  const std::time_t when = std::mktime(&local);
  struct timespec times[2] = {{when, 0}, {when, 0}};
  if (::utimensat(AT_FDCWD, file.c_str(), times, 0) != 0) {
    throw std::runtime_error("cannot stamp " + file.string());
  }
}

std::string SampleText(std::size_t length, unsigned seed) {
  static const char* const kWords[] = {"door ", "caller ", "archive ", "sysop ", "node ",
                                       "modem ", "\r\n",   "file ",    "list ",  "BBS "};
  std::string out;
  unsigned state = seed * 2654435761u + 1;
  while (out.size() < length) {
    state = state * 1103515245u + 12345u;
    out += kWords[(state >> 16) % 10];
  }
  out.resize(length);
  return out;
}

Detected DetectFile(const fs::path& file) {
  auto detector = ArchiveDetector::Open(file.string());
  if (!detector) throw std::runtime_error("detector cannot open " + file.string());
  Detected d;
  d.kind = detector->Detect().value();
  d.offset = detector->StartOffset();
  return d;
}

std::vector<ArchiveEntry> ReadAll(ArchiveReader& reader, std::size_t limit, NextResult* end) {
  std::vector<ArchiveEntry> entries;
  ArchiveEntry entry;
  NextResult step;
  while ((step = reader.Next(entry)) == NextResult::Entry) {
    entries.push_back(entry);
    if (entries.size() > limit) {
      ADD_FAILURE() << "reader did not end after " << limit << " entries";
      break;
    }
  }
  if (step != NextResult::Entry) {
    EXPECT_EQ(reader.Next(entry), step) << "a finished walk answers the same again";
  }
  if (end != nullptr) *end = step;
  return entries;
}

std::string FinalPart(const std::string& path) {
  const std::size_t cut = path.find_last_of("\\/:");
  const std::string final = cut == std::string::npos ? path : path.substr(cut + 1);
  return final.substr(0, 12);
}

EntryNote ExpectedOther(const std::string& storedPath, std::int64_t origSize) {
  if (origSize == 0) return EntryNote::Invalid;
  return storedPath.size() > 12 ? EntryNote::Path : EntryNote::None;
}

std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  std::string word;
  while (in >> word) words.push_back(word);
  return words;
}

bool IsNumber(const std::string& text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace mx::test
