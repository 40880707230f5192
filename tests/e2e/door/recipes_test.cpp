// The README's BBS recipes as a sysop copies them: each wrapper is taken
// from the README as printed (only the install directory /opt/mosslynx/
// becomes the test's door home), started as that BBS starts a door, with
// the drop file that BBS writes (ENiGMA's as an unmodified ENiGMA 0.5
// wrote them) and the caller's line in the form that BBS hands over.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "door_visit.h"

namespace mx::test {
namespace {

// The indented block of the README whose comment line names `script`
// ("# mosslynx-door ..."), without its indent, the install directory
// replaced by `home`.
std::string ReadmeScript(const std::string& script, const fs::path& home) {
  std::ifstream in(fs::path(MX_SOURCE_DIR) / "README.md");
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::size_t indent = lines[i].find("# " + script + " ");
    if (indent == std::string::npos || lines[i].find_first_not_of(' ') != indent) continue;
    if (lines[i - 1].substr(indent, 2) != "#!") continue;
    std::string text;
    for (std::size_t k = i - 1; k < lines.size() && lines[k].size() > indent &&
                                lines[k].find_first_not_of(' ') == indent;
         ++k)
      text += lines[k].substr(indent) + "\n";
    const std::string to = home.string() + "/";
    for (std::size_t at = 0; (at = text.find("/opt/mosslynx/", at)) != std::string::npos; at += to.size())
      text.replace(at, 14, to);
    return text;
  }
  ADD_FAILURE() << "no script " << script << " in README.md";
  return {};
}

// The far end of a socket the door has as its line: what arrives, and keys.
class SocketCaller {
 public:
  explicit SocketCaller(int fd) : fd_(fd) {}
  ~SocketCaller() { close(fd_); }
  bool WaitFor(const std::string& text, std::chrono::milliseconds timeout = 20s) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (PlainText(bytes_).find(text) == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 100))) <= 0) continue;
      char buf[4096];
      const ssize_t n = read(fd_, buf, sizeof buf);
      if (n <= 0) return PlainText(bytes_).find(text) != std::string::npos;
      bytes_.append(buf, static_cast<std::size_t>(n));
    }
    return true;
  }
  void Types(const std::string& keys) { (void)!write(fd_, keys.data(), keys.size()); }
  std::string Text() const { return PlainText(bytes_); }

 private:
  int fd_;
  std::string bytes_;
};

enum class Line { Stdio, InheritedSocket, EnigmaBridge };

struct Recipe {
  const char* name;
  const char* script;
  const char* dropFileName;
  std::string dropFile;  // the bytes; empty: the harness's DOOR.SYS of a GAP board
  Line line;
  // Arguments as the BBS fills them: {drop} the drop file's path, {node}
  // the node directory with its "/", {port} ENiGMA's srvPort, {file} FILE.
  std::vector<std::string> args;
  bool startInHome;  // ENiGMA starts a door in its cmd's directory
  std::map<std::string, std::string> env = {};  // the door entry's own environment
};
void PrintTo(const Recipe& r, std::ostream* os) { *os << r.name; }

std::string Fixture(const std::string& name) { return ReadFile(fs::path(MX_SOURCE_DIR) / "tests/fixtures" / name); }

// The steps of one recipe's visit: install the wrapper as printed, start
// it as the BBS does, visit and quit as the caller, then look at what the
// visit left.
class Recipes : public DoorVisit, public ::testing::WithParamInterface<Recipe> {
 protected:
  ~Recipes() override {
    if (listener_ >= 0) close(listener_);
  }

  // The README names the install directory bare, as /opt/mosslynx is: the
  // wrapper goes into a plain directory whose mosslynx links to the home's.
  void InstallWrapper() {
    Make("THREE.ZIP", {{"README.TXT", "read me\n"}, {"OTHER.DOC", "other\n"}}, "zip -q -X \"$A\"");
    MakeHome({});
    fs::create_symlink(home / "mosslynx", install_ / "mosslynx");
    WriteFile(wrapper_, ReadmeScript(r_.script, install_));
    fs::permissions(wrapper_, fs::perms(0755));
    if (r_.dropFile.empty()) {
      DoorSys sys;
      sys.securityName = "30";
      node.Write(r_.dropFileName, sys.Text(node));
    } else {
      node.Write(r_.dropFileName, r_.dropFile);
    }
    node.Write("ACTIVITY.1", "");
  }

