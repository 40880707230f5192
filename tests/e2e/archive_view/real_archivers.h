#pragma once
// The archive view with Debian's real archivers: the default command lines
// (with the "!" that MXCONFIG removes once it finds the program) run through
// the door's RunCommand in a work directory, archives made at test time in
// a file area whose path needs quoting.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "door/archive/archive_operations.h"
#include "e2e/archivers/archiver_fixture.h"
#include "unit/archive_view/view_fixture.h"

namespace mx::test {

class RealArchivers : public ViewTest {
 protected:
  void SetUp() override {
    for (const char* tool : {"zip", "unzip", "7z", "arj", "jlha", "arc", "nomarch", "unar", "xargs"}) RequireTool(tool);
    // The file area's name holds a blank, quotes and "$": every path a line
    // gets must be quoted to survive.
    files = root / "area 'one' $HOME";
    fs::create_directories(files);
    for (int k = 0; k < kArchiverSlotCount; ++k) {
      std::string line = kDefaultArchiverCommands[static_cast<std::size_t>(k)];
      if (!line.empty() && line.front() == '!') line.erase(0, 1);
      config.archiverCommands[static_cast<std::size_t>(k)] = line;
    }
    RunSettings rs;
    rs.workDir = work.string();
    CommandHook real = MakeCommandHook(rs);
    run = [this, real](std::string_view line, bool saveScreen) {
      lines.emplace_back(line);
      return real(line, saveScreen);
    };
  }

  // Builds an archive in files/ from `contents` (name -> bytes) with a shell
  // line run in a source folder, "$A" the archive path.
  fs::path Make(const std::string& archive, const std::map<std::string, std::string>& contents,
                const std::string& make) {
    const fs::path src = root / "src";
    fs::remove_all(src);
    fs::create_directories(src);
    std::string names;
    for (const auto& [name, bytes] : contents) {
      WriteFile(src / name, bytes);
      names += " " + ShellQuote(name);
    }
    Sh(src, "touch -t 199501021230" + names + " && A=" + ShellQuote((files / archive).string()) + " && " + make +
                names);
    return files / archive;
  }

  // Names in the work directory (the door's cache included).
  // What the work directory holds with no file extracted: the listing
  // cache and its names.
  static std::set<std::string> CacheFiles() { return {kListingCacheName, kNameStoreName}; }

  std::set<std::string> WorkFiles() const {
    std::set<std::string> out;
    for (auto& e : fs::directory_iterator(work)) out.insert(e.path().filename().string());
    return out;
  }

  // True when a file named `marker` exists anywhere under root or in the
  // test's current directory.
  bool MarkerAnywhere(const std::string& marker) const {
    for (auto& e : fs::recursive_directory_iterator(root)) {
      if (e.path().filename() == marker) return true;
    }
    return fs::exists(marker);
  }

  std::vector<std::string> lines;  // every command line run
};

}  // namespace mx::test
