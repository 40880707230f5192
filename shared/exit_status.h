#pragma once
// How a run ends. FatalExit records the status text and unwinds to main (an
// exception only main catches), which runs the shutdown steps and exits 0.
// A run-time fault (an I/O error no code handles) is a RuntimeFault carrying
// its code: main appends " * Code=" and ", Addr=" and exits with that code.
#include <stdexcept>
#include <string>
#include <string_view>

namespace mx {

inline constexpr std::size_t kExitStatusMax = 80;

// Thrown by FatalExit; carries nothing: the text is already in ExitStatus.
struct FatalExitSignal {};

// An unhandled input/output error with a DOS-style run-time error code
// (for example 2 file not found, 5 access denied, 100 read error,
// 101 write error).
class RuntimeFault : public std::runtime_error {
 public:
  RuntimeFault(int code, std::string what) : std::runtime_error(std::move(what)), code_(code) {}
  int code() const { return code_; }

 private:
  int code_;
};

// Sets ExitStatus (cut to 80 characters) and ends the run the orderly way.
[[noreturn]] void FatalExit(std::string_view message);
// Sets ExitStatus (cut to 80 characters) and returns.
void SetExitStatus(std::string_view message);
// ExitStatus; during a run-time fault with " * Code=..., Addr=XXXX:XXXX"
// appended once (the result becomes the new ExitStatus).
std::string ExitStatusText();

}  // namespace mx
