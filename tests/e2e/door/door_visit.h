#pragma once
// A whole visit through the real door: a door home of the test's own (the
// program, the prompt store, menus and help, and a configuration with the
// installed archivers ready to run), a node directory with the BBS's files
// for a caller, a file area with archives made by the real archivers, and
// the caller's line and the sysop's console on pseudo-terminals.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "e2e/archivers/archiver_fixture.h"
#include "mxconfig/archiver_search.h"
#include "shared/bbs_config.h"
#include "mxconfig/first_run_config.h"
#include "support/caller_harness.h"

namespace mx::test {

using namespace std::chrono_literals;

inline constexpr const char* kMenuPrompt = "Your command (? for help):";
inline constexpr const char* kWaitAtEnd = "Press [Enter] to continue";
inline constexpr const char* kQuitQuestion = "Leave Mosslynx and return to the BBS?";
inline constexpr const char* kExpertPrompt = "Command (L R T A P M U E C D S G V I X ? Q):";
inline constexpr const char* kMorePrompt = "More: [C]ontinue, [S]top, [N]on-stop?";
// The text reader's prompt between pages, after the file name and percentage.
inline constexpr const char* kReaderPrompt = "[C]ont [S]top [N]onstop [F]ind [J]ump";

// What reached the caller as plain text: ANSI sequences and CRs removed, a
// clear of the whole screen (ESC [ 2 J) shown as the form feed a caller
// without ANSI gets.
inline std::string PlainText(const std::string& bytes) {
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (c == '\x1b' && i + 1 < bytes.size() && bytes[i + 1] == '[') {
      const std::size_t start = i;
      i += 2;
      while (i < bytes.size() && !(bytes[i] >= '@' && bytes[i] <= '~')) ++i;
      if (bytes.compare(start, i + 1 - start, "\x1b[2J") == 0) out += '\f';
      continue;
    }
    if (c != '\r') out += c;
  }
  return out;
}

// "Line n" CR LF for every n from `from` to `to`: a text file's lines.
inline std::string Numbered(int from, int to) {
  std::string text;
  for (int i = from; i <= to; ++i) text += "Line " + std::to_string(i) + "\r\n";
  return text;
}

struct VisitOptions {
  std::string securityName = "NORMAL";  // profile 0; "SYSOP" is profile 1, a sysop profile
  std::string userName = "JOHN CALLER";
  int screenLength = 25;
  std::string workDirBase;  // "" : the work directory lies in the node directory
  // Changes to the configuration, the drop file and the caller's profile
  // (NORMAL, record 0) before the door starts.
  std::function<void(DoorConfig&)> configure;
  std::function<void(DoorSys&)> dropFile;
  std::function<void(SecurityProfile&)> profile;
  // false: a board without Wildcat files (no MAKEWILD.DAT, SECLEVEL.DAT or
  // USERREC.BIN), whose rights come from `rights` (MXRIGHTS.TXT's text,
  // written in the door's home when not empty).
  bool wildcatFiles = true;
  std::string rights;
  // Changes to the session: the caller's terminal, the line, the environment.
  std::function<void(DoorOptions&)> session;
};

