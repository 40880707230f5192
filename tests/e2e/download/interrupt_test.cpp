// Transfers that do not end well, and what the sysop sees meanwhile: the
// status window on the local screen (never on the caller's), Ctrl-X at the
// console, the caller's program killed and the caller's cancel, the caller
// hanging up mid-file. None of them counts, logs or clears anything.
#include <gtest/gtest.h>
#include <signal.h>

#include "download_visit.h"
#include "door/core/node_settings.h"

namespace mx::test {
namespace {

std::string Bytes(std::size_t size) { return NoiseBytes(size, 99); }

class Interrupted : public DownloadVisit {
 protected:
  // DATA.BIN stored as it is, so the archive's size is known to the byte.
  void StartWithMarkedFile(std::size_t size) {
    Make("ONE.ZIP", {{"DATA.BIN", Bytes(size)}}, "zip -q -X -0 \"$A\"");
    WriteUserRecord();
    record = node.Read("USERREC.BIN");
    Start("ONE.ZIP", Downloader());
    PastFirstListing();
    Answer("M 1\r", kMenuPrompt);
    DownloadUpToProtocol("Z");
  }

  // After the visit: the mark was kept, nothing counted or logged.
  void NothingCounted() {
    EXPECT_EQ(node.Read("USERREC.BIN"), record);
    EXPECT_EQ(node.Read("ACTIVITY.1").find("File downloaded"), std::string::npos) << node.Read("ACTIVITY.1");
    EXPECT_EQ(LoadSettings(home.str(), 1, "JOHN CALLER").downloadCounter, 0);
    EXPECT_TRUE(WorkDirGone());
  }

  void MarkKept() {
    Answer("L M\r", kWaitAtEnd);
    EXPECT_NE(Seen().find("DATA.BIN"), std::string::npos) << Seen();
    Answer("\r", kMenuPrompt);
  }

  // Waits until the receiver has written part of the file.
  bool PartArrived(std::uintmax_t atLeast) {
    for (int i = 0; i < 3000; ++i) {
      for (auto& e : fs::directory_iterator(inbox)) {
        std::error_code ec;
        if (e.path().filename().string()[0] != '.' && fs::file_size(e.path(), ec) >= atLeast) return true;
      }
      usleep(10000);
    }
    return false;
  }

