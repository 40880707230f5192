#include "door/records/user_record.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "shared/exit_status.h"
#include "support/temp_dir.h"

namespace mx {
namespace {

using test::TempDir;

// A record whose every byte differs from its neighbours, with the four
// download fields written by hand at their offsets.
std::string HandRecord() {
  std::string r(kUserRecordBytes, '\0');
  for (std::size_t i = 0; i < r.size(); ++i) r[i] = static_cast<char>((i * 37 + 11) & 0xFF);
  auto put = [&](std::size_t at, std::initializer_list<int> bytes) {
    for (int b : bytes) r[at++] = static_cast<char>(b);
  };
  put(632, {0x07, 0x00});              // files today: 7
  put(642, {0x10, 0x27, 0x00, 0x00});  // total downloads: 10000
  put(646, {0x00, 0x00, 0x01, 0x00});  // total kilobytes: 65536
  put(654, {0xFF, 0x00, 0x00, 0x00});  // kilobytes today: 255
  return r;
}

CallerInfo Downloaded(std::uint32_t bytes) {
  CallerInfo c;
  c.downloadCount = 1;
  c.downloadBytes = bytes;
  return c;
}

// The bytes that must differ after one download of `bytes`: only the four
// fields, by their hand-computed new values.
std::string Expected(std::uint32_t kilobytes) {
  std::string r = HandRecord();
  r[632] = 0x08;
  r[642] = 0x11;
  const std::uint32_t total = 65536 + kilobytes, today = 255 + kilobytes;
  for (int i = 0; i < 4; ++i) {
    r[646 + i] = static_cast<char>(total >> (8 * i));
    r[654 + i] = static_cast<char>(today >> (8 * i));
  }
  return r;
}

// What an update came to: how it went, or the exit status of its failure.
std::string Outcome(const Result<UserRecordUpdate>& updated) {
  if (!updated) return updated.error().message();
  switch (*updated) {
    case UserRecordUpdate::NothingToDo: return "nothing to do";
    case UserRecordUpdate::Updated: return "updated";
    case UserRecordUpdate::NoUserFile: return "no user file";
  }
  return "?";
}

std::size_t FilesIn(const TempDir& d) {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(d.str())) ++n;
  return n;
}

TEST(UserRecord, DecodesHandWrittenBytesAndWritesThemBack) {
  const std::string bytes = HandRecord();
  std::array<std::uint8_t, kUserRecordBytes> b{};
  std::copy(bytes.begin(), bytes.end(), b.begin());
  UserRecord r = UserRecord::Decode(b);
  EXPECT_EQ(r.filesToday, 7);
  EXPECT_EQ(r.totalDownloads, 10000u);
  EXPECT_EQ(r.totalDownloadK, 65536u);
  EXPECT_EQ(r.downloadKToday, 255u);
  EXPECT_EQ(r.Encode(), b);

  r.filesToday = 65535;
  r.downloadKToday = 0xFFFFFFF0u;
  r.AddDownloads(1, 100 * 1024);
  EXPECT_EQ(r.filesToday, 65535);  // counts stop at their largest value
  EXPECT_EQ(r.downloadKToday, 0xFFFFFFFFu);
}

TEST(UpdateUserRecord, AddsTheVisitsDownloadsAndKeepsEverythingElse) {
  TempDir node;
  const std::string second(kUserRecordBytes, 'S');  // another record after the caller's
  node.Write("USERREC.BIN", HandRecord() + second);
  // 3000 bytes are 2 kilobytes (3000 div 1024).
  EXPECT_EQ(Outcome(UpdateUserRecord(node.str(), Downloaded(3000))), "updated");
  EXPECT_EQ(node.Read("USERREC.BIN"), Expected(2) + second);
  EXPECT_EQ(FilesIn(node), 1u);  // no temporary file left behind
}

TEST(UpdateUserRecord, VisitWithoutDownloadTouchesNothing) {
  TempDir node;
  EXPECT_EQ(Outcome(UpdateUserRecord(node.str(), CallerInfo{})), "nothing to do");
  EXPECT_EQ(FilesIn(node), 0u);  // missing, and still missing
  node.Write("USERREC.BIN", "short");
  EXPECT_EQ(Outcome(UpdateUserRecord(node.str(), CallerInfo{})), "nothing to do");
  EXPECT_EQ(node.Read("USERREC.BIN"), "short");
}

TEST(UpdateUserRecord, FindsALowerCaseFileAndFollowsALink) {
  TempDir node, users;
  node.Write("userrec.bin", HandRecord());
  EXPECT_EQ(Outcome(UpdateUserRecord(node.str(), Downloaded(1024))), "updated");
  EXPECT_EQ(node.Read("userrec.bin"), Expected(1));
  EXPECT_FALSE(node.Exists("USERREC.BIN"));

  users.Write("caller.bin", HandRecord());
  TempDir linked;
  std::filesystem::create_symlink(users.File("caller.bin"), linked.File("USERREC.BIN"));
  EXPECT_EQ(Outcome(UpdateUserRecord(linked.str(), Downloaded(1024))), "updated");
  EXPECT_TRUE(std::filesystem::is_symlink(linked.File("USERREC.BIN")));
  EXPECT_EQ(users.Read("caller.bin"), Expected(1));
}

TEST(UpdateUserRecord, FailuresLeaveTheRecordAsItWas) {
  {
    // Missing on a Wildcat board (the caller has a profile): a failure.
    TempDir node;
    CallerInfo c = Downloaded(5000);
    c.profileIndex = 0;
    const Result<UserRecordUpdate> missing = UpdateUserRecord(node.str(), c);
    EXPECT_EQ(Outcome(missing), "updateDoorExitProc(): Unable to open USERREC.BIN");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().note(), "USERREC.BIN not found in " + node.str());
    EXPECT_EQ(FilesIn(node), 0u);
    // Missing on a board without Wildcat files: nothing to report in the status.
    EXPECT_EQ(Outcome(UpdateUserRecord(node.str(), Downloaded(5000))), "no user file");
    EXPECT_EQ(FilesIn(node), 0u);
  }
  {
    TempDir node;
    const std::string cut = HandRecord().substr(0, 700);
    node.Write("USERREC.BIN", cut);
    EXPECT_EQ(Outcome(UpdateUserRecord(node.str(), Downloaded(5000))),
              "updateDoorExitProc(): Unable to read USERREC.BIN");
    EXPECT_EQ(node.Read("USERREC.BIN"), cut);
  }
  {
    // Read-only: refused even for root, who could open it anyway.
    TempDir node;
    node.Write("USERREC.BIN", HandRecord());
    ASSERT_EQ(::chmod(node.File("USERREC.BIN").c_str(), 0444), 0);
    EXPECT_EQ(Outcome(UpdateUserRecord(node.str(), Downloaded(5000))),
              "updateDoorExitProc(): Unable to open USERREC.BIN");
    EXPECT_EQ(node.Read("USERREC.BIN"), HandRecord());
    EXPECT_EQ(FilesIn(node), 1u);
  }
  {
    TempDir node;
    std::filesystem::create_directory(node.File("USERREC.BIN"));
    EXPECT_FALSE(UpdateUserRecord(node.str(), Downloaded(5000)));
  }
}