class DoorVisit : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"zip", "unzip", "7z", "arj"}) RequireTool(tool);
    area = node.path() / "files";
    fs::create_directories(area);
  }

  // The door's own directory, as an install lays it out.
  void MakeHome(const VisitOptions& o) {
    for (const char* f : {"MXTEXT.DAT", "MXMAIN.BBS", "MXMAIN.SCR", "MXSYSOP.BBS", "MXSYSOP.SCR", "MXHELP.BBS"})
      fs::copy_file(fs::path(MX_HOME_DIR) / f, home / f);
    fs::copy_file(DoorProgram(), home / "mosslynx");
    DoorConfig config;
    setDefaultConfig(config, ConfigPlace{home.str(), home.str(), ""});
    // The archivers located as mxconfig --scan-only locates them.
    const char* path = std::getenv("PATH");
    SearchArchivers(config, ArchiverPathSearch(ConfigPlace{home.str(), home.str(), path ? path : ""}));
    config.sysopLevels.Set(1);
    config.workDir = o.workDirBase;
    if (o.configure) o.configure(config);
    ASSERT_TRUE(WriteConfigFile(config, home.str()));
    if (!o.rights.empty()) home.Write("MXRIGHTS.TXT", o.rights);
  }

  // The node's BBS files: DOOR.SYS for a remote caller, the activity log,
  // and the BBS configuration with two security profiles.
  void MakeNode(const VisitOptions& o) {
    DoorSys sys;
    sys.securityName = o.securityName;
    sys.userName = o.userName;
    sys.screenLength = o.screenLength;
    if (o.dropFile) o.dropFile(sys);
    node.Write("DOOR.SYS", sys.Text(node));
    node.Write("ACTIVITY.1", "");
    if (!o.wildcatFiles) return;
    MakewildRecord makewild;
    const auto mw = makewild.Encode();
    node.Write("MAKEWILD.DAT", std::string(mw.begin(), mw.end()));
    std::string seclevel;
    for (const char* name : {"NORMAL", "SYSOP"}) {
      SecurityProfile p;
      p.name = name;
      if (o.profile && p.name == "NORMAL") o.profile(p);
      const auto bytes = p.Encode();
      std::string record(bytes.begin(), bytes.end());
      record.resize(SecLevelRecordLength(makewild), '\0');
      seclevel += record;
    }
    node.Write("SECLEVEL.DAT", seclevel);
  }

  // An archive in the file area, made by the real archiver: `make` is a
  // shell line run in a folder holding the files, "$A" the archive's path.
  fs::path Make(const std::string& archive, const std::vector<std::pair<std::string, std::string>>& files,
                const std::string& make) {
    const fs::path src = node.path() / "src";
    fs::remove_all(src);
    fs::create_directories(src);
    std::string names;
    for (const auto& [name, bytes] : files) {
      WriteFile(src / name, bytes);
      names += " " + ShellQuote(name);
    }
    Sh(src, "touch -t 199501021230" + names + " && A=" + ShellQuote((area / archive).string()) + " && " + make +
                names);
    fs::remove_all(src);
    return area / archive;
  }

  // Starts the door on `target` (a path, or a name in the file area).
  void Start(const std::string& target, const VisitOptions& o = {}) {
    MakeHome(o);
    StartAgain(target, o);
  }

  // The next call on the same node, with the same door home.
  void StartAgain(const std::string& target, const VisitOptions& o = {}) {
    session.reset();
    mark = 0;
    MakeNode(o);
    DoorOptions d;
    d.program = home / "mosslynx";
    d.args = {target.front() == '/' ? target : (area / target).string()};
    d.workingDirectory = node.path();
    if (o.session) o.session(d);
    session = std::make_unique<DoorSession>(d);
    workDir = (o.workDirBase.empty() ? node.path() : fs::path(o.workDirBase)) / "MX$WORK.1";
  }

  // Types `keys` as the caller; what the door sends from now on is what
  // Seen() and WaitSeen() look at.
  void Type(const std::string& keys) {
    mark = session->CallerBytes().size();
    session->CallerTypes(keys);
  }
  std::string Seen() const { return PlainText(session->CallerBytes().substr(mark)); }
  // Waits until the text has arrived since the last Type().
  bool WaitSeen(const std::string& text, std::chrono::milliseconds timeout = 15s) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (Seen().find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() >= until) return false;
      std::this_thread::sleep_for(10ms);
    }
    return true;
  }
  // Types `keys` and waits for `text` to answer them.
  void Answer(const std::string& keys, const std::string& text) {
    Type(keys);
    ASSERT_TRUE(WaitSeen(text)) << "after " << keys << ":\n" << Seen();
  }

  // The first listing, its wait answered, the menu shown.
  void PastFirstListing() {
    ASSERT_TRUE(session->WaitForCaller(kWaitAtEnd)) << session->CallerText();
    Answer("\r", kMenuPrompt);
  }
  // The first listing passed, then `keys` typed at the menu; waits for
  // `text` (a reader's prompt, say).
  void ReadFrom(const std::string& keys, const std::string& text) {
    PastFirstListing();
    Answer(keys, text);
  }

  // Q typed at the command line ends the visit normally.
  void QuitNormally() {
    Type("Q\r");
    EXPECT_EQ(session->WaitExit(), 0);
    const std::string log = node.Read("ACTIVITY.1");
    EXPECT_TRUE(log.ends_with("      * MOSSLYNX: Normal Exit\r\n")) << log;
  }

  bool WorkDirGone() const { return !fs::exists(workDir); }

  TempDir home{kNeedsQuoting};
  NodeDir node;
  fs::path area;
  fs::path workDir;
  std::unique_ptr<DoorSession> session;
  std::size_t mark = 0;
};

}  // namespace mx::test
