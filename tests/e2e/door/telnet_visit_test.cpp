// A caller on today's terminal over telnet: Debian's telnet client on a pty
// of its own (its screen rendered by libvterm), connected over TCP to a
// socket the door inherits, as a Linux BBS hands a telnet caller over.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

#include "door_visit.h"
#include "support/child_run.h"

namespace mx::test {
namespace {

// A listening TCP socket on the loopback address, on a port the system picks.
struct Listener {
  Listener() {
    fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 1) != 0)
      throw std::runtime_error("listen failed");
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
  }
  ~Listener() { close(fd); }
  // The next connection, or -1 after `timeout`.
  int Accept(std::chrono::milliseconds timeout) const {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(timeout.count())) <= 0) return -1;
    return accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
  }
  int fd = -1;
  int port = 0;
};

// Debian's telnet client on a pty, its terminal rendered. A client on
// another port than 23 waits for the server to negotiate; this one is told
// (by a .telnetrc in its HOME) to ask for character mode at once, as
// SyncTERM, PuTTY and a telnet to port 23 do unprompted.
class TelnetClient {
 public:
  TelnetClient(int port, const fs::path& home, bool characterMode = true, int rows = 25) : screen_(ScreenSize{.rows = rows, .cols = 80}) {
    if (characterMode) WriteFile(home / ".telnetrc", "127.0.0.1 mode character\n");
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = 80;
    pid_ = forkpty(&master_, nullptr, nullptr, &ws);
    if (pid_ < 0) throw std::runtime_error("forkpty failed");
    if (pid_ == 0) {
      setenv("TERM", "xterm", 1);
      setenv("HOME", home.c_str(), 1);
      const std::string p = std::to_string(port);
      // -8: an 8-bit data path, as a BBS caller's client sets it.
      execlp("telnet", "telnet", "-8", "127.0.0.1", p.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    fcntl(master_, F_SETFL, O_NONBLOCK);
    pump_ = std::thread([this] { Pump(); });
  }
  ~TelnetClient() {
    stop_ = true;
    pump_.join();
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    close(master_);
  }
  void Types(const std::string& keys) {
    for (char c : keys) {
      // One key at a time, as typed; telnet in character mode sends each.
      (void)!write(master_, &c, 1);
    }
  }
  bool WaitFor(const std::string& text, std::chrono::milliseconds timeout = 15s) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < until) {
      if (Bytes().find(text) != std::string::npos || Text().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }
  std::string Text() const {
    std::lock_guard l(mutex_);
    return screen_.Text();
  }
  // Everything the client showed, as plain text (sequences removed).
  std::string Bytes() const {
    std::lock_guard l(mutex_);
    return PlainText(bytes_);
  }
  std::string RawBytes() const {
    std::lock_guard l(mutex_);
    return bytes_;
  }
  // The client's window resized: its pty's size changes, the client is
  // signalled and tells the door the new size (NAWS).
  void Resize(int rows) {
    std::lock_guard l(mutex_);
    screen_.Resize(ScreenSize{.rows = rows, .cols = 80});
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = 80;
    ioctl(master_, TIOCSWINSZ, &ws);
  }
  std::size_t Mark() const {
    std::lock_guard l(mutex_);
    return bytes_.size();
  }
  std::string Since(std::size_t mark) const {
    std::lock_guard l(mutex_);
    return PlainText(bytes_.substr(mark));
  }

 private:
  void Pump() {
    while (!stop_) {
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      char buf[4096];
      const ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0) {
        std::this_thread::sleep_for(10ms);
        continue;
      }
      std::lock_guard l(mutex_);
      bytes_.append(buf, static_cast<std::size_t>(n));
      screen_.Feed(std::string(buf, static_cast<std::size_t>(n)));
    }
  }
  int master_ = -1;
  pid_t pid_ = -1;
  mutable std::mutex mutex_;
  Screen screen_;
  std::string bytes_;
  std::atomic<bool> stop_{false};
  std::thread pump_;
};

class TelnetVisit : public DoorVisit {
 protected:
  void SetUp() override {
    DoorVisit::SetUp();
    RequireTool("telnet");
  }

  // The door on the connection the client made, as descriptor 3; the node
  // files are the fixture's Wildcat ones unless `door32` is given: then the
  // node has only that DOOR32.SYS and an activity log, as on Mystic,
  // Synchronet or ENiGMA.
  void StartOnSocket(const std::string& target, std::map<std::string, std::string> env,
                     const std::string& door32 = "", const std::string& rights = "", int clientRows = 25) {
    MakeHome({});
    if (!rights.empty()) WriteFile(home / "MXRIGHTS.TXT", rights);
    if (door32.empty()) {
      MakeNode({});
    } else {
      node.Write("DOOR32.SYS", door32);
      node.Write("ACTIVITY.1", "");
    }
    client = std::make_unique<TelnetClient>(listener.port, clientHome.path(), true, clientRows);
    line = listener.Accept(15s);
    ASSERT_GE(line, 0) << "the telnet client did not connect";
    DoorOptions d;
    d.program = home / "mosslynx";
    d.args = {(area / target).string()};
    d.workingDirectory = node.path();
    d.lineFd = line;
    d.env = std::move(env);
    session = std::make_unique<DoorSession>(d);
    close(line);  // the door has its own copy now
    workDir = node.path() / "MX$WORK.1";
  }

