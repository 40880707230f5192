#include "shared/console.h"

namespace mx {
namespace {

bool toStderr = false;
char stdoutBuffer[BUFSIZ];

}  // namespace

void PrepareConsole() {
  static bool prepared = false;
  if (prepared) return;
  prepared = true;
  std::setvbuf(stdout, stdoutBuffer, _IOLBF, sizeof stdoutBuffer);
}

std::FILE* ConsoleStream() { return toStderr ? stderr : stdout; }

void RouteConsoleToStderr() {
  std::fflush(stdout);
  toStderr = true;
}

void RouteConsoleToStdout() { toStderr = false; }

}  // namespace mx
