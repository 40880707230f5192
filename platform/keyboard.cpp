#include "platform/keyboard.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>

#include "platform/cp437.h"

namespace mx {
namespace {

// The byte that starts every escape sequence (and the Esc key on its own).
constexpr std::uint8_t kEscByte = 0x1B;
// A sequence longer than this is not one a keyboard sends.
constexpr std::size_t kLongestSequence = 32;

std::chrono::milliseconds NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
}

Key Extended(std::uint8_t scanCode) { return {0, scanCode}; }

// Keys named by the number in ESC [ n ~ (VT220 and xterm style).
std::optional<Key> TildeKey(int n) {
  switch (n) {
    case 1: case 7: return Extended(scan::kHome);
    case 2: return Extended(scan::kIns);
    case 3: return Extended(scan::kDel);
    case 4: case 8: return Extended(scan::kEnd);
    case 5: return Extended(scan::kPgUp);
    case 6: return Extended(scan::kPgDn);
    case 11: case 12: case 13: case 14: case 15:
      return Extended(static_cast<std::uint8_t>(scan::kF1 + n - 11));
    case 17: case 18: case 19: case 20: case 21:
      return Extended(static_cast<std::uint8_t>(scan::kF6 + n - 17));
    case 23: return Extended(scan::kF11);
    case 24: return Extended(scan::kF12);
    default: return std::nullopt;
  }
}

// Keys named by the final letter of ESC [ ... X or ESC O X.
std::optional<Key> LetterKey(char c) {
  switch (c) {
    case 'A': return Extended(scan::kUp);
    case 'B': return Extended(scan::kDown);
    case 'C': return Extended(scan::kRight);
    case 'D': return Extended(scan::kLeft);
    case 'H': return Extended(scan::kHome);
    case 'F': return Extended(scan::kEnd);
    case 'P': return Extended(scan::kF1);
    case 'Q': return Extended(static_cast<std::uint8_t>(scan::kF1 + 1));
    case 'R': return Extended(static_cast<std::uint8_t>(scan::kF1 + 2));
    case 'S': return Extended(static_cast<std::uint8_t>(scan::kF1 + 3));
    case 'M': return Key{'\r', scan::kEnter};  // keypad Enter
    case 'Z': return Key{0, scan::kTab};       // Shift-Tab
    default: return std::nullopt;
  }
}

}  // namespace

Key KeyForChar(std::uint8_t ch) {
  // US layout: the scan code of the key that makes each ASCII character.
  static constexpr char kRows[][2][14] = {
      {"1234567890-=", "!@#$%^&*()_+"},   // scan 2..13
      {"qwertyuiop[]", "QWERTYUIOP{}"},   // scan 16..27
      {"asdfghjkl;'`", "ASDFGHJKL:\"~"},  // scan 30..41
      {"zxcvbnm,./", "ZXCVBNM<>?"},       // scan 44..53
  };
  static constexpr std::uint8_t kFirst[] = {2, 16, 30, 44};
  switch (ch) {
    case kEscByte: return {kEscByte, scan::kEsc};
    case 8: case 127: return {8, scan::kBackspace};
    case 9: return {9, scan::kTab};
    case 13: return {13, scan::kEnter};
    case 32: return {32, scan::kSpace};
    case '\\': case '|': return {ch, 43};
    default: break;
  }
  if (ch >= 1 && ch <= 26) {  // Ctrl plus a letter: that letter's key
    Key k = KeyForChar(static_cast<std::uint8_t>('a' + ch - 1));
    return {ch, k.scan};
  }
  for (int r = 0; r < 4; ++r)
    for (int shift = 0; shift < 2; ++shift)
      for (int i = 0; kRows[r][shift][i]; ++i)
        if (static_cast<std::uint8_t>(kRows[r][shift][i]) == ch)
          return {ch, static_cast<std::uint8_t>(kFirst[r] + i)};
  return {ch, 0};
}

void KeyDecoder::Feed(std::string_view bytes, std::chrono::milliseconds now) {
  if (bytes.empty()) return;
  buffer_.append(bytes);
  lastByte_ = now;
}

