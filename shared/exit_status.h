#pragma once
// How a run ends. FatalExit records the status text and unwinds to main (an
// exception only main catches), which runs the shutdown steps and exits 0.
// A run-time fault (an I/O error no code handles) is a RuntimeFault carrying
// its code: main appends " * Code=" and ", Addr=" and exits with that code.
//
// The status is process-wide on purpose: it is the one fact every module may
// set, from the drop-file reader at start-up to the user-record update at
// shutdown, and the status report prints whatever was set last.
#include <cstdint>
#include <functional>
#include <source_location>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/fault_code.h"
#include "platform/result.h"

namespace mx {

inline constexpr std::size_t kExitStatusMax = 80;
inline constexpr std::string_view kNormalExit = "Normal Exit";

// Thrown by FatalExit; carries nothing: the text is already in ExitStatus.
struct FatalExitSignal {};

// An unhandled input/output error with its run-time error code. The place
// it was raised becomes the fault address:
// a 16-bit hash of the source file name and the line number, so a sysop's
// "Addr=" leads a developer to the throw site.
class RuntimeFault : public std::runtime_error {
 public:
  RuntimeFault(FaultCode code, std::string what,
               std::source_location where = std::source_location::current());
  FaultCode Code() const { return code_; }
  std::uint32_t Address() const { return address_; }

 private:
  FaultCode code_;
  std::uint32_t address_;
};

// Sets ExitStatus (cut to 80 characters) and ends the run the orderly way.
[[noreturn]] void FatalExit(std::string_view message);
// Sets ExitStatus (cut to 80 characters) and returns.
void SetExitStatus(std::string_view message);
// ExitStatus; during a run-time fault with " * Code=..., Addr=XXXX:XXXX"
// appended once (the result becomes the new ExitStatus).
std::string ExitStatusText();

// ExitStatus as it stands, without appending anything.
const std::string& CurrentExitStatus();
// The exit-report module's start: "Normal Exit", no fault.
void ResetExitStatus();

// Marks the run as ending through a run-time fault. The first fault counts;
// later ones (a shutdown step failing too) leave code and address alone.
void NoteRuntimeFault(FaultCode code, std::uint32_t address);
void NoteRuntimeFault(const RuntimeFault& fault);
// The fault's code, 0 when the run is not ending through a fault.
int RuntimeFaultCode();

// Notes for the sysop on how the run went: the path and the reason behind a
// start-up failure, a log that is missing. The status report prints them
// above the status line and the door writes them to the activity log too.
// They live in room reserved before the heap figure is taken, so noting
// never shows in MemDif; a note that no longer fits is dropped.
inline constexpr std::size_t kExitNotesRoom = 2048;
void AddExitNote(std::string_view note);
// The notes in the order they were made, each ending in a line feed.
std::string_view ExitNotes();

// Runs `body` and turns every way it can end into the exit status: a
// FatalExit has set it already, a RuntimeFault is noted with its code,
// std::bad_alloc as code 203, anything else as code 217. Nothing escapes.
void RunGuarded(const std::function<void()>& body) noexcept;

// Ends the run with `error`, the top of a program's way with an Error no one
// below could handle: its note for the sysop, then a fault as a RuntimeFault
// raised where the error was found, any other error as FatalExit with its
// message.
[[noreturn]] void EndRun(const Error& error);

// The value, or the end of the run with the error.
template <typename T>
T ValueOrEndRun(Result<T> result) {
  if (!result.has_value()) EndRun(result.error());
  return std::move(result).value();
}
inline void ValueOrEndRun(const Result<void>& result) {
  if (!result) EndRun(result.error());
}

}  // namespace mx