  std::string record;
};

// A number as the window writes it: left-aligned in 8 characters.
std::string NumberText(std::int64_t n) {
  std::string s = std::to_string(n);
  s.resize(std::max<std::size_t>(s.size(), 8), ' ');
  return s;
}

std::vector<std::string> Rows(DoorSession& s, int from, int to) {
  std::vector<std::string> rows;
  for (int r = from; r <= to; ++r) rows.push_back(s.SysopRow(r));
  return rows;
}

TEST_F(Interrupted, StatusWindowOnTheLocalScreenThenCtrlXAtTheConsole) {
  StartWithMarkedFile(200 * 1024);
  ASSERT_TRUE(session->WaitForSysop(kProtocolPrompt)) << session->SysopText();
  const std::vector<std::string> before = Rows(*session, 1, 24);
  const std::int64_t size = static_cast<std::int64_t>(fs::file_size(workDir / "MOSSL001.ZIP"));

  // No receiver answers: the window stays up while the sender waits.
  Type("Z");
  ASSERT_TRUE(session->WaitForSysop("Download Active, Ctrl-X to abort")) << session->SysopText();
  auto at = [&](ScreenPos pos, const std::string& text) {
    EXPECT_EQ(session->SysopRow(pos.row).substr(static_cast<std::size_t>(pos.col - 1), text.size()), text)
        << "row " << pos.row << " col " << pos.col;
  };
  at({.row = 6, .col = 5 + (71 - 34) / 2}, " Download Active, Ctrl-X to abort ");
  at({.row = 8, .col = 7}, "File");
  at({.row = 8, .col = 13}, "MOSSL001.ZIP");
  at({.row = 8, .col = 29}, "Protocol");
  at({.row = 8, .col = 42}, "Zmodem");
  at({.row = 11, .col = 7}, "Bytes total");
  at({.row = 11, .col = 19}, NumberText(size));
  at({.row = 11, .col = 29}, "Blocks total");
  at({.row = 11, .col = 42}, NumberText(size / 1024));
  at({.row = 11, .col = 52}, "Time elapsed");
  at({.row = 12, .col = 7}, "Bytes sent");
  at({.row = 12, .col = 19}, "0       ");
  at({.row = 12, .col = 29}, "Blocks sent");
  at({.row = 12, .col = 52}, "++ Remaining");
  at({.row = 13, .col = 7}, "Error count");
  at({.row = 13, .col = 29}, "Block size");
  at({.row = 13, .col = 42}, "1024      ");
  at({.row = 13, .col = 52}, "Chars/second");
  at({.row = 15, .col = 7}, "Status msgs");
  at({.row = 15, .col = 19}, "OK");
  at({.row = 16, .col = 7}, "Completion");
  at({.row = 16, .col = 19}, "0%");
  at({.row = 16, .col = 24}, std::string(50, '\xB0'));
  EXPECT_EQ(session->SysopAttribute({.row = 8, .col = 7}), 0x1E);    // a label
  EXPECT_EQ(session->SysopAttribute({.row = 8, .col = 42}), 0x1F);   // a value
  EXPECT_EQ(session->SysopAttribute({.row = 6, .col = 26}), 0x3F);   // the title
  EXPECT_EQ(session->SysopAttribute({.row = 6, .col = 5}) & 0x7F, 0x13);  // the frame
  EXPECT_EQ(session->CallerText().find("Download Active"), std::string::npos) << "the window is the sysop's only";

  // Ctrl-X at the console ends the transfer; the screen under the window
  // comes back (scrolled by the lines written since the prompt).
  session->SysopTypes("\x18");
  std::vector<std::string> after;
  for (int i = 0; i < 2000; ++i) {
    if (session->SysopText().find("Download Active") == std::string::npos) {
      after = Rows(*session, 1, 24);
      break;
    }
    usleep(5000);
  }
  ASSERT_FALSE(after.empty()) << session->SysopText();
  bool restored = false;
  for (int shift = 0; shift <= 12 && !restored; ++shift) {
    restored = true;
    for (int r = 5; r <= 17 && restored; ++r)
      restored = r + shift < 24 && after[static_cast<std::size_t>(r)] == before[static_cast<std::size_t>(r + shift)];
  }
  EXPECT_TRUE(restored) << session->SysopText();
  ASSERT_TRUE(WaitSeen(kTransferFailed)) << Seen();
  ASSERT_TRUE(WaitSeen(kMenuPrompt)) << Seen();
  MarkKept();
  QuitNormally();
  NothingCounted();
}

TEST_F(Interrupted, CallersProgramKilledAndCancelSentMidFile) {
  StartWithMarkedFile(4 * 1024 * 1024);
  auto rz = Receive("Z", {"rz", "-y", "-q"}, false, 4096);
  ASSERT_TRUE(PartArrived(256 * 1024));
  rz->peer().Kill();
  rz->Wait(std::chrono::seconds(5));
  // What the caller's terminal program sends on Ctrl-X.
  session->CallerTypes(std::string(10, '\x18'));
  ASSERT_TRUE(WaitSeen(kTransferFailed, 60s)) << Seen().substr(Seen().size() > 2000 ? Seen().size() - 2000 : 0);
  ASSERT_TRUE(WaitSeen(kMenuPrompt)) << Seen();
  MarkKept();
  QuitNormally();
  NothingCounted();
  EXPECT_FALSE(rz->peer().GroupAlive());
}

TEST_F(Interrupted, HangUpMidFileEndsTheVisitAsCarrierLoss) {
  StartWithMarkedFile(4 * 1024 * 1024);
  auto rz = Receive("Z", {"rz", "-y", "-q"}, false, 4096);
  ASSERT_TRUE(PartArrived(256 * 1024));
  session->HangUp();
  EXPECT_EQ(session->WaitExit(30s), 0);
  const std::string log = node.Read("ACTIVITY.1");
  EXPECT_TRUE(log.ends_with("      * MOSSLYNX: Loss of Carrier\r\n")) << log;
  rz.reset();
  NothingCounted();
}

// In local mode the sysop copies the file to a directory typed in its own
// case; an empty answer copies nothing and counts nothing.
TEST_F(Interrupted, LocalModeCopiesToTheTypedDirectory) {
  Make("ONE.ZIP", {{"DATA.BIN", Bytes(3000)}}, "zip -q -X -0 \"$A\"");
  VisitOptions o = Downloader();
  o.dropFile = [](DoorSys& d) { d.comPort = "COM0:"; };
  Start("ONE.ZIP", o);
  ASSERT_TRUE(session->WaitForSysop(kWaitAtEnd)) << session->SysopText();
  // The sysop's keys, and the question that answers them on the line of
  // the sysop's cursor.
  auto sysop = [&](const std::string& keys, const std::string& text, int rowsUp = 0) {
    session->SysopTypes(keys);
    for (int i = 0; i < 1500; ++i) {
      if (session->SysopRow(session->SysopCursor().row - rowsUp).find(text) != std::string::npos) return;
      usleep(10000);
    }
    const std::string all = PlainText(session->SysopBytes());
    ADD_FAILURE() << keys << " not answered by " << text << "\n" << session->SysopText() << "\n"
                  << all.substr(all.size() > 3000 ? all.size() - 3000 : 0);
  };
  sysop("\r", kMenuPrompt);
  const fs::path target = node.path() / "Copies Here";
  fs::create_directories(target);

  sysop("M 1\r", kMenuPrompt);
  sysop("D\r", kDownloadEditMenu);
  sysop("\r", kFormatChoice);
  // The question, and the input field on the line below it.
  sysop("N", "Enter directory to copy this file to?", 1);
  sysop("\r", kMenuPrompt);  // nothing typed: nothing copied
  EXPECT_TRUE(fs::is_empty(target));

  sysop("D\r", kDownloadEditMenu);
  sysop("\r", kFormatChoice);
  // The question, and the input field on the line below it.
  sysop("N", "Enter directory to copy this file to?", 1);
  sysop(target.string() + "\r", kMenuPrompt);
  EXPECT_TRUE(session->FindOnSysop("File copy successful!")) << session->SysopText();
  EXPECT_TRUE(ReadFile(target / "DATA.BIN") == Bytes(3000));
  session->SysopTypes("Q\r");
  EXPECT_EQ(session->WaitExit(), 0);
  EXPECT_NE(node.Read("ACTIVITY.1").find("File downloaded DATA.BIN"), std::string::npos) << node.Read("ACTIVITY.1");
  EXPECT_EQ(LoadSettings(home.str(), 1, "JOHN CALLER").downloadCounter, 2);
}

}  // namespace
}  // namespace mx::test
