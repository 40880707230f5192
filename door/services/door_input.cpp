// Waiting for the caller: keys from the line and the sysop's keyboard, the
// checks that run while waiting (carrier, status bar, inactivity, time
// limit), questions, line input, the abort key, the sysop's chat and menu
// files.
#include <poll.h>

#include <fstream>
#include <string>
#include <vector>

#include "door/services/door_services.h"
#include "platform/end_signal.h"
#include "platform/fd_port.h"
#include "platform/telnet_port.h"
#include "shared/exit_status.h"
#include "shared/text_utils.h"

namespace mx {
namespace {

constexpr char kCr = '\r';
constexpr char kBackspace = '\b';
constexpr char kDel = 0x7F;  // what most terminals send for their backspace key
constexpr char kEsc = 27;
constexpr int kMaxInput = 80;
constexpr std::size_t kChatLineMax = 127;
constexpr std::size_t kChatWrapAt = 80;
constexpr std::size_t kChatWrapFloor = 40;
// Longest sleep of a key wait: the status bar's clock and the limits are
// looked at this often even when nobody types.
constexpr std::chrono::milliseconds kKeyWait(100);

bool IsBackspace(char c) { return c == kBackspace || c == kDel; }

// A character that may become part of typed text: no control characters
// (BEL, Ctrl-C, ESC ... would act on the caller's terminal when echoed).
bool IsTypable(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u >= 32 && u != 127;
}

// How long the rest of a key's escape sequence may take to arrive from the
// caller; a lone ESC is the Esc key after this pause. A network line can
// split a sequence, so it is longer than the local keyboard's.
constexpr std::chrono::milliseconds kRemoteEscapePause(150);
// Longest escape sequence taken as one key (CSI parameters included).
constexpr std::size_t kMaxKeySequence = 16;

}  // namespace

bool DoorServices::CheckCarrier(bool endOnLoss) {
  Flush();
  // A hang-up or stop signal is a lost line, whatever the line says.
  if (PendingEndSignal() != 0) {
    if (!endOnLoss) return false;
    FatalExit(localMode_ ? EndSignalStatus() : std::string_view("Loss of Carrier"));
  }
  if (localMode_ || !port_ || port_->Carrier()) return true;
  if (endOnLoss) FatalExit("Loss of Carrier");
  return false;
}

void DoorServices::IdleWait(std::chrono::milliseconds wait) {
  RefreshLocal(true);
  Port* line = port_.get();
  if (auto* telnet = dynamic_cast<TelnetPort*>(line)) line = &telnet->Line();
  auto* fdPort = localMode_ ? nullptr : dynamic_cast<FdPort*>(line);
  const int keyFd = console_.InputFd();
  if (fdPort || (keyFd >= 0 && (localMode_ || !port_))) {
    pollfd fds[2];
    nfds_t n = 0;
    if (keyFd >= 0) fds[n++] = {keyFd, POLLIN, 0};
    if (fdPort) fds[n++] = {fdPort->ReadFd(), POLLIN, 0};
    ::poll(fds, n, static_cast<int>(wait.count()));
    return;
  }
  if (!localMode_ && port_) {
    port_->WaitEvent(wait);
    return;
  }
  clock_.Sleep(wait);
}

bool DoorServices::PollKey(char& key) {
  if (console_.KeyPressed()) {
    if (auto k = console_.ReadKey()) {
      if (k->ch == 0 && k->scan == scan::kF6) {
        if (!chatActive_)
          ChatMode();
        else
          leaveChat_ = true;
        key = 0;
        return true;
      }
      key = static_cast<char>(k->ch);
      return true;
    }
  }
  return ReadCallerKey(key);
}

int DoorServices::NextCallerByte(std::chrono::milliseconds wait) {
  if (!remoteAhead_.empty()) {
    const int c = static_cast<unsigned char>(remoteAhead_.front());
    remoteAhead_.erase(0, 1);
    return c;
  }
  if (localMode_ || !port_) return -1;
  if (!port_->CharReady() && (wait <= std::chrono::milliseconds(0) || !port_->WaitEvent(wait))) return -1;
  return port_->GetChar();
}

bool DoorServices::ReadCallerKey(char& key) {
  const int c = NextCallerByte(std::chrono::milliseconds(0));
  if (c < 0) return false;
  if (c >= 0x80 && charset_ == CallerCharset::Utf8) {
    key = Utf8Key(c);
    return true;
  }
  if (c != kEsc) {
    key = static_cast<char>(c);
    return true;
  }
  // ESC "[" ... final (CSI) or ESC "O" x (SS3): a cursor, editing or
  // function key of the caller's terminal. The door's line input has no
  // use for them, so the whole sequence is one key that does nothing (0).
  const int second = NextCallerByte(kRemoteEscapePause);
  if (second != '[' && second != 'O') {
    if (second >= 0) remoteAhead_.insert(remoteAhead_.begin(), static_cast<char>(second));
    key = kEsc;
    return true;
  }
  key = 0;
  if (second == 'O') {
    (void)NextCallerByte(kRemoteEscapePause);
    return true;
  }
  for (std::size_t n = 0; n < kMaxKeySequence; ++n) {
    const int b = NextCallerByte(kRemoteEscapePause);
    if (b < 0 || (b >= 0x40 && b <= 0x7E)) break;  // the final byte, or nothing more came
    if (b < 0x20 || b > 0x3F) {
      // Not a sequence after all: the byte is a key of its own.
      remoteAhead_.insert(remoteAhead_.begin(), static_cast<char>(b));
      break;
    }
  }
  return true;
}

char DoorServices::Utf8Key(int lead) {
  const int length = Utf8SequenceLength(static_cast<std::uint8_t>(lead));
  if (length == 1) return 0;  // a byte that starts no character
  std::string sequence(1, static_cast<char>(lead));
  while (static_cast<int>(sequence.size()) < length) {
    const int b = NextCallerByte(kRemoteEscapePause);
    if (b < 0) return 0;
    if ((b & 0xC0) != 0x80) {
      // Cut short: the byte is the next key.
      remoteAhead_.insert(remoteAhead_.begin(), static_cast<char>(b));
      return 0;
    }
    sequence.push_back(static_cast<char>(b));
  }
  std::size_t pos = 0;
  const auto byte = UnicodeToCp437(DecodeUtf8(sequence, pos));
  // The glyphs CP437 shows for control bytes are never typed as controls.
  if (!byte || *byte < 0x80) return 0;
  return static_cast<char>(*byte);
}

void DoorServices::EraseBack() {
  // The caller's terminal only moves the cursor on BS: blank the character
  // and step back again, as the local screen does.
  SendText("\b \b", false);
  screen_.Backspace();
  screen_.WriteCell(screen_.Cursor(), ' ', screen_.Attr());
}

char DoorServices::GetKey(bool echo, bool upperCase) {
  Flush();  // the question goes out before its answer is looked for
  if (!localMode_) timer_.StartKeyWait();
  char key = 0;
  for (;;) {
    const bool got = PollKey(key);
    UpdateStatusLine();
    if (!localMode_ && timer_.Inactive()) FatalExit("Inactivity");
    if (timer_.Expired()) FatalExit("Time Expired");
    if (got) break;
    IdleWait(kKeyWait);
  }
  if (upperCase) key = UpCase437(key);
  if (echo && IsTypable(key)) SendChar(key, true);
  RefreshLocal(true);
  return key;
}

char DoorServices::AskKey(std::string_view allowedKeys, char defaultKey) {
  std::string allowed(allowedKeys.substr(0, 40));
  allowed += kCr;
  if (ansiMode_ && defaultKey != ' ') {
    ShowInputField(1);
    DoorWrite(std::string("@0F@") + defaultKey);
    MoveCursor(false, 1);
  }
  char key;
  do {
    key = GetKey(false, true);
  } while (key == 0 || allowed.find(key) == std::string::npos);
  if (key == kCr) key = defaultKey;
  DoorWrite(std::string("@0F@") + key);
  return key;
}

std::string DoorServices::InputLine(int maxLength, std::string_view initial, bool upperCase) {
  const std::size_t max = static_cast<std::size_t>(std::clamp(maxLength, 0, kMaxInput));
  std::string buffer(initial.substr(0, kMaxInput));
  DoorWrite("@0F@" + buffer);
  char key;
  do {
    key = GetKey(false, false);
    if (IsBackspace(key)) {
      if (!buffer.empty()) {
        EraseBack();
        buffer.pop_back();
      }
    } else if (key == kCr || key == kEsc) {
      // ends the line below
    } else if (!IsTypable(key)) {
      // the interrupted wait after chat, a cursor key, the NUL or LF a
      // telnet client sends after its CR, BEL, Ctrl-C ...: never part of
      // what was typed
    } else if (buffer.size() < max) {
      buffer += key;
      SendChar(key, true);
    }
  } while (key != kCr && key != kEsc);
  if (key == kEsc) return {};
  if (upperCase)
    for (char& c : buffer) c = UpCase437(c);
  return buffer;
}

bool DoorServices::AbortRequested() {
  Flush();
  bool abort = false;
  char key = 0;
  if (ReadCallerKey(key)) abort = key == kAbortKey;
  if (console_.KeyPressed()) {
    if (auto k = console_.ReadKey()) abort = abort || k->ch == static_cast<std::uint8_t>(kAbortKey);
  }
  return abort;
}

void DoorServices::ChatMode() {
  chatActive_ = true;
  leaveChat_ = false;
  DoorWrite("@C@You are now in chat mode...@N@");
  std::string line;
  while (!leaveChat_) {
    const char key = GetKey(false, false);
    if (leaveChat_) break;
    if (key == kCr) {
      DoorWrite("@N@");
      line.clear();
    } else if (IsBackspace(key)) {
      if (!line.empty()) {
        line.pop_back();
        EraseBack();
      }
    } else if (!IsTypable(key)) {
      // nothing typed, or a control character (ESC, BEL ...) that would
      // act on the terminals at both ends
    } else {
      if (line.size() >= kChatLineMax) continue;
      line += key;
      if (line.size() == kChatWrapAt) {
        // Word wrap: the text after the last blank in the second half of
        // the line moves to the next line.
        std::size_t cut = kChatWrapFloor;
        for (std::size_t i = kChatWrapAt; i > kChatWrapFloor; --i) {
          if (line[i - 1] == ' ') {
            cut = i;
            break;
          }
        }
        const std::string tail = line.substr(cut);
        // The last character of the tail has not been shown yet.
        for (std::size_t i = 0; i + 1 < tail.size(); ++i) EraseBack();
        DoorWrite("@N@");
        DoorWrite(tail);
        line = tail;
      } else {
        DoorWrite(std::string(1, key));
      }
    }
  }
  chatActive_ = false;
  leaveChat_ = false;
  DoorWrite("@N@Exited chat mode, press enter to continue ...");
}

void DoorServices::ShowMenuFile(std::string_view base) {
  std::string name = std::string(base) + ".SCR";
  std::ifstream probe;
  if (ansiMode_) probe.open(name, std::ios::binary);
  if (!probe.is_open()) name = std::string(base) + ".BBS";
  std::ifstream in = probe.is_open() ? std::move(probe) : std::ifstream(name, std::ios::binary);
  if (!in.is_open()) {
    ShowError("Menu file " + name + " not found.");
    return;
  }
  std::string line;
  while (std::getline(in, line)) {
    // A Ctrl-Z ends a DOS text file (ANSI screens often carry one).
    const std::size_t eof = line.find('\x1a');
    const bool last = eof != std::string::npos;
    if (last) line.resize(eof);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (last && line.empty()) break;
    if (line.size() > 255) line.resize(255);
    DoorWrite("@N@");
    DoorWrite(line);
    if (last) break;
  }
}

}  // namespace mx
