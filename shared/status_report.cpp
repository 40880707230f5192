#include "shared/status_report.h"

#include <errno.h>
#include <unistd.h>

#include <string_view>

#include "shared/exit_status.h"

namespace mx {
namespace {

// The console is 80 columns: a longer line is broken after a blank, never
// inside a word or path, and goes on indented under its first text.
constexpr std::size_t kConsoleWidth = 79;

void PrintWrapped(std::FILE* console, std::string_view lead, std::string_view text) {
  std::size_t indent = lead.size();
  std::fprintf(console, "%.*s", static_cast<int>(lead.size()), lead.data());
  const std::size_t room = kConsoleWidth > indent + 20 ? kConsoleWidth - indent : 20;
  bool first = true;
  while (!text.empty()) {
    std::size_t take = text.size();
    if (take > room) {
      take = room;
      const std::size_t blank = text.rfind(' ', room);
      if (blank != std::string_view::npos && blank > 0) take = blank;
    }
    if (!first) std::fprintf(console, "\n%*s", static_cast<int>(indent), "");
    std::fprintf(console, "%.*s", static_cast<int>(take), text.data());
    text.remove_prefix(take);
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    first = false;
  }
  std::fputc('\n', console);
}

}  // namespace

StatusReport::StatusReport() : baseline_(CountedHeapBytes()) {}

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
  std::fprintf(console, "\n%s", normal);
  std::string_view notes = ExitNotes();
  while (!notes.empty()) {
    const std::size_t end = notes.find('\n');
    // "mosslynx: ..." or "mxconfig: ...", as Linux programs tell of problems.
    char lead[64];
    std::snprintf(lead, sizeof lead, "%s: ", program_invocation_short_name);
    PrintWrapped(console, lead, notes.substr(0, end));
    notes.remove_prefix(end == std::string_view::npos ? notes.size() : end + 1);
  }
  PrintWrapped(console, "Status = ", status);
  std::fprintf(console, "MemDif = %lld\n", static_cast<long long>(dif));
  std::fflush(console);
}

}  // namespace mx
