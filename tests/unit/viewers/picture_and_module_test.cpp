// GIF header facts and the viewer scripts; the MOD information screen and
// the files that only look like modules.
#include <gtest/gtest.h>

#include <string>

#include "door/archivers/run_command.h"
#include "door/viewers/gif_info.h"
#include "door/viewers/mod_info.h"
#include "door/viewers/text_viewer.h"
#include "unit/archive_view/view_fixture.h"
#include "support/temp_dir.h"

namespace mx {
namespace {

using test::RecordingIo;

std::string Prompt(int n) {
  if (n == 50) return "PIC #FILENAME# #WIDTH#x#HEIGHT# #COLORS# #SIG#";
  return "[P" + std::to_string(n) + "]";
}

void Put16(std::string& s, std::size_t at, unsigned v) {
  s[at] = static_cast<char>(v & 0xFF);
  s[at + 1] = static_cast<char>(v >> 8);
}

std::string Gif(const std::string& sig, unsigned w, unsigned h, unsigned char flags) {
  std::string g = sig + std::string(7, '\0');
  Put16(g, 6, w);
  Put16(g, 8, h);
  g[10] = static_cast<char>(flags);
  return g + "rest of the picture";
}

class Pictures : public ::testing::Test {
 protected:
  std::string Write(const std::string& name, const std::string& bytes) {
    const std::string path = dir.File(name);
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  test::TempDir dir;
  RecordingIo io;
};

TEST_F(Pictures, HeaderFacts) {
  struct Case {
    std::string bytes;
    std::string shown;
  } cases[] = {
      {Gif("GIF89a", 640, 480, 0xF7), "PIC P.GIF 640x480 256 GIF89a"},
      {Gif("GIF87a", 320, 200, 0x00), "PIC P.GIF 320x200 2 GIF87a"},
      {Gif("GIF89a", 640, 480, 0xF7).substr(0, 9), "PIC P.GIF 640x0 0 GIF89a"},  // cut in the height
      {"GIF", "PIC P.GIF 0x0 0 GIF"},
      {"", "PIC P.GIF 0x0 0 "},
  };
  GifSettings s;
  s.homeDir = dir.str();
  for (const Case& c : cases) {
    io.Clear();
    ShowGif(io, Prompt, s, Write("P.GIF", c.bytes));
    EXPECT_EQ(io.Screen(), "\n" + c.shown + "\n");
  }
  io.Clear();
  ShowGif(io, Prompt, s, dir.File("NONE.GIF"));
  EXPECT_EQ(io.Screen(), "\nPIC NONE.GIF 0x0 0 \n");
}

TEST_F(Pictures, ViewerScriptGetsTheQuotedPathInsteadOfTheFacts) {
  const std::string area = dir.File("area 'x' $HOME");
  std::filesystem::create_directories(area);
  const std::string picture = area + "/P.GIF";
  Write("area 'x' $HOME/P.GIF", Gif("GIF89a", 1, 1, 0));
  // Each script records which one ran and what it got.
  Write("VIEWGIFR.BAT", "printf 'R:%s' \"$1\" > \"$(dirname \"$0\")/ran\"\n");
  Write("VIEWGIFL.BAT", "printf 'L:%s' \"$1\" > \"$(dirname \"$0\")/ran\"\n");
  RunSettings rs;
  rs.workDir = dir.str();
  std::vector<std::string> lines;
  const CommandHook real = MakeCommandHook(rs);
  GifSettings s;
  s.homeDir = dir.str();
  s.run = [&](std::string_view line, bool saveScreen) {
    lines.emplace_back(line);
    EXPECT_FALSE(saveScreen);
    return real(line, saveScreen);
  };
  for (bool local : {false, true}) {
    io.Clear();
    lines.clear();
    s.localMode = local;
    ShowGif(io, Prompt, s, picture);
    EXPECT_EQ(io.Screen(), "");
    ASSERT_EQ(lines.size(), 1u);
    const std::string script = dir.File(local ? "VIEWGIFL.BAT" : "VIEWGIFR.BAT");
    EXPECT_EQ(lines[0], "sh " + ShellQuote(script) + " " + ShellQuote(picture));
    EXPECT_EQ(test::ReadFileBytes(dir.File("ran")), (local ? "L:" : "R:") + picture);
  }
  // No script for this side: the facts.
  std::filesystem::remove(dir.File("VIEWGIFR.BAT"));
  s.localMode = false;
  io.Clear();
  ShowGif(io, Prompt, s, picture);
  EXPECT_EQ(io.Screen(), "\nPIC P.GIF 1x1 2 GIF89a\n");
}

// A module header: song name, 31 sample names, the order table, the
// signature; `extra` bytes of pattern and sample data after it.
std::string Module(const std::string& signature, int songLength, const std::vector<int>& orders,
                   std::size_t extra = 0) {
  std::string m(kModHeaderSize, '\0');
  m.replace(0, 9, "Test Song");
  for (int n = 1; n <= 31; ++n) {
    const std::string name = "sample " + std::to_string(n);
    m.replace(20 + 30 * static_cast<std::size_t>(n - 1), name.size(), name);
  }
  m[950] = static_cast<char>(songLength);
  for (std::size_t i = 0; i < orders.size(); ++i) m[952 + i] = static_cast<char>(orders[i]);
  m.replace(1080, 4, signature);
  return m + std::string(extra, 'd');
}

TEST_F(Pictures, ModuleScreen) {
  const std::string path = Write("SONG.MOD", Module("M.K.", 10, {0, 1, 2, 1, 3, 3, 4, 0, 2, 5}, 20000));
  ASSERT_TRUE(ShowModInfo(io, Prompt, path));
  const auto lines = io.ScreenLines();
  ASSERT_GE(lines.size(), 22u);
  EXPECT_EQ(lines[0], std::string("Song name    : Test Song") + std::string(11, ' '));
  auto field = [](std::string s) { return s + std::string(20 - s.size(), ' '); };
  EXPECT_EQ(lines[1], "MOD type     : " + field("M.K.") + "Num Patterns : 6");
  EXPECT_EQ(lines[2], "Song length  : " + field("10") + "Pattern size : 6144");
  EXPECT_EQ(lines[3], "Total size   : " + field("21084") + "Samples size : " + std::to_string(21084 - 7228));
  EXPECT_EQ(lines[4], std::string(75, '\xC4'));
  EXPECT_EQ(lines[5], " 1: sample 1" + std::string(23, ' ') + "17: sample 17");
  EXPECT_EQ(lines[20], "16: sample 16" + std::string(31 - 9, ' '));
  EXPECT_EQ(io.pressEnters, 1);
}

TEST_F(Pictures, WhatIsAndIsNotAModule) {
  // A text that happens to hold FLT4 at 1080 is shown as one.
  std::string text(2000, 't');
  text.replace(1080, 4, "FLT4");
  EXPECT_TRUE(ShowModInfo(io, Prompt, Write("README.TXT", text)));
  for (const char* sig : {"FLT8", "6CHN", "8CHN"})
    EXPECT_TRUE(ShowModInfo(io, Prompt, Write("S.MOD", Module(sig, 1, {0})))) << sig;
  io.Clear();
  EXPECT_FALSE(ShowModInfo(io, Prompt, Write("S.MOD", Module("M.K.", 1, {0}).substr(0, 1083))));
  EXPECT_FALSE(ShowModInfo(io, Prompt, Write("S.MOD", Module("M!K!", 1, {0}))));
  EXPECT_FALSE(ShowModInfo(io, Prompt, dir.File("NONE.MOD")));
  EXPECT_FALSE(ShowModInfo(io, Prompt, dir.str()));
  EXPECT_TRUE(io.events.empty());
}

TEST_F(Pictures, HostileModuleIsShownSafely) {
  std::string m = Module("M.K.", 255, std::vector<int>(128, 255));
  // A name of exactly 22 letters, and names that try codes and escapes.
  m.replace(20, 22, "ABCDEFGHIJKLMNOPQRSTUV");
  std::string codes = "@C@\x1b[2J";
  codes.resize(8, '\0');
  m.replace(50, 8, codes);
  m.replace(0, 6, "@0C@\x07\x1b");
  ASSERT_TRUE(ShowModInfo(io, Prompt, Write("H.MOD", m)));
  const auto lines = io.ScreenLines();
  auto field = [](std::string s) { return s + std::string(20 - s.size(), ' '); };
  EXPECT_EQ(lines[1], "MOD type     : " + field("M.K.") + "Num Patterns : 256");
  EXPECT_EQ(lines[2], "Song length  : " + field("255") + "Pattern size : 262144");
  // The file is far shorter than its patterns: nothing is left for samples.
  EXPECT_EQ(lines[3], "Total size   : " + field("1084") + "Samples size : 0");
  EXPECT_EQ(lines[0].substr(0, 21), "Song name    : @0C@??");
  EXPECT_EQ(lines[5].substr(0, 26), " 1: ABCDEFGHIJKLMNOPQRSTUV");
  EXPECT_EQ(lines[6].substr(0, 11), " 2: @C@?[2J");
  // Module text only ever went out as plain characters.
  for (const auto& e : io.events) {
    EXPECT_EQ(e.text.find('\x1b'), std::string::npos) << e.text;
    if (!e.plain) {
      EXPECT_EQ(e.text.find("@0C@"), std::string::npos) << e.text;
    }
  }
}

TEST_F(Pictures, ReaderShowsAModuleInsteadOfItsText) {
  RecordingIo vio;
  TextViewer v(vio, Prompt, 23, Write("TUNE.DAT", Module("M.K.", 1, {0}, 100)), 0);
  v.Run();
  EXPECT_EQ(vio.pressEnters, 1);
  EXPECT_NE(vio.Screen().find("MOD type     : M.K."), std::string::npos);
  EXPECT_EQ(vio.Screen().find("[P19]"), std::string::npos);
}

}  // namespace
}  // namespace mx
