// A whole download through the door: a 16 MB entry marked and sent as it is
// (N) with ZMODEM into lrzsz's rz, the door on the caller's pty as a BBS
// runs it, rz on the far end through the caller harness; timed from the D
// key to rz's exit, and the transfer phase alone (rz started to rz done).
// Beside it, in the same run, lrzsz's sz sends the same extracted file to
// rz over a pty, timed from rz's start to sz's own exit. The door waits 1 s
// before it sends (the caller's moment to start a receiver); the ratio
// leaves that wait out.
//
//   build/bench/bench_door_download [megabytes] [rounds]
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <termios.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>

#include "shared/bbs_config.h"
#include "shared/door_config.h"
#include "mxconfig/archiver_search.h"
#include "mxconfig/first_run_config.h"
#include "support/caller_harness.h"
#include "support/child_run.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using mx::test::DoorSession;

namespace {

// rz on one end of a socket pair, the other end handed to the session.
struct Rz {
  pid_t pid = -1;
  int ours = -1;
  Rz(DoorSession& s, const fs::path& dir) {
    int sv[2];
    socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv);
    ours = sv[0];
    pid = fork();
    if (pid == 0) {
      setsid();
      if (chdir(dir.c_str()) != 0) _exit(126);
      dup2(sv[1], 0);
      dup2(sv[1], 1);
      execlp("timeout", "timeout", "-s", "KILL", "120", "rz", "-y", "-q", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(sv[1]);
    s.AttachPeer(ours);
  }
  int Wait() {
    int st = 0;
    waitpid(pid, &st, 0);
    return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  }
  ~Rz() { close(ours); }
};

// What the caller was sent from `from` on, without ANSI sequences and CRs.
std::string Plain(const std::string& bytes, std::size_t from) {
  std::string out;
  for (std::size_t i = from; i < bytes.size(); ++i) {
    if (bytes[i] == '\x1b' && i + 1 < bytes.size() && bytes[i + 1] == '[') {
      i += 2;
      while (i < bytes.size() && !(bytes[i] >= '@' && bytes[i] <= '~')) ++i;
      continue;
    }
    if (bytes[i] != '\r') out += bytes[i];
  }
  return out;
}

bool WaitFor(DoorSession& s, std::size_t from, const std::string& text) {
  for (int i = 0; i < 6000; ++i) {
    const std::string b = s.CallerBytes();
    if (b.size() > from && Plain(b, from).find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(5ms);
  }
  return false;
}

bool Same(const fs::path& a, const fs::path& b) {
  std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
  std::string sx((std::istreambuf_iterator<char>(x)), {}), sy((std::istreambuf_iterator<char>(y)), {});
  return !sx.empty() && sx == sy;
}

struct Times {
  double command = -1;   // D key to rz's exit
  double transfer = -1;  // rz started to rz's exit
};

Times DoorRound(const fs::path& root, const fs::path& archive, const fs::path& entry) {
  const fs::path inbox = root / "inbox";
  fs::remove_all(inbox);
  fs::create_directories(inbox);
  mx::test::NodeDir node;
  mx::test::DoorSys sys;
  sys.minutesLeft = 600;  // the estimate for 16 MB at 38400 bps is over an hour
  node.Write("DOOR.SYS", sys.Text(node));
  node.Write("ACTIVITY.1", "");
  mx::MakewildRecord makewild;
  const auto mw = makewild.Encode();
  node.Write("MAKEWILD.DAT", std::string(mw.begin(), mw.end()));
  mx::SecurityProfile p;
  p.name = "NORMAL";
  const auto bytes = p.Encode();
  std::string record(bytes.begin(), bytes.end());
  record.resize(mx::SecLevelRecordLength(makewild), '\0');
  node.Write("SECLEVEL.DAT", record);

  mx::test::DoorOptions o;
  o.program = root / "home" / "mosslynx";
  o.args = {archive.string()};
  o.workingDirectory = node.path();
  Times t;
  DoorSession s(o);
  const auto wait = [&](std::size_t from, const char* text) {
    if (!WaitFor(s, from, text)) {
      std::fprintf(stderr, "door: no \"%s\"\n%s\n%s\n", text, s.CallerText().c_str(), s.SysopText().c_str());
      return false;
    }
    return true;
  };
  std::size_t mark = 0;
  auto type = [&](const std::string& keys) {
    mark = s.CallerBytes().size();
    s.CallerTypes(keys);
  };
  if (!wait(0, "Press [Enter] to continue")) return t;
  type("\r");
  if (!wait(mark, "Your command")) return t;
  type("M 1\r");
  if (!wait(mark, "Your command")) return t;
  const auto t0 = Clock::now();
  type("D\r");
  if (!wait(mark, "[D]ownload (Enter)?")) return t;
  type("\r");
  if (!wait(mark, "Your choice?")) return t;
  type("N");
  if (!wait(mark, "Protocol: [")) return t;
  type("Z");
  if (!wait(mark, "Start your download of")) return t;
  const auto t1 = Clock::now();
  Rz rz(s, inbox);
  const int exit = rz.Wait();
  const auto t2 = Clock::now();
  if (exit != 0 || !Same(entry, inbox / entry.filename())) {
    std::fprintf(stderr, "door: rz exit %d or the file differs\n", exit);
    return t;
  }
  t.command = std::chrono::duration<double>(t2 - t0).count();
  t.transfer = std::chrono::duration<double>(t2 - t1).count();
  s.CallerTypes("Q\r");
  s.WaitExit(20s);
  return t;
}

double SzRound(const fs::path& root, const fs::path& entry) {
  // sz on the slave of a raw pty, as the door is; rz on the master.
  const fs::path inbox = root / "inbox";
  fs::remove_all(inbox);
  fs::create_directories(inbox);
  int master = -1, slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return -1;
  for (int fd : {master, slave}) {
    termios t{};
    tcgetattr(fd, &t);
    cfmakeraw(&t);
    tcsetattr(fd, TCSANOW, &t);
  }
  const auto t0 = Clock::now();
  const pid_t rz = fork();
  if (rz == 0) {
    setsid();
    if (chdir(inbox.c_str()) != 0) _exit(126);
    dup2(master, 0);
    dup2(master, 1);
    // Ended once sz is gone: its "caught signal" note is no figure.
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    execlp("timeout", "timeout", "-s", "KILL", "120", "rz", "-y", "-q", static_cast<char*>(nullptr));
    _exit(127);
  }
  const pid_t sz = fork();
  if (sz == 0) {
    setsid();
    dup2(slave, 0);
    dup2(slave, 1);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    execlp("timeout", "timeout", "-s", "KILL", "120", "sz", "-q", entry.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  // sz is timed to its own exit. It flushes its closing "OO" away, so rz
  // waits for it long after the file is complete: rz is ended then.
  int st = 0;
  waitpid(sz, &st, 0);
  const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  const bool sent = WIFEXITED(st) && WEXITSTATUS(st) == 0;
  const int exit = mx::test::WaitExitOrEnd(rz, std::chrono::milliseconds(500));
  close(slave);
  close(master);
  if (!sent || !Same(entry, inbox / entry.filename())) {
    std::fprintf(stderr, "sz: sz failed or the file differs (rz exit %d)\n", exit);
    return -1;
  }
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  signal(SIGPIPE, SIG_IGN);
  const long megabytes = argc > 1 ? std::atol(argv[1]) : 16;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
  const mx::test::TempDir temp("bench-door");
  const fs::path& root = temp.path();
  const fs::path home = root / "home", area = root / "files", src = root / "src";
  for (const auto& d : {home, area, src}) fs::create_directories(d);
  for (const char* f : {"MXTEXT.DAT", "MXMAIN.BBS", "MXMAIN.SCR", "MXSYSOP.BBS", "MXSYSOP.SCR", "MXHELP.BBS"})
    fs::copy_file(fs::path(MX_HOME_DIR) / f, home / f);
  fs::copy_file(fs::path(MX_HOME_DIR) / "mosslynx", home / "mosslynx");
  mx::DoorConfig config;
  mx::setDefaultConfig(config, mx::ConfigPlace{home.string(), home.string(), ""});
  const char* path = std::getenv("PATH");
  mx::SearchArchivers(config, mx::ArchiverPathSearch(mx::ConfigPlace{home.string(), home.string(), path ? path : ""}));
  config.downloadLevels.Set(0);
  if (!mx::WriteConfigFile(config, home.string())) return 1;

  const fs::path entry = src / "DATA.BIN";
  {
    std::string data(static_cast<std::size_t>(megabytes) * 1024 * 1024, '\0');
    std::mt19937 rng(42);
    for (auto& c : data) c = static_cast<char>(rng());
    std::ofstream(entry, std::ios::binary).write(data.data(), static_cast<std::streamsize>(data.size()));
  }
  const fs::path archive = area / "BIG.ZIP";
  const std::string zip = "cd '" + src.string() + "' && zip -q -X -0 '" + archive.string() + "' DATA.BIN";
  if (std::system(zip.c_str()) != 0) return 1;

  double bestCommand = 1e9, bestTransfer = 1e9, bestSz = 1e9;
  for (int i = 0; i < rounds; ++i) {
    const Times d = DoorRound(root, archive, entry);
    const double sz = SzRound(root, entry);
    if (d.command < 0 || sz < 0) return 1;
    bestCommand = std::min(bestCommand, d.command);
    bestTransfer = std::min(bestTransfer, d.transfer);
    bestSz = std::min(bestSz, sz);
    std::printf("round %d: door D..rz done %.3f s, transfer %.3f s; sz %.3f s\n", i + 1, d.command, d.transfer, sz);
  }
  std::printf("Download of a %ld MB entry with ZMODEM into rz over a pty (best of %d)\n", megabytes, rounds);
  std::printf("  door, D key to rz's exit (extraction included): %.3f s\n", bestCommand);
  std::printf("  door, transfer phase (rz start to exit):        %.3f s (of it 1.000 s the door's pause before sending)\n",
              bestTransfer);
  std::printf("  lrzsz sz, same file, rz start to sz's exit:     %.3f s\n", bestSz);
  std::printf("  door transfer without the pause / sz: %.2f\n", (bestTransfer - 1.0) / bestSz);
  return 0;
}
