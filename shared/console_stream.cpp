#include "shared/console_stream.h"

namespace mx {
namespace {

bool toStderr = false;
char stdoutBuffer[BUFSIZ];

// The stream behind a sink: lines gathered in fixed room (a longer one is
// cut), each handed on at its end.
ConsoleLineSink sink = nullptr;
std::FILE* sinkStream = nullptr;
char sinkLine[512];
std::size_t sinkUsed = 0;

ssize_t WriteToSink(void*, const char* bytes, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    if (bytes[i] == '\n') {
      if (sinkUsed > 0 && sink) sink(std::string_view(sinkLine, sinkUsed));
      sinkUsed = 0;
    } else if (sinkUsed < sizeof sinkLine) {
      sinkLine[sinkUsed++] = bytes[i];
    }
  }
  return static_cast<ssize_t>(size);
}

}  // namespace

void PrepareConsole() {
  static bool prepared = false;
  if (prepared) return;
  prepared = true;
  std::setvbuf(stdout, stdoutBuffer, _IOLBF, sizeof stdoutBuffer);
  // Made now, before the run's heap figure is taken, in case a line needs it.
  cookie_io_functions_t io{};
  io.write = WriteToSink;
  sinkStream = fopencookie(nullptr, "w", io);
  if (sinkStream) std::setvbuf(sinkStream, nullptr, _IONBF, 0);
}

std::FILE* ConsoleStream() {
  if (sink && sinkStream) return sinkStream;
  return toStderr ? stderr : stdout;
}

void RouteConsoleToSink(ConsoleLineSink lineSink) {
  std::fflush(stdout);
  std::fflush(stderr);
  sink = lineSink;
}

void RouteConsoleToStderr() {
  std::fflush(stdout);
  toStderr = true;
}

void RouteConsoleToStdout() {
  toStderr = false;
  sink = nullptr;
}

}  // namespace mx