TEST(UpdateUserRecord, FailureBetweenWritingAndReplacingKeepsTheOldRecord) {
  TempDir node;
  node.Write("USERREC.BIN", HandRecord());
  bool reached = false;
  const Result<UserRecordUpdate> stopped = UpdateUserRecord(node.str(), Downloaded(5000), [&] {
    reached = true;
    return false;
  });
  EXPECT_TRUE(reached);
  EXPECT_EQ(Outcome(stopped), "updateDoorExitProc(): Unable to write USERREC.BIN");
  EXPECT_EQ(node.Read("USERREC.BIN"), HandRecord());
  EXPECT_EQ(FilesIn(node), 1u);
}

TEST(UpdateUserRecord, ProcessDyingBeforeTheReplaceKeepsTheOldRecordWhole) {
  TempDir node;
  node.Write("USERREC.BIN", HandRecord());
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    static_cast<void>(UpdateUserRecord(node.str(), Downloaded(5000), [] {
      ::_exit(7);  // the power goes: nothing after this point runs
      return true;
    }));
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 7);
  EXPECT_EQ(node.Read("USERREC.BIN"), HandRecord());
  // The next visit's update still works over the leftover temporary file.
  EXPECT_EQ(Outcome(UpdateUserRecord(node.str(), Downloaded(5 * 1024))), "updated");
  EXPECT_EQ(node.Read("USERREC.BIN"), Expected(5));
}

}  // namespace
}  // namespace mx

namespace mx {
namespace {

// The shutdown step: a failure becomes the run's status, success leaves it.
TEST(UpdateDoorExitProc, FailureBecomesTheExitStatus) {
  TempDir node;
  CallerInfo c = Downloaded(2048);
  c.startDir = node.str() + "/";
  c.profileIndex = 0;
  ResetExitStatus();
  UpdateDoorExitProc(c);
  EXPECT_EQ(CurrentExitStatus(), "updateDoorExitProc(): Unable to open USERREC.BIN");

  ResetExitStatus();
  node.Write("USERREC.BIN", HandRecord());
  UpdateDoorExitProc(c);
  EXPECT_EQ(CurrentExitStatus(), "Normal Exit");
  EXPECT_EQ(node.Read("USERREC.BIN"), Expected(2));
}

}  // namespace
}  // namespace mx
