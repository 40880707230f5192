#include "kermit_rig.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "support/pty_pair.h"

namespace mx::test::kermit {

namespace fs = std::filesystem;

Rig::Rig(Line line, Receiver receiver, Faults faults, std::string ckermitSettings)
    : faults_(faults), ckermitSettings_(std::move(ckermitSettings)) {
  if (line == Line::Pty) {
    PtyPair pty(PtyPair::Mode::Raw);
    if (!pty.ok()) throw std::runtime_error("no pseudo-terminal");
    ours_ = pty.ReleaseSlave();
    far_ = pty.ReleaseMaster();
  } else {
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) throw std::runtime_error("socketpair failed");
    ours_ = sv[0];
    far_ = sv[1];
    if (faults_.stallAfter >= 0) {
      // A line whose driver holds little, like a serial port with CTS held
      // low: once the far end stops reading, our own queue stops draining.
      const int small = 4096;
      setsockopt(ours_, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
      setsockopt(far_, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    }
  }
  fcntl(far_, F_SETFD, FD_CLOEXEC);
  fcntl(ours_, F_SETFD, FD_CLOEXEC);
  if (receiver != Receiver::None) {
    StartReceiver(receiver);
  } else {
    // Nobody at the far end: what we send goes into a socket nobody reads.
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) throw std::runtime_error("socketpair failed");
    peerMaster_ = sv[0];
    nobody_ = sv[1];
  }
  const LineFaults damage{.drop = faults_.dropRate, .corrupt = faults_.corruptRate, .duplicate = faults_.duplicateRate};
  relay_ = std::make_unique<LineRelay>(far_, peerMaster_, damage, damage, faults_.seed);
  far_ = peerMaster_ = -1;
  // A receiver that exits leaves the caller's line up.
  relay_->KeepAWhenBGoes();
  // A receiver fallen silent still has the line take bytes; a line that
  // stops taking bytes stops reading both ways.
  if (faults_.silentAfter >= 0)
    relay_->WhenForwarded(static_cast<std::uint64_t>(faults_.silentAfter), [this] { relay_->Mute(true); });
  if (faults_.stallAfter >= 0)
    relay_->WhenForwarded(static_cast<std::uint64_t>(faults_.stallAfter), [this] { relay_->Freeze(true); });
  relay_->RewriteBack([this](std::string& bytes) { CancelFromReceiver(bytes); });
  port_ = FdPort::Attach(ours_, ours_, FdPort::Ownership::Borrowed);
  if (!port_) throw std::runtime_error("FdPort::Attach refused");
}

void Rig::StartReceiver(Receiver receiver) {
  const char* program = receiver == Receiver::Gkermit ? "gkermit" : "kermit";
  RequireTool(program, receiver == Receiver::Gkermit ? "gkermit" : "ckermit");
  std::vector<std::string> args = {"timeout", "-s", "KILL", "120"};
  if (receiver == Receiver::Gkermit) {
    for (const char* a : {"gkermit", "-q", "-r", "-w"}) args.emplace_back(a);
  } else {
    const fs::path script = sendDir_ / "receive.ksc";
    WriteFile(script,
              "set streaming off\n"
              "set window-size 15\n"
              "set receive packet-length 1024\n"
              "set file type binary\n"
              "set file collision overwrite\n" + ckermitSettings_ + "receive\nexit \\v(status)\n");
    for (const std::string& a : {std::string("kermit"), script.string(), std::string("-Y"), std::string("-B"),
                                 std::string("-q")})
      args.push_back(a);
  }
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  PtyPair pty(PtyPair::Mode::Raw);
  if (!pty.ok()) throw std::runtime_error("no pseudo-terminal");
  const int m = pty.ReleaseMaster();
  const int s = pty.ReleaseSlave();
  const std::string dir = dir_.str();
  const int devnull = open("/dev/null", O_WRONLY | O_CLOEXEC);
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    setsid();
    ioctl(s, TIOCSCTTY, 0);
    dup2(s, 0);
    dup2(s, 1);
    dup2(devnull, 2);
    if (s > 2) close(s);
    if (chdir(dir.c_str()) != 0) _exit(126);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  close(devnull);
  close(s);
  peerMaster_ = m;
}

void Rig::CancelFromReceiver(std::string& bytes) {
  const Cancel how = cancel_.load();
  if (how == Cancel::ErrorPacket) {
    // Everything from now on is replaced by one error packet.
    bytes = cancelSent_ ? std::string() : KermitPacket('E', 0, "Cancelled by the caller");
    cancelSent_ = true;
    return;
  }
  if (how != Cancel::InterruptFile || cancelSent_) return;
  // Hold the receiver's bytes until its next whole ACK, and pass that one
  // on with the interrupt in its data.
  held_ += bytes;
  bytes.clear();
  const auto start = held_.find('\x01');
  const auto end = start == std::string::npos ? std::string::npos : held_.find('\r', start);
  if (end == std::string::npos) return;
  if (end - start >= 4 && held_[start + 3] == 'Y') {
    bytes = held_.substr(0, start) + KermitPacket('Y', held_[start + 2] - 32, "X") + held_.substr(end + 1);
    cancelSent_ = true;
    held_.clear();
  } else {
    bytes = held_.substr(0, end + 1);
    held_.erase(0, end + 1);
  }
}

std::optional<int> Rig::WaitReceiver(std::chrono::seconds wait) {
  if (exit_) return exit_;
  if (pid_ < 0) return std::nullopt;
  const auto end = std::chrono::steady_clock::now() + wait;
  for (;;) {
    int st = 0;
    pid_t r = waitpid(pid_, &st, WNOHANG);
    if (r == pid_) {
      exit_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
      return exit_;
    }
    if (std::chrono::steady_clock::now() >= end) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

bool Rig::ReceiverRunning() {
  if (pid_ < 0 || exit_) return false;
  return !WaitReceiver(std::chrono::seconds(0)).has_value();
}

void Rig::SignalReceiver(int sig) {
  if (pid_ > 0 && !exit_) kill(-pid_, sig);
}

Rig::~Rig() {
  port_.reset();
  if (pid_ > 0 && !exit_) {
    kill(-pid_, SIGKILL);
    kill(pid_, SIGKILL);
    int st = 0;
    waitpid(pid_, &st, 0);
  }
  relay_.reset();
  for (int fd : {ours_, nobody_})
    if (fd >= 0) close(fd);
}

std::string KermitPacket(char type, int seq, const std::string& data) {
  std::string body;
  body += static_cast<char>(32 + 2 + data.size() + 3);
  body += static_cast<char>(32 + seq);
  body += type;
  body += data;
  std::uint16_t crc = 0;
  for (unsigned char c : body) {
    crc ^= c;
    for (int k = 0; k < 8; ++k) crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0x8408) : crc >> 1;
  }
  body += static_cast<char>(32 + ((crc >> 12) & 0x0F));
  body += static_cast<char>(32 + ((crc >> 6) & 0x3F));
  body += static_cast<char>(32 + (crc & 0x3F));
  return "\x01" + body + "\r";
}

std::string TestBytes(std::size_t size, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::string s;
  s.reserve(size);
  while (s.size() < size) {
    const std::size_t left = size - s.size();
    if (rng() % 8 == 0) {
      // A run: its value often one of the prefix characters or a control.
      static const char kValues[] = {'~', '#', '&', 0, 1, '\r', 0x7F, static_cast<char>(0xFF),
                                     static_cast<char>(0x81), 'A'};
      const char v = kValues[rng() % sizeof kValues];
      s.append(std::min<std::size_t>(left, 1 + rng() % 200), v);
    } else {
      const std::size_t n = std::min<std::size_t>(left, 1 + rng() % 300);
      for (std::size_t i = 0; i < n; ++i) s += static_cast<char>(rng() & 0xFF);
    }
  }
  return s;
}

std::string Sha256(const fs::path& path) {
  if (!fs::exists(path)) return "(missing)";
  std::string cmd = "sha256sum " + ShellQuote(path.string());
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return "(sha256sum failed)";
  char buf[128] = {};
  std::string out = fgets(buf, sizeof buf, p) ? std::string(buf) : std::string();
  pclose(p);
  return out.substr(0, out.find(' '));
}

}  // namespace mx::test::kermit
