#include "shared/status_report.h"

#include <unistd.h>

#include "shared/exit_status.h"

namespace mx {

StatusReport::StatusReport() : baseline_(HeapBytesInUse()) {}

std::string StatusReport::Text() const {
  // Measure before building strings of our own.
  std::int64_t dif = MemDif();
  std::string text = "\nStatus = " + ExitStatusText() + "\nMemDif = " + std::to_string(dif) + "\n";
  return text;
}

void StatusReport::Print(std::FILE* console) const {
  std::int64_t dif = MemDif();
  std::string status = ExitStatusText();
  // Text attribute 7 (light grey on black) on a terminal the local screen
  // may have left coloured.
  const char* normal = isatty(fileno(console)) ? "\x1b[0m" : "";
  std::fprintf(console, "\n%sStatus = %s\nMemDif = %lld\n", normal, status.c_str(), static_cast<long long>(dif));
  std::fflush(console);
}

}  // namespace mx