  // Types `keys` in the client and waits for `text` in what it shows next.
  void ClientAnswer(const std::string& keys, const std::string& text) {
    const std::size_t mark = client->Mark();
    client->Types(keys);
    const auto until = std::chrono::steady_clock::now() + 15s;
    while (client->Since(mark).find(text) == std::string::npos && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(10ms);
    ASSERT_NE(client->Since(mark).find(text), std::string::npos) << "after " << keys << ":\n" << client->Since(mark);
  }

  Listener listener;
  NodeDir clientHome;
  std::unique_ptr<TelnetClient> client;
  int line = -1;
};

const std::vector<std::pair<std::string, std::string>> kFiles = {
    {"README.TXT", "read me\n"}, {"LZFILE.TXT", "lz\n"}, {"OTHER.DOC", "other\n"}};

TEST_F(TelnetVisit, TelnetClientSeesNoNegotiationAndItsFirstCommandWorks) {
  Make("THREE.ZIP", kFiles, "zip -q -X \"$A\"");
  StartOnSocket("THREE.ZIP", {{"MXPORT", "telnet:fd:3"}});
  ASSERT_TRUE(client->WaitFor(kWaitAtEnd)) << client->Text();
  EXPECT_NE(client->Bytes().find("in THREE.ZIP"), std::string::npos) << client->Bytes();
  // The first key after the client's negotiation is the caller's own.
  ClientAnswer("\r", kMenuPrompt);
  // Cursor keys inside a typed command change nothing; Backspace rubs out.
  ClientAnswer(std::string("lz") + DoorSession::kLeft + DoorSession::kUp + "x\b" + DoorSession::kRight + "*.*\r",
               kWaitAtEnd);
  std::string seen = client->Bytes();
  EXPECT_EQ(seen.find(kQuitQuestion), std::string::npos) << seen;
  const std::size_t lz = seen.rfind("LZFILE.TXT");
  EXPECT_NE(lz, std::string::npos) << seen;
  EXPECT_EQ(seen.find("OTHER.DOC", seen.rfind(kMenuPrompt)), std::string::npos) << seen;
  // No telnet command ever reached the client's screen as text: a stray
  // IAC (0xFF) or option byte would show as CP437 graphics there.
  const std::string raw = client->RawBytes();
  EXPECT_EQ(raw.find('\xff'), std::string::npos);
  EXPECT_EQ(client->Text().find("\xfb"), std::string::npos) << client->Text();
  ClientAnswer("\r", kMenuPrompt);
  client->Types("Q\r");
  EXPECT_EQ(session->WaitExit(), 0);
  EXPECT_EQ(node.Read("ACTIVITY.1"), "      * MOSSLYNX: Normal Exit\r\n");
  EXPECT_TRUE(WorkDirGone());
}

TEST_F(TelnetVisit, BackspaceErasesOnTheCallersScreen) {
  Make("THREE.ZIP", kFiles, "zip -q -X \"$A\"");
  StartOnSocket("THREE.ZIP", {{"MXPORT", "telnet:fd:3"}});
  ASSERT_TRUE(client->WaitFor(kWaitAtEnd)) << client->Text();
  ClientAnswer("\r", kMenuPrompt);
  ClientAnswer("LQXW", "LQXW");
  client->Types("\x7f\x7f\x7f");
  // What the caller's terminal shows after the prompt: the L alone.
  const auto until = std::chrono::steady_clock::now() + 15s;
  auto row = [&] {
    const std::string text = client->Text();
    const std::size_t at = text.rfind(kMenuPrompt);
    return at == std::string::npos ? std::string() : text.substr(at, text.find('\n', at) - at);
  };
  while (row().find("LQ") != std::string::npos && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(10ms);
  EXPECT_EQ(row(), std::string(kMenuPrompt) + " L") << client->Text();
  ClientAnswer("\r", kWaitAtEnd);
  client->Types("\rQ\r");
  EXPECT_EQ(session->WaitExit(), 0);
}

// A DOOR32.SYS of comm type 2 whose handle is the inherited socket.
std::string Door32Sys(int level) {
  return "2\r\n3\r\n115200\r\nMystic BBS 1.12\r\n7\r\nJane Caller\r\njane\r\n" + std::to_string(level) +
         "\r\n30\r\n1\r\n1\r\n";
}

constexpr const char* kNoDownloads = "Sorry, downloading is not available at your security level.";

TEST_F(TelnetVisit, Door32SysSocketVisitWithRightsByLevel) {
  Make("THREE.ZIP", kFiles, "zip -q -X \"$A\"");
  // No MXPORT: the drop file's comm type and handle name the line.
  StartOnSocket("THREE.ZIP", {}, Door32Sys(90), "# levels of this board\nSysopLevel = 90\nDownloadLevel = 20\n");
  ASSERT_TRUE(client->WaitFor(kWaitAtEnd)) << client->Text();
  ClientAnswer("\r", kMenuPrompt);
  EXPECT_NE(client->Bytes().find("Sysop commands"), std::string::npos) << client->Bytes();
  EXPECT_EQ(client->RawBytes().find('\xff'), std::string::npos);
  // The download is allowed: the door goes on to the marked files.
  ClientAnswer("M README.TXT\r", kMenuPrompt);
  const std::size_t mark = client->Mark();
  ClientAnswer("D\r", "[D]ownload (Enter)?");
  EXPECT_EQ(client->Since(mark).find(kNoDownloads), std::string::npos) << client->Since(mark);
  // The caller's name comes from DOOR32.SYS: the sysop's status bar shows it.
  EXPECT_TRUE(session->WaitForSysop("Jane Caller")) << session->SysopText();
}

TEST_F(TelnetVisit, Door32SysLevelBelowTheThresholdsHasNoRights) {
  Make("THREE.ZIP", kFiles, "zip -q -X \"$A\"");
  StartOnSocket("THREE.ZIP", {}, Door32Sys(19), "SysopLevel = 90\nDownloadLevel = 20\n");
  ASSERT_TRUE(client->WaitFor(kWaitAtEnd)) << client->Text();
  ClientAnswer("\r", kMenuPrompt);
  EXPECT_EQ(client->Bytes().find("Sysop commands"), std::string::npos) << client->Bytes();
  ClientAnswer("M README.TXT\r", kMenuPrompt);
  ClientAnswer("D\r", kNoDownloads);
  client->Types("Q\r");
  EXPECT_EQ(session->WaitExit(), 0);
  EXPECT_EQ(node.Read("ACTIVITY.1"), "      * MOSSLYNX: Normal Exit\r\n");
}

// DOOR32.SYS gives no screen length: the client's window size (NAWS) sets
// the page, where the drop file's default would pause much earlier.
TEST_F(TelnetVisit, Door32SysPagesByTheClientsWindow) {
  std::vector<std::pair<std::string, std::string>> files;
  for (int i = 0; i < 60; ++i) files.emplace_back("FILE" + std::to_string(i) + ".TXT", "text\n");
  Make("MANY.ZIP", files, "zip -q -X \"$A\"");
  StartOnSocket("MANY.ZIP", {}, Door32Sys(10), "", 40);
  ASSERT_TRUE(client->WaitFor(kMorePrompt)) << client->Text();
  const std::string first = client->Bytes().substr(0, client->Bytes().find(kMorePrompt));
  EXPECT_NE(first.find("FILE25.TXT"), std::string::npos) << first;
  EXPECT_EQ(first.find("FILE45.TXT"), std::string::npos) << first;
}

// A caller who resizes the client's window mid-read: the next page has the
// new height (the client tells it by NAWS before it sends the next key).
TEST_F(TelnetVisit, ResizedClientWindowChangesThePageLength) {
  std::string text;
  for (int i = 1; i <= 100; ++i) text += "Line " + std::to_string(i) + "\r\n";
  Make("DOCS.ZIP", {{"LONG.TXT", text}}, "zip -q -X \"$A\"");
  StartOnSocket("DOCS.ZIP", {}, Door32Sys(10), "", 40);
  ASSERT_TRUE(client->WaitFor(kWaitAtEnd)) << client->Text();
  ClientAnswer("\r", kMenuPrompt);
  ClientAnswer("R 1\r", "LONG.TXT 39.0%");  // 39 lines and the prompt
  client->Resize(20);
  ClientAnswer("C", "LONG.TXT 58.0%");  // 19 more
  ClientAnswer("S", kMenuPrompt);
  client->Types("Q\r");
  EXPECT_EQ(session->WaitExit(), 0);
}

// The README's try-out as written: scripts/try-telnet.sh listening, a plain
// `telnet 127.0.0.1 PORT` calling (no options of its own: the door's
// negotiation puts it in character mode), on the build at hand.
// scripts/try-telnet.sh listening on a free port (its console in `log`),
// ended with its process group. `line`: MX_TRYOUT_LINE, "" for telnet.
class TryOutListener {
 public:
  TryOutListener(const NodeDir& scratch, const std::string& line) : home(scratch / "home"), log(scratch / "console.log") {
    {
      Listener probe;  // a free port, given back at once
      port = probe.port;
    }
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
      setpgid(0, 0);
      setenv("MX_BUILD", MX_BINARY_DIR, 1);
      setenv("MX_TRYOUT_HOME", home.c_str(), 1);
      setenv("TMPDIR", scratch.path().c_str(), 1);
      if (!line.empty()) setenv("MX_TRYOUT_LINE", line.c_str(), 1);
      const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(fd, 2);
      const int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(null, 1);
      const std::string script = std::string(MX_SOURCE_DIR) + "/scripts/try-telnet.sh";
      execl("/bin/bash", "bash", script.c_str(), std::to_string(port).c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~TryOutListener() {
    kill(-pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  // Listening once the script says so and socat's port is in the kernel's
  // table (state 0A), or a client would be refused.
  bool WaitListening() const {
    const auto until = std::chrono::steady_clock::now() + 60s;
    while (ReadFile(log).find("Listening on") == std::string::npos && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(20ms);
    if (ReadFile(log).find("Listening on 127.0.0.1:" + std::to_string(port)) == std::string::npos) return false;
    char want[32];
    std::snprintf(want, sizeof want, "0100007F:%04X 00000000:0000 0A", port);
    while (ReadFile("/proc/net/tcp").find(want) == std::string::npos && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(20ms);
    return ReadFile("/proc/net/tcp").find(want) != std::string::npos;
  }
  // Waits for `text` in the listener's console.
  bool WaitLog(const std::string& text) const {
    const auto until = std::chrono::steady_clock::now() + 15s;
    while (ReadFile(log).find(text) == std::string::npos && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(20ms);
    return ReadFile(log).find(text) != std::string::npos;
  }

  const fs::path home, log;
  int port = 0;

 private:
  pid_t pid_ = -1;
};

TEST(TryOut, TelnetCallerVisitsTheSampleArchive) {
  for (const char* tool : {"socat", "telnet", "unzip"}) RequireTool(tool);
  NodeDir scratch;
  TryOutListener tryout(scratch, "");
  const fs::path& home = tryout.home;
  const fs::path& log = tryout.log;
  const int port = tryout.port;
  ASSERT_TRUE(tryout.WaitListening()) << ReadFile(log);
  NodeDir clientHome;  // no .telnetrc: the client as a caller starts it
  TelnetClient client(port, clientHome.path(), false);
  ASSERT_TRUE(client.WaitFor(kWaitAtEnd)) << client.Text() << ReadFile(log);
  const std::string seen = client.Bytes();
  for (const char* name : {"README.TXT", "WORDS.TXT", "NESTED.ZIP"}) EXPECT_NE(seen.find(name), std::string::npos) << seen;
  EXPECT_TRUE(fs::exists(home / "MOSSLYNX.CFG"));
  client.Types("\r");
  ASSERT_TRUE(client.WaitFor(kMenuPrompt)) << client.Text();
  client.Types("Q\r");
  EXPECT_TRUE(tryout.WaitLog("node 1: * MOSSLYNX: Normal Exit")) << ReadFile(log);
  EXPECT_NE(ReadFile(log).find("Status = Normal Exit"), std::string::npos) << ReadFile(log);
}

// The README's download for the try-out as written: a raw try-out line and
// scripts/try-rz.sh, which takes entry 1 with the real rz. The try-out's
// caller (level 10) may download: the script gives its home MXRIGHTS.TXT.
TEST(TryOut, DownloadWithRzOnARawLine) {
  for (const char* tool : {"socat", "rz", "unzip"}) RequireTool(tool);
  NodeDir scratch;
  TryOutListener tryout(scratch, "stdio");
  ASSERT_TRUE(tryout.WaitListening()) << ReadFile(tryout.log);
  const fs::path into = scratch / "download";
  const ChildResult rz = RunProgram({"/bin/bash", std::string(MX_SOURCE_DIR) + "/scripts/try-rz.sh",
                                     std::to_string(tryout.port), "1", into.string()},
                                    scratch.path().string());
  ASSERT_EQ(rz.exitCode, 0) << rz.out << rz.err << ReadFile(tryout.log);
  EXPECT_NE(ReadFile(tryout.home / "MXRIGHTS.TXT").find("DownloadLevel = 10"), std::string::npos);
  const std::string sample = std::string(MX_SOURCE_DIR) + "/samples/SAMPLE.ZIP";
  const ChildResult original = RunProgram({"/usr/bin/env", "unzip", "-p", sample, "README.TXT"}, scratch.path().string());
  EXPECT_EQ(ReadFile(into / "README.TXT"), original.out);
  EXPECT_TRUE(tryout.WaitLog("node 1: * MOSSLYNX: Normal Exit")) << ReadFile(tryout.log);
}

}  // namespace
}  // namespace mx::test
