#include "shared/home_dir.h"

#include <climits>
#include <cstdlib>
#include <memory>
#include <unistd.h>

namespace mx {

std::string DirectoryPart(std::string_view path) {
  auto slash = path.find_last_of('/');
  if (slash == std::string_view::npos) return {};
  if (slash == 0) return "/";
  return std::string(path.substr(0, slash));
}

std::string BaseName(std::string_view path) {
  auto slash = path.find_last_of('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string JoinPath(std::string_view dir, std::string_view name) {
  std::string path(dir);
  if (!path.empty() && path.back() != '/') path += '/';
  path += name;
  return path;
}

std::string ProgramHomeDir(std::string_view argv0) {
  std::string buffer(PATH_MAX, '\0');
  ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
  if (n > 0 && static_cast<std::size_t>(n) < buffer.size()) {
    buffer.resize(static_cast<std::size_t>(n));
    return DirectoryPart(buffer);
  }
  if (!argv0.empty()) {
    std::unique_ptr<char, decltype(&std::free)> real(realpath(std::string(argv0).c_str(), nullptr), &std::free);
    if (real) return DirectoryPart(real.get());
  }
  return {};
}

}  // namespace mx
