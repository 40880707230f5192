#include "tools.h"

#include <cstdlib>
#include <stdexcept>

namespace mx::test {

bool ToolInstalled(std::string_view program) {
  const std::string probe = "command -v " + ShellQuote(std::string(program)) + " >/dev/null 2>&1";
  return std::system(probe.c_str()) == 0;
}

void RequireTool(std::string_view program, std::string_view package) {
  if (ToolInstalled(program)) return;
  std::string what = std::string(program) + " is not installed: ";
  if (!package.empty()) what += "apt-get install " + std::string(package) + "; ";
  throw std::runtime_error(what + "scripts/install-deps.sh installs the packages scripts/packages.d lists");
}

std::string ShellQuote(const std::string& value) {
  std::string out = "'";
  for (char c : value) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

}  // namespace mx::test
