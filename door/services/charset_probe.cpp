// The question put to an ANSI terminal at the start of a visit: does it
// show UTF-8 or CP437?
#include <chrono>
#include <optional>
#include <string>

#include "door/services/door_services.h"
#include "platform/ansi_interpreter.h"
#include "platform/screen.h"

namespace mx {
namespace {

// Long enough for a terminal across a slow network to answer; a terminal
// that has not answered by then does not answer at all.
constexpr auto kProbeWait = std::chrono::milliseconds(1000);
// A character of two bytes in UTF-8: one column on a UTF-8 terminal, two
// on a CP437 one (it shows each byte).
constexpr std::string_view kProbeCharacter = "\xC3\xA9";

// Takes the first cursor-position report, ESC "[" row ";" column "R", out of
// `in`; nothing while `in` holds no complete one.
std::optional<ScreenPos> TakePositionReport(std::string& in) {
  for (std::size_t at = in.find("\x1b["); at != std::string::npos; at = in.find("\x1b[", at + 1)) {
    std::size_t i = at + 2;
    int values[2] = {0, 0};
    bool complete = false;
    for (int v = 0; v < 2 && i < in.size(); ++v) {
      const std::size_t digitsAt = i;
      while (i < in.size() && in[i] >= '0' && in[i] <= '9' && i - digitsAt < 4)
        values[v] = values[v] * 10 + (in[i++] - '0');
      if (i == digitsAt || i >= in.size()) break;
      if (in[i] != (v == 0 ? ';' : 'R')) break;
      ++i;
      complete = v == 1;
    }
    if (complete) {
      in.erase(at, i - at);
      return ScreenPos{.row = values[0], .col = values[1]};
    }
  }
  return std::nullopt;
}

}  // namespace

CallerCharset DoorServices::ProbeCharset() {
  port_->PutString(std::string("\x1b[6n") + std::string(kProbeCharacter) + "\x1b[6n");
  std::optional<ScreenPos> before, after;
  std::string got;  // bytes from the caller, the answers taken out
  const auto until = std::chrono::steady_clock::now() + kProbeWait;
  while (!after && port_->Carrier()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    if (!port_->CharReady() && !port_->WaitEvent(left)) continue;
    const int c = port_->GetChar();
    if (c < 0) continue;
    got.push_back(static_cast<char>(c));
    if (auto report = TakePositionReport(got)) (before ? after : before) = report;
  }
  // The probe character goes again: back to where the cursor stood, or, on
  // a terminal that did not tell, the two columns a CP437 one moved.
  if (before)
    port_->PutString(AnsiCursorTo(*before) + "\x1b[K");
  else
    port_->PutString("\b\b\x1b[K");
  // What the caller typed meanwhile are keys; an answer that comes later
  // still reads as one cursor key, which does nothing.
  remoteAhead_ += got;
  const bool utf8 = before && after && *after == ScreenPos{.row = before->row, .col = before->col + 1};
  return utf8 ? CallerCharset::Utf8 : CallerCharset::Cp437;
}

}  // namespace mx
