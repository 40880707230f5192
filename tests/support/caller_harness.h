#pragma once
// Runs the real door (or any program) the way a BBS does: the caller's line on
// one pseudo-terminal, the sysop's console on another, each rendered by a real
// terminal emulator (libvterm) so a test reads what the caller and the sysop
// would see, characters and colours, the status bar included.
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/screen.h"  // ScreenSize
#include "screen_print.h"
#include <thread>
#include <vector>

#include "temp_dir.h"

namespace mx::test {

using namespace std::chrono_literals;

// A scratch node directory with the BBS files a test writes into it; removed
// on destruction.
class NodeDir : public TempDir {
 public:
  NodeDir() : TempDir("node") {}
};

// The 52 lines of DOOR.SYS, with the values the door uses by name. Any line
// can be replaced through `overrides` (1-based line number).
struct DoorSys {
  std::string comPort = "COM1:";
  std::string baudRate = "38400";
  int node = 1;
  std::string lockedRate = "38400";
  std::string userName = "JOHN CALLER";
  std::string location = "SPRINGFIELD, OR";
  std::string securityName = "NORMAL";
  int minutesLeft = 60;
  std::string graphics = "GR";  // "GR", "RIP", "NG"
  int screenLength = 25;
  int totalUploads = 3;
  int totalDownloads = 7;
  int downloadKToday = 0;
  std::string genPath;  // BBS directory; empty: the node directory with a trailing "/"
  int filesToday = 0;
  int kUploaded = 300;
  int kDownloaded = 700;
  std::map<int, std::string> overrides;
  std::string lineEnd = "\r\n";

  // The file's bytes for a node directory.
  std::string Text(const NodeDir& dir) const;
};

// One rendered screen: characters as CP437 bytes and PC attributes. Rows,
// columns and positions are 1-based from the top left, as on the door's
// own screen.
class Screen {
 public:
  explicit Screen(ScreenSize size = {});
  ~Screen();
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  // Feeds CP437 bytes as they come off the line (bytes >= 0x80 are shown as
  // their CP437 glyphs).
  void Feed(const std::string& cp437);
  // Feeds UTF-8 as a Linux terminal program writes it (the sysop's console).
  void FeedUtf8(const std::string& utf8);
  // A new window size, as when the terminal's window is resized.
  void Resize(ScreenSize size);
  // Bytes the emulator wants to send back (answers to queries).
  std::string TakeReplies();

  int rows() const { return rows_; }
  int cols() const { return cols_; }
  // One row as CP437 bytes, trailing blanks kept; '?' for glyphs outside
  // CP437.
  std::string Row(int row) const;
  // The whole screen, rows joined with '\n' and trailing blanks removed.
  std::string Text() const;
  // CP437 byte of one cell.
  std::uint8_t Char(ScreenPos pos) const;
  // PC attribute (background << 4 | foreground, bit 7 blink) of one cell;
  // the emulator's default colours count as light grey on black.
  std::uint8_t Attribute(ScreenPos pos) const;
  ScreenPos Cursor() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  int rows_, cols_;
};

struct DoorOptions {
  std::filesystem::path program;            // default: the built mosslynx
  std::vector<std::string> args;            // arguments after the program name
  std::filesystem::path workingDirectory;   // the node directory
  std::map<std::string, std::string> env;   // added to (or replacing) the environment
  // true: the caller's line is an inherited descriptor (MXPORT=fd:3) and the
  // door's own terminal is the sysop's console. false: the caller's line is
  // the door's standard input and output (MXPORT=stdio).
  bool separateConsole = true;
  // With separateConsole: the caller's line (descriptor 3) is this one, a
  // socket say, instead of the harness's pty; MXPORT is left to `env` and
  // the caller's screen gets nothing (the test's own client shows it).
  int lineFd = -1;
  ScreenSize size;  // of both terminals
  // The caller's terminal shows UTF-8 (an xterm, PuTTY ...) instead of CP437;
  // the screen accessors still give CP437 bytes.
  bool callerUtf8 = false;
  // false: the caller's terminal answers no queries (cursor position ...).
  bool callerAnswers = true;
  // Without separateConsole: standard error is the caller's line too (a BBS
  // that hands a door one pty), instead of the sysop's console.
  bool stderrOnLine = false;
};

// The running door with its two screens.
class DoorSession {
 public:
  explicit DoorSession(DoorOptions options);
  ~DoorSession();  // ends the whole process group if still running
  DoorSession(const DoorSession&) = delete;
  DoorSession& operator=(const DoorSession&) = delete;