KeyDecoder::Result KeyDecoder::Parse(Key& key, std::size_t& used) const {
  const std::string& b = buffer_;
  const auto lead = static_cast<std::uint8_t>(b[0]);
  if (lead >= 0x80) {  // a UTF-8 character from the terminal
    const auto len = static_cast<std::size_t>(Utf8SequenceLength(lead));
    if (b.size() < len) return Result::Incomplete;
    std::size_t pos = 0;
    char32_t cp = DecodeUtf8(b, pos);
    used = pos;
    auto c = UnicodeToCp437(cp);
    if (!c) return Result::Skip;
    key = KeyForChar(*c);
    return Result::Key;
  }
  if (lead != kEscByte) {
    used = 1;
    key = KeyForChar(lead);
    return Result::Key;
  }
  if (b.size() < 2) return Result::Incomplete;
  if (b[1] == 'O') {  // SS3: application keypad and F1-F4
    if (b.size() < 3) return Result::Incomplete;
    used = 3;
    auto k = LetterKey(b[2]);
    if (!k) return Result::Skip;
    key = *k;
    return Result::Key;
  }
  if (b[1] != '[') {
    const auto next = static_cast<std::uint8_t>(b[1]);
    if (next > 0x20 && next < 0x7F) {
      // Alt+key: terminals send ESC and the key together. As on the PC the
      // key has its scan code and no character, so no screen mistakes it
      // for Esc followed by typing.
      used = 2;
      key = {0, KeyForChar(next).scan};
      return Result::Key;
    }
    used = 1;  // Esc pressed twice, or before a control key
    key = KeyForChar(kEscByte);
    return Result::Key;
  }
  if (b.size() < 3) return Result::Incomplete;
  if (b[2] == '[') {  // Linux console F1-F5: ESC [ [ A..E
    if (b.size() < 4) return Result::Incomplete;
    used = 4;
    if (b[3] < 'A' || b[3] > 'E') return Result::Skip;
    key = Extended(static_cast<std::uint8_t>(scan::kF1 + (b[3] - 'A')));
    return Result::Key;
  }
  // CSI: parameters, then a final byte 0x40..0x7E.
  std::size_t i = 2;
  while (i < b.size() && static_cast<std::uint8_t>(b[i]) >= 0x20 &&
         static_cast<std::uint8_t>(b[i]) < 0x40)
    ++i;
  if (i >= b.size()) return b.size() > kLongestSequence ? (used = b.size(), Result::Skip) : Result::Incomplete;
  used = i + 1;
  const char final = b[i];
  if (final == '~') {
    // The first parameter names the key; a modifier may follow (";5").
    int n = std::atoi(b.substr(2, i - 2).c_str());
    auto k = TildeKey(n);
    if (!k) return Result::Skip;
    key = *k;
    return Result::Key;
  }
  auto k = LetterKey(final);
  if (!k || final == 'M') return Result::Skip;  // ESC [ M starts a mouse report
  key = *k;
  return Result::Key;
}

std::optional<Key> KeyDecoder::Next(std::chrono::milliseconds now) {
  while (!buffer_.empty()) {
    Key key;
    std::size_t used = 0;
    Result r = Parse(key, used);
    if (r == Result::Incomplete) {
      if (now - lastByte_ < kEscapePause) return std::nullopt;
      // Nothing more came: the first byte stands alone.
      const auto lead = static_cast<std::uint8_t>(buffer_[0]);
      buffer_.erase(0, 1);
      if (lead == kEscByte) return KeyForChar(kEscByte);
      continue;  // a cut-off UTF-8 character is dropped
    }
    buffer_.erase(0, used);
    if (r == Result::Key) return key;
  }
  return std::nullopt;
}

void Keyboard::ReadTerminal() {
  if (fd_ < 0) return;
  for (;;) {
    pollfd p{fd_, POLLIN, 0};
    int n = poll(&p, 1, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    if (p.revents & POLLNVAL) {
      fd_ = -1;
      return;
    }
    char buf[256];
    ssize_t got = read(fd_, buf, sizeof buf);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got <= 0) {  // the terminal went away: only pushed keys from now on
      fd_ = -1;
      return;
    }
    decoder_.Feed(std::string_view(buf, static_cast<std::size_t>(got)), NowMs());
  }
}

void Keyboard::Decode() {
  const auto now = NowMs();
  while (auto k = decoder_.Next(now)) keys_.push_back(*k);
}

void Keyboard::PushBytes(std::string_view bytes) {
  decoder_.Feed(bytes, NowMs());
  Decode();
}

bool Keyboard::KeyPressed() {
  if (!pushed_.empty() || !keys_.empty()) return true;
  ReadTerminal();
  Decode();
  return !keys_.empty();
}

std::optional<Key> Keyboard::ReadKey() {
  if (!pushed_.empty()) {
    Key k = pushed_.front();
    pushed_.pop_front();
    return k;
  }
  if (keys_.empty()) {
    ReadTerminal();
    Decode();
  }
  if (keys_.empty()) return std::nullopt;
  Key k = keys_.front();
  keys_.pop_front();
  return k;
}

}  // namespace mx
