// mxconfig: the sysop's full-screen configuration program for the door.
// Run without arguments in the door's directory; --scan-only DIR writes a
// first-run configuration without the screens.
#include <cstdio>
#include <string_view>

#include "mxconfig/screens.h"

int main(int argc, char** argv) {
  if (argc >= 2 && std::string_view(argv[1]) == "--scan-only") return mx::RunScanOnly(argc, argv);
  if (argc >= 2) {
    std::fprintf(stderr, "usage: mxconfig            (in the door's directory)\n"
                         "       mxconfig --scan-only DIR [--sysop N]... [--download N]... [--work-dir DIR] "
                         "[--max-read-lines N]\n");
    return 2;
  }
  return mx::RunInteractive();
}