  // Where ENiGMA's bridge connects back to: a port on the loopback.
  void Listen() {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ASSERT_EQ(bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(listen(listener_, 1), 0);
    getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
  }

  // The wrapper, with the arguments and in the directory the BBS gives it.
  DoorOptions Options() const {
    DoorOptions d;
    d.program = wrapper_;
    for (std::string arg : r_.args) {
      if (arg == "{drop}") arg = (node.path() / r_.dropFileName).string();
      if (arg == "{node}") arg = node.path().string() + "/";
      if (arg == "{port}") arg = std::to_string(port_);
      if (arg == "{file}") arg = (area / "THREE.ZIP").string();
      d.args.push_back(arg);
    }
    d.workingDirectory = r_.startInHome ? install_ : fs::path("/");
    d.env = r_.env;
    d.env["MXPORT"] = "";  // the recipes leave it unset (the bridge sets its own)
    return d;
  }

  // Starts the door with the caller's line in the recipe's form.
  void Start() {
    DoorOptions d = Options();
    int sv[2] = {-1, -1};
    if (r_.line == Line::Stdio) {
      d.separateConsole = false;
    } else if (r_.line == Line::InheritedSocket) {
      ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
      d.lineFd = sv[1];
      caller_ = std::make_unique<SocketCaller>(sv[0]);
    }
    session = std::make_unique<DoorSession>(d);
    if (sv[1] >= 0) close(sv[1]);
    if (r_.line == Line::EnigmaBridge) {
      pollfd p{listener_, POLLIN, 0};
      ASSERT_EQ(poll(&p, 1, 20000), 1) << "the bridge never connected back\n" << session->SysopText();
      caller_ = std::make_unique<SocketCaller>(accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC));
    }
  }

  // A remote visit: the listing reaches the caller's line, not a local
  // screen. The caller goes on to the menu and quits.
  void VisitAndQuit() {
    if (caller_) {
      ASSERT_TRUE(caller_->WaitFor(kWaitAtEnd)) << caller_->Text() << "\nconsole:\n" << session->SysopText();
      EXPECT_NE(caller_->Text().find("in THREE.ZIP"), std::string::npos) << caller_->Text();
      caller_->Types("\r");
      ASSERT_TRUE(caller_->WaitFor(kMenuPrompt)) << caller_->Text();
      caller_->Types("Q\r");
    } else {
      ASSERT_TRUE(session->WaitForCaller(kWaitAtEnd)) << session->CallerText() << "\nconsole:\n"
                                                      << session->SysopText();
      EXPECT_NE(PlainText(session->CallerBytes()).find("in THREE.ZIP"), std::string::npos);
      session->CallerTypes("\r");
      ASSERT_TRUE(session->WaitForCaller(kMenuPrompt)) << session->CallerText();
      session->CallerTypes("Q\r");
    }
  }

  void ExpectNormalExitInTheNodeDirectory() {
    EXPECT_EQ(session->WaitExit(), 0) << session->SysopText();
    // The console report is never the caller's: with the caller on standard
    // output it goes to standard error, which the wrapper appends to the
    // sysop's log; with a socket line, to the door's own standard output.
    const std::string report = r_.line == Line::Stdio ? ReadFile(install_ / "console.log") : session->SysopText();
    EXPECT_NE(report.find("Status = Normal Exit"), std::string::npos) << report;
    // The visit ran in the node directory: its log is the node's.
    const std::string log = node.Read("ACTIVITY.1");
    EXPECT_TRUE(log.ends_with("      * MOSSLYNX: Normal Exit\r\n")) << log << "\n" << session->SysopText();
    EXPECT_FALSE(fs::exists(home / "MX$WORK.1"));
  }

