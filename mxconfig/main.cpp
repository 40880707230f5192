// mxconfig: the sysop's full-screen configuration program for the door.
// Run without arguments; --scan-only DIR writes a configuration without
// the screens.
#include <cstdio>
#include <string_view>

#include "mxconfig/screens.h"

int main(int argc, char** argv) {
  const std::string_view first = argc >= 2 ? argv[1] : "";
  if (first == "--scan-only") return mx::RunScanOnly(argc, argv);
  if (first == "--help" || first == "-h") {
    std::printf("%s", mx::kUsageText);
    return 0;
  }
  if (first == "--version") {
    std::printf("mxconfig (%.*s)\n", static_cast<int>(mx::kConfigTitle.size()), mx::kConfigTitle.data());
    return 0;
  }
  if (argc >= 2) {
    std::fprintf(stderr, "%s", mx::kUsageText);
    return 2;
  }
  return mx::RunInteractive();
}
