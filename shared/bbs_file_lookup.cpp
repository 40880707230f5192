#include "shared/bbs_file_lookup.h"

#include "shared/home_dir.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <memory>

namespace mx {

std::string WithTrailingSlash(std::string_view dir) {
  std::string d(dir);
  if (!d.empty() && d.back() != '/') d += '/';
  return d;
}

std::optional<std::string> LocateBbsFile(std::string_view dir, std::string_view name) {
  std::string exact = JoinPath(dir, name);
  struct stat st {};
  if (::stat(exact.c_str(), &st) == 0) return exact;

  std::string scanDir = dir.empty() ? std::string(".") : std::string(dir);
  std::unique_ptr<DIR, int (*)(DIR*)> d(::opendir(scanDir.c_str()), &::closedir);
  if (!d) return std::nullopt;
  const std::string wanted(name);
  std::optional<std::string> best;
  while (const dirent* e = ::readdir(d.get())) {
    if (::strcasecmp(e->d_name, wanted.c_str()) != 0) continue;
    // Several spellings of one name: take the lowest so the choice does not
    // depend on directory order.
    if (!best || std::string_view(e->d_name) < std::string_view(*best)) best = e->d_name;
  }
  if (!best) return std::nullopt;
  return JoinPath(dir, *best);
}

}  // namespace mx