  const Recipe& r_ = GetParam();
  TempDir plainInstall_{"opt"};
  const fs::path install_ = plainInstall_.path();
  const fs::path wrapper_ = install_ / r_.script;
  int listener_ = -1;
  int port_ = 0;
  std::unique_ptr<SocketCaller> caller_;
};

TEST_P(Recipes, WrapperAsPrintedStartsARemoteVisitInTheNodeDirectory) {
  InstallWrapper();
  ASSERT_NO_FATAL_FAILURE(Listen());
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(VisitAndQuit());
  ExpectNormalExitInTheNodeDirectory();
}

const std::string kSynchronetDoor32 =
    "2\r\n3\r\n38400\r\nSynchronet BBS 3.19\r\n1\r\nJane Caller\r\njc\r\n30\r\n45\r\n1\r\n1\r\n";
// Mystic on Linux runs the door on its own redirected standard input and
// output; line 2 then names no socket the door holds (here descriptor 1,
// the pty, which is no socket).
const std::string kMysticDoor32 = "2\r\n1\r\n38400\r\nMystic BBS 1.12\r\n1\r\nJane Caller\r\njc\r\n30\r\n45\r\n1\r\n1\r\n";

// ENiGMA's entry as the README prints it gives the door MXLINE.
const std::map<std::string, std::string> kEnigmaEnv = {{"MXLINE", "escape-controls"}};

INSTANTIATE_TEST_SUITE_P(
    Boards, Recipes,
    ::testing::Values(
        Recipe{"enigma_door_sys_stdio", "mosslynx-door", "DOOR.SYS", Fixture("enigma/DOOR.SYS"), Line::Stdio,
               {"{drop}", "{file}"}, true, kEnigmaEnv},
        Recipe{"enigma_door32_stdio", "mosslynx-door", "door32.sys", Fixture("enigma/door32.sys"), Line::Stdio,
               {"{drop}", "{file}"}, true, kEnigmaEnv},
        Recipe{"enigma_door32_socket_bridge", "mosslynx-enigma-socket", "door32.sys", Fixture("enigma/door32.sys"),
               Line::EnigmaBridge, {"{drop}", "{port}", "{file}"}, true, kEnigmaEnv},
        Recipe{"enigma_door_sys_socket_bridge", "mosslynx-enigma-socket", "DOOR.SYS", Fixture("enigma/DOOR.SYS"),
               Line::EnigmaBridge, {"{drop}", "{port}", "{file}"}, true, kEnigmaEnv},
        Recipe{"synchronet_standard_door_sys", "mosslynx-door", "DOOR.SYS", "", Line::Stdio, {"{drop}", "{file}"},
               false},
        Recipe{"synchronet_socket_door32", "mosslynx-door", "DOOR32.SYS", kSynchronetDoor32, Line::InheritedSocket,
               {"{drop}", "{file}"}, false},
        Recipe{"mystic_door32_stdio", "mosslynx-door", "door32.sys", kMysticDoor32, Line::Stdio,
               {"{node}", "{file}"}, false},
        Recipe{"generic_door_sys", "mosslynx-door", "DOOR.SYS", "", Line::Stdio, {"{drop}", "{file}"}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// MOSSLYNX.DOC, the manual in the door's home, prints the same wrappers.
TEST(RecipesInTheManual, SameWrappersAsTheReadme) {
  const fs::path home = "/opt/mosslynx";
  std::ifstream in(fs::path(MX_SOURCE_DIR) / "home/MOSSLYNX.DOC");
  std::stringstream doc;
  doc << in.rdbuf();
  for (const char* script : {"mosslynx-door", "mosslynx-enigma-socket"}) {
    std::string text = ReadmeScript(script, home);
    ASSERT_FALSE(text.empty());
    std::string indented;
    std::istringstream lines(text);
    for (std::string l; std::getline(lines, l);) indented += "    " + l + "\n";
    EXPECT_NE(doc.str().find(indented), std::string::npos) << script << ":\n" << indented;
  }
}

}  // namespace
}  // namespace mx::test
