#pragma once
// Helpers of the detector and ZIP reader tests: files from bytes, Debian
// tools run through the shell, and the test support kit's pieces by the
// names these tests use.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/le_bytes.h"
#include "support/temp_dir.h"
#include "support/tools.h"

namespace mx::testing_base {

using test::Le16;
using test::Le32;
using test::RequireTool;
using test::ShellQuote;

inline void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs a shell command; returns its standard output, fails the test on a
// non-zero exit.
inline std::string Shell(const std::string& command) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  if (p == nullptr) {
    ADD_FAILURE() << "cannot run: " << command;
    return out;
  }
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  const int status = ::pclose(p);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "failed: " << command;
  return out;
}

// A DOS program stub of `size` bytes: "MZ", then `text` at `textAt`, zeros.
inline std::string Stub(std::size_t size, std::size_t textAt, const std::string& text) {
  std::string s(size, '\0');
  s[0] = 'M';
  s[1] = 'Z';
  s.replace(textAt, text.size(), text);
  return s;
}

}  // namespace mx::testing_base
