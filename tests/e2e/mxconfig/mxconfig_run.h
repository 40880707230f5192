#pragma once
// mxconfig as a sysop runs it: copied with its help file into a scratch
// door directory, started there on a pseudo-terminal whose screen a real
// terminal emulator (libvterm) shows, keys typed on that terminal.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "shared/bbs_config.h"
#include "shared/door_config.h"
#include "support/caller_harness.h"
#include "support/temp_dir.h"

namespace mx::test {

namespace fs = std::filesystem;

inline constexpr const char* kEsc = "\x1b";
inline constexpr const char* kEnter = "\r";
inline constexpr const char* kUp = "\x1b[A";
inline constexpr const char* kDown = "\x1b[B";
inline constexpr const char* kF1 = "\x1bOP";

class MxconfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::copy_file(fs::path(MX_HOME_DIR) / "mxconfig", dir / "mxconfig");
    fs::copy_file(fs::path(MX_HOME_DIR) / "MXCONFIG.HLP", dir / "MXCONFIG.HLP");
  }

  // A stand-in program on the test's PATH.
  void StandIn(const std::string& name, bool executable = true) {
    std::ofstream(bin / name) << "#!/bin/sh\nexit 0\n";
    fs::permissions(bin / name, executable ? fs::perms(0755) : fs::perms(0644));
  }

  std::string BinDir() const { return bin.string() + "/"; }

  std::unique_ptr<DoorSession> Start(ScreenSize size = {}, std::vector<std::string> wrap = {}) {
    DoorOptions o;
    o.program = dir / "mxconfig";
    if (!wrap.empty()) {
      o.program = wrap.front();
      o.args.assign(wrap.begin() + 1, wrap.end());
      o.args.push_back((dir / "mxconfig").string());
    }
    o.workingDirectory = dir.path();
    o.env["PATH"] = bin.string();
    o.size = size;
    return std::make_unique<DoorSession>(o);
  }

  // Types keys once the screen shows `before`, then waits for `after`.
  static void Press(DoorSession& s, const std::string& keys, const std::string& after) {
    s.SysopTypes(keys);
    ASSERT_TRUE(s.WaitForSysop(after)) << "waiting for \"" << after << "\" after keys; the screen:\n"
                                       << s.SysopText();
  }
  static void Expect(DoorSession& s, const std::string& text) {
    ASSERT_TRUE(s.WaitForSysop(text)) << "waiting for \"" << text << "\"; the screen:\n" << s.SysopText();
  }
  static void WaitGone(DoorSession& s, const std::string& text) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (s.FindOnSysop(text) && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_FALSE(s.FindOnSysop(text)) << "\"" << text << "\" stays on the screen:\n" << s.SysopText();
  }
  // Leaves the main menu (Esc saves) and answers what follows: the note of
  // a board without Wildcat files, or (a Wildcat home directory set but no
  // MAKEWILD.DAT there) the error and its advice.
  static void QuitWithoutMakewild(DoorSession& s) {
    s.SysopTypes(kEsc);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool note = false, error = false;
    while (!note && !error && std::chrono::steady_clock::now() < until) {
      note = s.FindOnSysop("No Wildcat home directory: rights come from MXRIGHTS.TXT").has_value();
      error = s.FindOnSysop("/MAKEWILD.DAT").has_value() && s.FindOnSysop("ERROR: Cannot open").has_value();
      if (!note && !error) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(note || error) << s.SysopText();
    EXPECT_FALSE(s.FindOnSysop("in your Wildcat home dir")) << "no Wildcat error without Wildcat files";
    if (error) Press(s, kEnter, "Please correct this problem and restart MXCONFIG");
    s.SysopTypes(kEnter);
    EXPECT_EQ(s.WaitExit(), 0) << s.SysopText();
  }

  // The bar of a pick list (the main menu, the security screens' lists, the
  // choice dialogs) is bright white on cyan; the field being edited on a
  // form (General Configuration, the archiver edit and rights screens) is
  // yellow on blue, the others yellow on grey.
  static constexpr std::uint8_t kBar = 0x3F;
  static constexpr std::uint8_t kEditedField = 0x1E;

  // Moves a list's bar onto `item` (found by its text, scrolled into view
  // if need be) with `key`, one press at a time, each waited for; fails
  // with the screen when the bar never gets there.
  static void Choose(DoorSession& s, const std::string& item, const std::string& key = kDown) {
    // A bar is as wide where it goes as where it was.
    auto whole = [](const std::vector<Lit>& now, const std::vector<Lit>& from) {
      return LitCells(now) == LitCells(from);
    };
    MoveUntil(s, kBar, "\"" + item + "\"", key, whole, [&s, &item] {
      for (int r = 1; r <= kMaxRows; ++r) {
        const std::string row = s.SysopRow(r);
        for (auto at = row.find(item); at != std::string::npos; at = row.find(item, at + 1))
          if (s.SysopAttribute({.row = r, .col = static_cast<int>(at) + 1}) == kBar) return true;
      }
      return false;
    });
  }

  // Moves a form's editing onto the field after `label` (found by its text,
  // scrolled into view if need be) with `key`, as Choose does: the first
  // cell right of the label in another colour than the label's is the
  // field's, drawn in the edited colour once it is being edited.
  static void MoveToField(DoorSession& s, const std::string& label, const std::string& key = kDown) {
    // One field is edited at a time.
    auto whole = [](const std::vector<Lit>& now, const std::vector<Lit>&) { return now.size() == 1; };
    MoveUntil(s, kEditedField, "the field \"" + label + "\"", key, whole, [&s, &label] {
      for (int r = 1; r <= kMaxRows; ++r) {
        const auto at = s.SysopRow(r).find(label);
        if (at == std::string::npos) continue;
        const int first = static_cast<int>(at) + 1;
        const std::uint8_t labelAttr = s.SysopAttribute({.row = r, .col = first});
        for (int c = first + static_cast<int>(label.size()); c <= 80; ++c) {
          const std::uint8_t a = s.SysopAttribute({.row = r, .col = c});
          if (a != labelAttr) return a == kEditedField;
        }
      }
      return false;
    });
  }

 private:
  static constexpr int kMaxRows = 25;

  // The rows holding cells of `attr`: each its number, which of its cells
  // are of `attr`, and its text.
  struct Lit {
    int row;
    std::string cells;
    std::string text;
    bool operator==(const Lit&) const = default;
  };
  static std::vector<Lit> LitRows(DoorSession& s, std::uint8_t attr) {
    std::vector<Lit> lit;
    for (int r = 1; r <= kMaxRows; ++r) {
      std::string cells(80, '.');
      bool any = false;
      for (int c = 1; c <= 80; ++c)
        if (s.SysopAttribute({.row = r, .col = c}) == attr) cells[static_cast<std::size_t>(c - 1)] = '#', any = true;
      if (any) lit.push_back({r, cells, s.SysopRow(r)});
    }
    return lit;
  }
  static std::size_t LitCells(const std::vector<Lit>& lit) {
    std::size_t n = 0;
    for (const Lit& l : lit) n += static_cast<std::size_t>(std::count(l.cells.begin(), l.cells.end(), '#'));
    return n;
  }
  // Presses `key` until `reached` holds: after each press, waits until the
  // highlight (the cells of `attr`) has moved or scrolled and is `whole`
  // again (not caught between taking it off one row and drawing it on the
  // next), so no key is pressed ahead of the screen.
  using Whole = bool (*)(const std::vector<Lit>& now, const std::vector<Lit>& from);
  static void MoveUntil(DoorSession& s, std::uint8_t attr, const std::string& what, const std::string& key,
                        Whole whole, const std::function<bool()>& reached) {
    ASSERT_TRUE(s.WaitUntil([&] { return !LitRows(s, attr).empty(); }))
        << "nothing highlighted; the screen:\n" << s.SysopText();
    for (int moves = 0; moves < 40; ++moves) {
      if (reached()) return;
      const std::vector<Lit> from = LitRows(s, attr);
      s.SysopTypes(key);
      ASSERT_TRUE(s.WaitUntil([&] {
        const std::vector<Lit> now = LitRows(s, attr);
        return now != from && whole(now, from);
      })) << "the highlight does not move towards "
          << what << "; the screen:\n"
          << s.SysopText();
    }
    FAIL() << "the highlight never reaches " << what << "; the screen:\n" << s.SysopText();
  }

 protected:
  // Screen text of `len` cells from `pos`.
  static std::string At(DoorSession& s, ScreenPos pos, std::size_t len) {
    return s.SysopRow(pos.row).substr(static_cast<std::size_t>(pos.col - 1), len);
  }

  std::string ConfigBytes() const { return dir.Read(kConfigFileName); }
  DoorConfig StoredConfig() const {
    const std::string b = ConfigBytes();
    EXPECT_EQ(b.size(), kDoorConfigSize);
    std::array<std::uint8_t, kDoorConfigSize> bytes{};
    std::copy_n(b.begin(), std::min(b.size(), bytes.size()), bytes.begin());
    return DecodeDoorConfig(bytes);
  }
  void WriteConfig(const DoorConfig& c) {
    const auto bytes = EncodeDoorConfig(c);
    dir.Write(kConfigFileName, std::string(bytes.begin(), bytes.end()));
  }
  // A configuration as a first run here leaves it.
  DoorConfig FreshConfig() const {
    DoorConfig c;
    setDefaultConfig(c, ConfigPlace{dir.path().string(), dir.path().string(), ""});
    return c;
  }

  // The BBS files in `bbs`: MAKEWILD.DAT with counts giving 281-byte
  // profiles and its BBS directory, SECLEVEL.DAT with these names.
  void WriteBbs(const fs::path& bbs, const std::vector<std::string>& names, const std::string& bbsDirectory = "") {
    fs::create_directories(bbs);
    MakewildRecord m;
    m.bbsDirectory = bbsDirectory;
    const auto mw = m.Encode();
    std::ofstream(bbs / "MAKEWILD.DAT", std::ios::binary).write(reinterpret_cast<const char*>(mw.data()), mw.size());
    std::string seclevel;
    for (const auto& name : names) {
      SecurityProfile p;
      p.name = name;
      const auto bytes = p.Encode();
      std::string record(bytes.begin(), bytes.end());
      record.resize(SecLevelRecordLength(m), '\0');
      seclevel += record;
    }
    std::ofstream(bbs / "SECLEVEL.DAT", std::ios::binary) << seclevel;
  }

  NodeDir dir;  // the door's directory, where mxconfig runs
  // Short, so that a located line keeps within 67 characters.
  TempDir binDir{"b"};
  const fs::path& bin = binDir.path();
};

}  // namespace mx::test
