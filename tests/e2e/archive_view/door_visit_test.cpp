// The archive view inside the real door, as a caller on a terminal sees it:
// the first listing, a nested archive, and the work directory gone at the
// end of the visit, whether the caller quits or the line drops.
#include <gtest/gtest.h>

#include "e2e/archivers/archiver_fixture.h"
#include "shared/door_config.h"
#include "support/caller_harness.h"

namespace mx::test {
namespace {

// A door home of the test's own: the program, prompts, menus, and a
// configuration whose archiver lines are installed (no leading "!").
class Home {
 public:
  Home() {
    for (const char* f : {"MXTEXT.DAT", "MXMAIN.BBS", "MXMAIN.SCR", "MXSYSOP.BBS", "MXSYSOP.SCR", "MXHELP.BBS"}) {
      if (fs::exists(fs::path(MX_HOME_DIR) / f)) fs::copy_file(fs::path(MX_HOME_DIR) / f, dir_ / f);
    }
    program_ = dir_ / "mosslynx";
    fs::copy_file(DoorProgram(), program_);
    DoorConfig config;
    setDefaultConfig(config, ConfigPlace{dir_.path().string(), dir_.path().string(), ""});
    for (auto& line : config.archiverCommands) {
      if (!line.empty() && line.front() == '!') line.erase(0, 1);
    }
    EXPECT_TRUE(saveConfig(config, dir_.path().string()));
  }
  const fs::path& program() const { return program_; }

 private:
  NodeDir dir_;
  fs::path program_;
};

// Once the listing sent after the caller's byte offset `from` waits for
// Enter, ends it and, when the menu has asked for a command, types `command`;
// `from` is then the offset before the command. (A key typed while a listing
// runs may be taken as the key that stops it.)
void EnterCommand(DoorSession& s, std::size_t& from, const std::string& command) {
  ASSERT_TRUE(s.WaitForCallerBytes("to continue", from)) << s.CallerText();
  const std::size_t beforeEnter = s.CallerBytes().size();
  s.CallerTypes("\r");
  ASSERT_TRUE(s.WaitForCallerBytes("Your command", beforeEnter)) << s.CallerText();
  from = s.CallerBytes().size();
  s.CallerTypes(command + "\r");
}

class DoorVisit : public ::testing::Test {
 protected:
  void SetUp() override {
    RequireTool("zip");
    RequireTool("7z");
    node.Write("DOOR.SYS", DoorSys{}.Text(node));
    node.Write("ACTIVITY.1", "");
    const fs::path src = node / "src";
    WriteFile(src / "X.TXT", "x\n");
    WriteFile(src / "Y.TXT", "y\n");
    Sh(src, "zip -q -X INNER.ZIP X.TXT Y.TXT && rm X.TXT Y.TXT");
    WriteFile(src / "NOTE.TXT", "a note\n");
    // A name that would clear the caller's screen and home the cursor, and
    // clear it again through the door's own code, if it got through.
    WriteFile(src / "\x1b[2J\x1b[H@C@", "trap\n");
    Sh(src, "zip -q -X ../OUTER.ZIP INNER.ZIP NOTE.TXT \"$(printf '\\033[2J\\033[H@C@')\"");
    fs::remove_all(src);
    DoorOptions o;
    o.program = home.program();
    o.args = {"OUTER.ZIP"};
    o.workingDirectory = node.path();
    session = std::make_unique<DoorSession>(o);
  }

  Home home;
  NodeDir node;
  std::unique_ptr<DoorSession> session;
};

TEST_F(DoorVisit, ListsNestsAndLeavesNoWorkDirectory) {
  DoorSession& s = *session;
  ASSERT_TRUE(s.WaitForCaller("NOTE.TXT")) << s.CallerText();
  // The listing stands above the prompt that ends it.
  ASSERT_TRUE(s.WaitForCaller("Press [Enter]")) << s.CallerText();
  // The hostile name is shown as characters; the header above it survived.
  EXPECT_TRUE(s.FindOnCaller("?[2J?[H@C@")) << s.CallerText();
  EXPECT_TRUE(s.FindOnCaller("INNER.ZIP")) << s.CallerText();
  EXPECT_TRUE(s.FindOnCaller("Name")) << s.CallerText();
  EXPECT_TRUE(fs::exists(node / "MX$WORK.1" / "MOSSLYNX.TMP"));

  std::size_t from = 0;
  EnterCommand(s, from, "A INNER.ZIP");
  ASSERT_TRUE(s.WaitForCaller("X.TXT")) << s.CallerText();
  EXPECT_TRUE(fs::exists(node / "MX$WORK.1" / "INNER.ZIP"));
  EnterCommand(s, from, "Q");
  EXPECT_EQ(s.WaitExit(), 0);
  EXPECT_FALSE(fs::exists(node / "MX$WORK.1"));
  const std::string log = node.Read("ACTIVITY.1");
  EXPECT_NE(log.find("MOSSLYNX: Archive view \"INNER.ZIP\""), std::string::npos) << log;
}

TEST_F(DoorVisit, LineDropLeavesNoWorkDirectory) {
  DoorSession& s = *session;
  ASSERT_TRUE(s.WaitForCaller("Press [Enter]")) << s.CallerText();
  std::size_t from = 0;
  EnterCommand(s, from, "A INNER.ZIP");
  ASSERT_TRUE(s.WaitForCaller("X.TXT")) << s.CallerText();
  // Something an archiver left beside the file it was asked for.
  WriteFile(node / "MX$WORK.1" / "LEFT" / "OVER.TXT", "x");
  s.HangUp();
  EXPECT_EQ(s.WaitExit(), 0);
  EXPECT_FALSE(fs::exists(node / "MX$WORK.1"));
  EXPECT_NE(node.Read("ACTIVITY.1").find("Loss of Carrier"), std::string::npos) << node.Read("ACTIVITY.1");
}

}  // namespace
}  // namespace mx::test
