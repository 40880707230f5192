#pragma once
// The sysop's keyboard: keys as (character, scan code) pairs, the way the PC
// BIOS reports them. A terminal sends escape sequences for cursor and
// function keys; KeyDecoder turns those bytes into keys (a lone ESC becomes
// the Esc key once a short pause shows nothing follows it; ESC with a
// printable key is Alt+key: character 0 and the key's scan code), and UTF-8
// characters into their CP437 bytes.
#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace mx {

struct Key {
  std::uint8_t ch = 0;    // 0 for cursor and function keys
  std::uint8_t scan = 0;  // PC scan code
  bool operator==(const Key&) const = default;
};

namespace scan {
inline constexpr std::uint8_t kEsc = 1;
inline constexpr std::uint8_t kBackspace = 14;
inline constexpr std::uint8_t kTab = 15;
inline constexpr std::uint8_t kEnter = 28;
inline constexpr std::uint8_t kSpace = 57;
inline constexpr std::uint8_t kF1 = 59;  // F1..F10 are 59..68
inline constexpr std::uint8_t kF6 = 64;
inline constexpr std::uint8_t kF10 = 68;
inline constexpr std::uint8_t kHome = 71;
inline constexpr std::uint8_t kUp = 72;
inline constexpr std::uint8_t kPgUp = 73;
inline constexpr std::uint8_t kLeft = 75;
inline constexpr std::uint8_t kRight = 77;
inline constexpr std::uint8_t kEnd = 79;
inline constexpr std::uint8_t kDown = 80;
inline constexpr std::uint8_t kPgDn = 81;
inline constexpr std::uint8_t kIns = 82;
inline constexpr std::uint8_t kDel = 83;
inline constexpr std::uint8_t kF11 = 133;
inline constexpr std::uint8_t kF12 = 134;
}  // namespace scan

// The key a PC keyboard gives for a typed character (US layout scan codes;
// 0 for characters no key makes, such as CP437 letters above 127).
Key KeyForChar(std::uint8_t ch);

class KeyDecoder {
 public:
  // How long a lone ESC waits for the rest of a sequence.
  static constexpr std::chrono::milliseconds kEscapePause{60};

  // Bytes from the terminal, received at `now` (the time since any fixed
  // point, the same for every call).
  void Feed(std::string_view bytes, std::chrono::milliseconds now);
  // The next complete key, if any. An unfinished sequence older than the
  // pause is given up: its ESC becomes the Esc key.
  std::optional<Key> Next(std::chrono::milliseconds now);
  bool Pending() const { return !buffer_.empty(); }

 private:
  enum class Result { Key, Skip, Incomplete };
  Result Parse(Key& key, std::size_t& used) const;
  std::string buffer_;
  std::chrono::milliseconds lastByte_{0};
};

// Keys from a terminal descriptor (read without blocking, never closed here),
// plus keys pushed by the program itself. With fd -1 only pushed keys exist.
class Keyboard {
 public:
  explicit Keyboard(int fd = -1) : fd_(fd) {}

  bool KeyPressed();
  std::optional<Key> ReadKey();
  // Queues a key as if typed.
  void Push(Key key) { pushed_.push_back(key); }
  // Queues terminal bytes as if typed (escape sequences included).
  void PushBytes(std::string_view bytes);
  int Fd() const { return fd_; }
  // False once the terminal has gone (end of input or an error).
  bool Attached() const { return fd_ >= 0; }

 private:
  void ReadTerminal();
  void Decode();
  int fd_;
  KeyDecoder decoder_;
  std::deque<Key> pushed_;
  std::deque<Key> keys_;
};

}  // namespace mx
