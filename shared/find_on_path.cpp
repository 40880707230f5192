#include "shared/find_on_path.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

namespace mx {

namespace {

bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool Qualifies(const std::string& path, bool executable) {
  return IsRegularFile(path) && (!executable || ::access(path.c_str(), X_OK) == 0);
}

// `name` (no "/") in dir: exact first, then any case when asked.
std::optional<std::string> FindIn(std::string_view dir, std::string_view name, bool anyCase, bool executable) {
  std::string exact = JoinPath(dir, name);
  if (Qualifies(exact, executable)) return exact;
  if (!anyCase || name.find('/') != std::string_view::npos) return std::nullopt;
  std::string d(dir.empty() ? "." : dir);
  std::unique_ptr<DIR, int (*)(DIR*)> dp(::opendir(d.c_str()), ::closedir);
  if (!dp) return std::nullopt;
  std::string wanted(name);
  while (dirent* e = ::readdir(dp.get())) {
    if (::strcasecmp(e->d_name, wanted.c_str()) == 0) {
      std::string candidate = JoinPath(dir, e->d_name);
      if (Qualifies(candidate, executable)) return candidate;
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> FindOnPath(std::string_view name, const PathSearch& search) {
  if (name.empty()) return std::nullopt;
  if (name.front() == '/') {
    std::string p(name);
    return Qualifies(p, search.executable) ? std::optional<std::string>(p) : std::nullopt;
  }
  // As given: relative to the current directory.
  if (auto found = FindIn(search.currentDir, name, search.anyCase, search.executable)) return found;
  if (!search.programDir.empty()) {
    if (auto found = FindIn(search.programDir, name, search.anyCase, search.executable)) return found;
  }
  std::string_view rest = search.pathVar;
  while (!rest.empty()) {
    auto colon = rest.find(':');
    std::string_view entry = rest.substr(0, colon);
    rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
    if (entry.empty()) continue;
    // A relative PATH entry is taken from the current directory.
    std::string dir = entry.front() == '/' ? std::string(entry) : JoinPath(search.currentDir, entry);
    if (auto found = FindIn(dir, name, search.anyCase, search.executable)) return found;
  }
  return std::nullopt;
}

}  // namespace mx
