// `cmake --install` lays out a door home that runs where it lands, and the
// Debian package carries the same files.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/caller_harness.h"
#include "support/child_run.h"
#include "support/temp_dir.h"
#include "support/tools.h"

namespace mx::test {
namespace {

namespace fs = std::filesystem;

const char* const kHomeFiles[] = {"mosslynx",    "mxconfig",    "MXTEXT.DAT", "MXMAIN.BBS",
                                  "MXMAIN.SCR",  "MXSYSOP.BBS", "MXSYSOP.SCR", "MXHELP.BBS",
                                  "share/man/man1/mosslynx.1", "share/man/man1/mxconfig.1"};

TEST(Install, LaysOutARunnableHome) {
  TempDir prefix;
  const ChildResult install =
      RunProgram({"/usr/bin/env", "cmake", "--install", MX_BINARY_DIR, "--prefix", prefix.str()}, prefix.str());
  ASSERT_EQ(install.exitCode, 0) << install.out << install.err;
  for (const char* f : kHomeFiles) EXPECT_TRUE(fs::exists(prefix.path() / f)) << f;
  // Nothing of a visit or a configuration comes along.
  EXPECT_FALSE(fs::exists(prefix.path() / "MOSSLYNX.CFG"));
  // The installed door finds its own files there.
  const ChildResult help = RunProgram({prefix.str() + "/mosslynx", "--help"}, prefix.str());
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.out.find("are in " + prefix.str() + "."), std::string::npos) << help.out;
  // The documented first configuration.
  const ChildResult scan = RunProgram({prefix.str() + "/mxconfig", "--scan-only", prefix.str()}, prefix.str());
  EXPECT_EQ(scan.exitCode, 0) << scan.out << scan.err;
  EXPECT_EQ(fs::file_size(prefix.path() / "MOSSLYNX.CFG"), 1964u);
}

TEST(Install, DebianPackageHoldsTheHomeUnderOpt) {
  RequireTool("cpack");
  RequireTool("dpkg-deb");
  TempDir out;
  const ChildResult pack = RunProgram({"/usr/bin/env", "cpack", "-G", "DEB", "-B", out.str(), "--config",
                                       std::string(MX_BINARY_DIR) + "/CPackConfig.cmake"},
                                      out.str(), [] {
                                        ChildControl c;
                                        c.timeoutMs = 300000;
                                        return c;
                                      }());
  ASSERT_EQ(pack.exitCode, 0) << pack.out << pack.err;
  std::string deb;
  for (const auto& e : fs::directory_iterator(out.path()))
    if (e.path().extension() == ".deb") deb = e.path();
  ASSERT_FALSE(deb.empty()) << pack.out;
  const ChildResult list = RunProgram({"/usr/bin/env", "dpkg-deb", "-c", deb}, out.str());
  ASSERT_EQ(list.exitCode, 0);
  for (const char* f : kHomeFiles) EXPECT_NE(list.out.find(std::string("./opt/mosslynx/") + f), std::string::npos) << f;
  const ChildResult info = RunProgram({"/usr/bin/env", "dpkg-deb", "-f", deb, "Package", "Version"}, out.str());
  EXPECT_EQ(info.out, "Package: mosslynx\nVersion: 5.1.0\n");
}

}  // namespace
}  // namespace mx::test
