// The door's command-line forms, run as the real program.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "support/caller_harness.h"
#include "support/child_run.h"
#include "support/temp_dir.h"

namespace mx {
namespace {

const std::string kDoor = std::string(MX_HOME_DIR) + "/mosslynx";

TEST(EntryTest, NoArgumentPrintsBannerAndStatusReportAndWritesNothing) {
  test::TempDir dir;
  test::ChildResult r = test::RunProgram({kDoor}, dir.str());
  EXPECT_EQ(r.exitCode, 0);
  // MemDif is the program's own count of what the run allocated and did
  // not free, in the sanitized build too: nothing may be left over.
  EXPECT_EQ(r.out,
            "Mosslynx 5.1\n"
            "Please read MOSSLYNX.DOC for information on how to configure Mosslynx.\n"
            "\n"
            "\n"
            "Status = Normal Exit\n"
            "MemDif = 0\n");
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(dir.Names().empty());
}

TEST(EntryTest, BannerInANodeDirectoryReadsTheDropFilesAndWritesNothing) {
  test::NodeDir node;
  node.Write("DOOR.SYS", test::DoorSys{}.Text(node));
  const std::string record(1024, '\x5A');
  node.Write("USERREC.BIN", record);
  auto stamp = std::filesystem::last_write_time(node / "USERREC.BIN");

  test::ChildResult r = test::RunProgram({kDoor}, node.path());
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_TRUE(r.out.starts_with("Mosslynx 5.1\n")) << r.out;
  EXPECT_TRUE(r.out.ends_with("\nStatus = Normal Exit\nMemDif = 0\n")) << r.out;
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(node.path())) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"DOOR.SYS", "USERREC.BIN"}));
  EXPECT_EQ(node.Read("USERREC.BIN"), record);
  EXPECT_EQ(std::filesystem::last_write_time(node / "USERREC.BIN"), stamp);
}

// IMPORT and EXPORT in any letter case work on the current directory and
// never start a visit.
TEST(EntryTest, ImportThenLowerCaseExportRoundTripsThePromptText) {
  test::NodeDir dir;
  const std::string text = "First prompt\nSecond @N@\n@0E@Third? \n";
  dir.Write("MXTEXT.ASC", text);
  test::ChildResult in = test::RunProgram({kDoor, "Import"}, dir.str());
  EXPECT_EQ(in.exitCode, 0);
  EXPECT_TRUE(in.out.ends_with("\nStatus = Normal Exit\nMemDif = 0\n")) << in.out;
  ASSERT_TRUE(dir.Exists("MXTEXT.DAT"));
  EXPECT_EQ(std::filesystem::file_size(dir / "MXTEXT.DAT"), 3u * 256u);

  std::filesystem::remove(dir / "MXTEXT.ASC");
  test::ChildResult out = test::RunProgram({kDoor, "export"}, dir.str());
  EXPECT_EQ(out.exitCode, 0);
  EXPECT_TRUE(out.out.ends_with("\nStatus = Normal Exit\nMemDif = 0\n")) << out.out;
  EXPECT_EQ(dir.Read("MXTEXT.ASC"), text);
  EXPECT_EQ(out.out.find("Mosslynx 5.1"), std::string::npos);
}

TEST(EntryTest, StaleViewcompDatIsDeletedBeforeTheVisit) {
  test::TempDir dir;
  { std::FILE* f = std::fopen((dir.str() + "/VIEWCOMP.DAT").c_str(), "w"); std::fclose(f); }
  test::ChildResult r = test::RunProgram({kDoor, dir.str() + "/NOSUCH.ZIP"}, dir.str());
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_TRUE(dir.Names().empty());
  // The banner belongs to the no-argument form only.
  EXPECT_EQ(r.out.find("Mosslynx 5.1"), std::string::npos);
}

}  // namespace
}  // namespace mx
