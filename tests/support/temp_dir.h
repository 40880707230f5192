#pragma once
// A fresh directory under the system temp folder for one test or benchmark,
// removed with everything in it (read-only parts included) on destruction.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace mx::test {

class TempDir {
 public:
  // The directory is named mx-<tag>-XXXXXX, so a leftover tells who made it.
  // A tag may hold blanks, quotes or "$" to make every path a test hands to
  // a shell need quoting.
  explicit TempDir(std::string_view tag = "test");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return path_.string(); }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }
  // The path of `name` inside, as a string.
  std::string File(std::string_view name) const { return (path_ / name).string(); }

  // Writes a file with exactly these bytes, creating its folders.
  void Write(std::string_view name, std::string_view bytes) const;
  // A file's bytes; empty when it cannot be read.
  std::string Read(std::string_view name) const;
  bool Exists(std::string_view name) const;
  // The names in the directory itself, sorted.
  std::vector<std::string> Names() const;

 private:
  std::filesystem::path path_;
};

// Whole files, for paths outside a TempDir. WriteFile creates the folders
// and throws when the file cannot be written; ReadFile gives "" for a file
// that cannot be read.
void WriteFile(const std::filesystem::path& file, std::string_view bytes);
std::string ReadFile(const std::filesystem::path& file);

}  // namespace mx::test