  // Keys from the caller's terminal / the sysop's keyboard (raw bytes; use
  // the constants below for function keys).
  void CallerTypes(const std::string& bytes);
  void SysopTypes(const std::string& bytes);

  // Waits until `text` is on the screen (anywhere); false on timeout. The
  // timeouts only end a failing test: what is waited for comes at once on a
  // working door, however loaded the machine.
  bool WaitForCaller(const std::string& text, std::chrono::milliseconds timeout = 20s);
  bool WaitForSysop(const std::string& text, std::chrono::milliseconds timeout = 20s);
  // Waits until `text` is among the caller's raw bytes at or after offset
  // `from` (a CallerBytes().size() taken before the step that sends it), for
  // output that may already stand on the screen from an earlier step.
  bool WaitForCallerBytes(const std::string& text, std::size_t from, std::chrono::milliseconds timeout = 20s);
  // Waits until `done()` holds (it may call the accessors below).
  bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = 20s);

  // Copies of what each side received so far, raw.
  std::string CallerBytes() const;
  std::string SysopBytes() const;
  // Snapshot access under the session's lock.
  std::string CallerText() const;
  std::string SysopText() const;
  // Rows and positions 1-based, as Screen's.
  std::string CallerRow(int row) const;
  std::string SysopRow(int row) const;
  std::uint8_t CallerAttribute(ScreenPos pos) const;
  std::uint8_t SysopAttribute(ScreenPos pos) const;
  ScreenPos SysopCursor() const;
  // Position of the first occurrence of `text` on a screen, if any.
  std::optional<ScreenPos> FindOnCaller(const std::string& text) const;
  std::optional<ScreenPos> FindOnSysop(const std::string& text) const;

  // The caller's window resized: the pty's size changes (the door's process
  // group gets SIGWINCH) and the caller's screen takes the new size.
  void ResizeCaller(ScreenSize size);
  // The same for the sysop's terminal (the door's controlling terminal
  // with a separate console).
  void ResizeSysop(ScreenSize size);

  // Carrier loss: the caller's side of the line is closed.
  void HangUp();

  // Hands the caller's side of the line to a program of the caller's (a
  // protocol receiver) on `fd`, its end of a socket pair or a pty master:
  // from now on what the door sends goes to `fd` and what comes from `fd`
  // goes to the door; the caller's screen sees nothing of it. When `fd`
  // reaches its end (the receiver exited and its end is closed) the line
  // goes back to the caller's terminal by itself. The session never closes
  // `fd`. With `bytesPerMs` the line toward the receiver carries at most
  // about that many bytes a millisecond (a slower line, so that a test can
  // act in the middle of a transfer).
  void AttachPeer(int fd, std::size_t bytesPerMs = 0);
  // Takes the line back at once.
  void DetachPeer();
  bool PeerAttached() const;
  // Waits for the door to end and for the last of its output on both
  // screens; its exit code (128+signal when killed), or nullopt on timeout.
  std::optional<int> WaitExit(std::chrono::milliseconds timeout = 30s);
  pid_t pid() const { return pid_; }
  bool running();

  static constexpr const char* kF1 = "\x1bOP";
  static constexpr const char* kF6 = "\x1b[17~";
  static constexpr const char* kUp = "\x1b[A";
  static constexpr const char* kDown = "\x1b[B";
  static constexpr const char* kRight = "\x1b[C";
  static constexpr const char* kLeft = "\x1b[D";
  static constexpr const char* kEsc = "\x1b";

 private:
  void Pump();
  bool WaitFor(const Screen& screen, const std::string& text, std::chrono::milliseconds timeout);
  static std::optional<ScreenPos> Find(const Screen& screen, const std::string& text);

  DoorOptions options_;
  int callerMaster_ = -1;
  int consoleMaster_ = -1;
  int peer_ = -1;
  std::size_t peerBytesPerMs_ = 0;
  pid_t pid_ = -1;
  std::optional<int> exitCode_;
  mutable std::mutex mutex_;
  Screen caller_;
  Screen sysop_;
  std::string callerBytes_;
  std::string sysopBytes_;
  bool callerEnded_ = false;  // the caller's line reported that no program holds it
  bool stop_ = false;
  std::thread pump_;
};

// The door built by this tree.
std::filesystem::path DoorProgram();

}  // namespace mx::test
