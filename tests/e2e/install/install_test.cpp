// `cmake --install` lays out a door home that runs where it lands, and the
// Debian package carries the same files.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <vector>

#include "support/caller_harness.h"
#include "support/child_run.h"
#include "support/temp_dir.h"
#include "support/tools.h"

namespace mx::test {
namespace {

namespace fs = std::filesystem;

const char* const kHomeFiles[] = {"mosslynx",    "mxconfig",    "MXTEXT.DAT", "MXMAIN.BBS",
                                  "MXMAIN.SCR",  "MXSYSOP.BBS", "MXSYSOP.SCR", "MXHELP.BBS",
                                  "MOSSLYNX.DOC", "share/man/man1/mosslynx.1", "share/man/man1/mxconfig.1"};

// The links the package adds outside its home, and where they point.
const std::pair<const char*, const char*> kPackageLinks[] = {
    {"usr/bin/mosslynx", "/opt/mosslynx/mosslynx"},
    {"usr/bin/mxconfig", "/opt/mosslynx/mxconfig"},
    {"usr/share/man/man1/mosslynx.1", "/opt/mosslynx/share/man/man1/mosslynx.1"},
    {"usr/share/man/man1/mxconfig.1", "/opt/mosslynx/share/man/man1/mxconfig.1"},
};

TEST(Install, LaysOutARunnableHome) {
  TempDir prefix;
  const ChildResult install =
      RunProgram({"/usr/bin/env", "cmake", "--install", MX_BINARY_DIR, "--prefix", prefix.str()}, prefix.str());
  ASSERT_EQ(install.exitCode, 0) << install.out << install.err;
  for (const char* f : kHomeFiles) EXPECT_TRUE(fs::exists(prefix.path() / f)) << f;
  // The package's links stay out of a plain install: it writes only its prefix.
  EXPECT_EQ(install.out.find("/usr/bin"), std::string::npos) << install.out;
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
                                        c.timeout = std::chrono::minutes(5);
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
  // The default command lines' archivers: the ZIP ones needed, the rest
  // recommended; none that no default line runs.
  const ChildResult deps = RunProgram({"/usr/bin/env", "dpkg-deb", "-f", deb, "Depends", "Recommends"}, out.str());
  for (const char* p : {"p7zip-full | 7zip", "zip,", "unzip", "arj", "jlha-utils", "nomarch", "unar"})
    EXPECT_NE(deps.out.find(p), std::string::npos) << p << "\n" << deps.out;
  for (const char* p : {"lhasa", " arc"}) EXPECT_EQ(deps.out.find(p), std::string::npos) << p << "\n" << deps.out;

  // Installed into a throwaway root and removed again: the links land on
  // the PATH and the manual path, and nothing is left behind.
  RequireTool("dpkg");
  TempDir root;
  for (const char* d : {"var/lib/dpkg/info", "var/lib/dpkg/updates", "var/lib/dpkg/triggers"})
    fs::create_directories(root.path() / d);
  WriteFile(root.path() / "var/lib/dpkg/status", "");
  WriteFile(root.path() / "var/lib/dpkg/available", "");
  std::vector<std::string> dpkg = {"/usr/bin/env", "dpkg", "--root=" + root.str(), "--force-depends"};
  if (::geteuid() != 0) dpkg.push_back("--force-not-root");
  auto run = [&](std::vector<std::string> args) {
    std::vector<std::string> all = dpkg;
    all.insert(all.end(), args.begin(), args.end());
    return RunProgram(all, out.str());
  };
  const ChildResult in = run({"-i", deb});
  ASSERT_EQ(in.exitCode, 0) << in.out << in.err;
  for (const char* f : kHomeFiles) EXPECT_TRUE(fs::exists(root.path() / "opt/mosslynx" / f)) << f;
  for (const auto& [link, target] : kPackageLinks) {
    EXPECT_TRUE(fs::is_symlink(root.path() / link)) << link;
    EXPECT_EQ(fs::read_symlink(root.path() / link), target) << link;
  }
  const ChildResult gone = run({"-r", "mosslynx"});
  ASSERT_EQ(gone.exitCode, 0) << gone.out << gone.err;
  std::vector<std::string> left;
  for (const auto& e : fs::recursive_directory_iterator(root.path())) {
    const std::string rel = fs::relative(e.path(), root.path()).string();
    if (!rel.starts_with("var")) left.push_back(rel);
  }
  EXPECT_TRUE(left.empty()) << left.front();
}

}  // namespace
}  // namespace mx::test
