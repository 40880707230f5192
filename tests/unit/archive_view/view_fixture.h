#pragma once
// What the archive view tests share: a DoorIo double that records what the
// caller would be sent and answers from a script, prompts with visible
// texts, a ZIP directory built byte by byte, and a work directory with an
// ArchiveView in it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "door/archive/archive_view.h"
#include "door/services/door_io.h"
#include "shared/door_config.h"
#include "support/null_door_io.h"
#include "support/result_check.h"
#include "support/temp_dir.h"

namespace mx::test {

namespace fs = std::filesystem;

// Records every output call in order and answers questions from scripts.
class RecordingIo : public NullDoorIo {
 public:
  struct Event {
    bool plain;  // SendText: sent as it is; otherwise DoorWrite with @-codes
    std::string text;
  };
  std::vector<Event> events;
  std::vector<std::string> errors;
  std::deque<char> keys;            // AskKey answers; none left: the default
  std::deque<std::string> lines;    // InputLine answers; none left: ""
  std::vector<bool> inputUpperCase; // how each InputLine was asked
  int pageLength = 0;               // lines between page pauses; 0: none
  std::deque<char> pauseKeys;       // answers at the page pauses ('C' when none)
  int pauses = 0;
  int pressEnters = 0;

  void DoorWrite(std::string_view text) override { events.push_back({false, std::string(text)}); }
  void SendChar(char c, bool) override { events.push_back({true, std::string(1, c)}); }
  void SendText(std::string_view text, bool) override { events.push_back({true, std::string(text)}); }
  void ShowError(std::string_view message) override {
    errors.emplace_back(message);
    DoorWrite("@N@@0C@" + std::string(message) + "@N@");
  }
  bool PagePause(std::string_view, std::string_view, char& key) override {
    if (pageLength <= 0 || ++lineCount_ < pageLength) return false;
    lineCount_ = 0;
    ++pauses;
    key = 'C';
    if (!pauseKeys.empty()) {
      key = pauseKeys.front();
      pauseKeys.pop_front();
    }
    if (key == 'N') pageLength = 0;
    return true;
  }
  void ResetPageCount(int linesShown) override { lineCount_ = linesShown; }
  void PressEnter(std::string_view) override { ++pressEnters; }
  char AskKey(std::string_view, char defaultKey) override {
    if (keys.empty()) return defaultKey;
    char k = keys.front();
    keys.pop_front();
    return k;
  }
  std::string InputLine(int, std::string_view, bool upperCase) override {
    inputUpperCase.push_back(upperCase);
    if (lines.empty()) return {};
    std::string l = lines.front();
    lines.pop_front();
    return l;
  }

  // What a caller's screen would hold: DoorWrite text with "@N@" as a line
  // break and every other @-code removed, as the real DoorWrite reads them;
  // SendText as it is.
  std::string Screen() const {
    std::string out;
    for (const Event& e : events) {
      if (e.plain) {
        out += e.text;
        continue;
      }
      std::string_view s(e.text);
      while (!s.empty()) {
        if (s[0] == '@' && s.size() >= 3 && s[2] == '@') {
          if (s[1] == 'N') out += '\n';
          s.remove_prefix(3);
        } else if (s[0] == '@' && s.size() >= 4 && s[3] == '@') {
          s.remove_prefix(4);
        } else {
          out += s[0];
          s.remove_prefix(1);
        }
      }
    }
    return out;
  }
  std::vector<std::string> ScreenLines() const {
    std::vector<std::string> out;
    std::stringstream in(Screen());
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
  }
  // Everything that went through DoorWrite, joined.
  std::string Written() const {
    std::string out;
    for (const Event& e : events) {
      if (!e.plain) out += e.text;
    }
    return out;
  }
  // Forgets what was recorded (the scripts stay).
  void Clear() {
    events.clear();
    errors.clear();
    pauses = 0;
    pressEnters = 0;
  }

 private:
  int lineCount_ = 0;
};

// Prompts as short visible texts; the listing prompts carry every macro.
inline std::string TestPrompt(int n) {
  switch (n) {
    case 6: return "HEADER ONE";
    case 7: return "HEADER TWO";
    case 8: return "@0E@#NUM# #FILENAME# #ORIGINAL# #COMPRESS# #%# #DATE# #TIME# #METHOD# #OTHER# #CRC#";
    case 9: return "----";
    case 10: return "TOTAL #NUM# #ORIGINAL# #COMPRESS# #FILENAME#";
    case 11: return "MORE?";
    case 59: return "Name: ";
    case 60: return "| ";
    case 61: return ": ";
    default: return "P" + std::to_string(n) + " #FILENAME# ";
  }
}

// One file of a hand-built ZIP: only the local header matters to the door.
struct ZipItem {
  std::string name;
  std::uint32_t origSize = 10;
  std::uint32_t compSize = 10;  // data bytes written (junk: nothing unpacks them)
  std::uint16_t method = 0;
  std::uint16_t dosDate = (15 << 9) | (1 << 5) | 2;  // 1995-01-02
  std::uint16_t dosTime = (12 << 11) | (30 << 5);    // 12:30:00
  std::uint32_t crc = 0x1234ABCD;
};

inline void PutLe(std::string& out, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

inline std::string ZipBytes(const std::vector<ZipItem>& items) {
  std::string out;
  for (const ZipItem& it : items) {
    out += std::string("PK\x03\x04", 4);
    PutLe(out, 10, 2);  // version
    PutLe(out, 0, 2);   // flags
    PutLe(out, it.method, 2);
    PutLe(out, it.dosTime, 2);
    PutLe(out, it.dosDate, 2);
    PutLe(out, it.crc, 4);
    PutLe(out, it.compSize, 4);
    PutLe(out, it.origSize, 4);
    PutLe(out, static_cast<std::uint32_t>(it.name.size()), 2);
    PutLe(out, 0, 2);
    out += it.name;
    out += std::string(it.compSize, 'x');
  }
  out += std::string("PK\x05\x06", 4);
  out += std::string(18, '\0');
  return out;
}

inline void WriteFileBytes(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

inline std::string ReadFileBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A scratch tree: root/MX$WORK.1 is the work directory, root/files holds
// the archives a test makes.
class ViewTest : public ::testing::Test {
 protected:
  ViewTest() {
    work = root / "MX$WORK.1";
    files = root / "files";
    fs::create_directories(work);
    fs::create_directories(files);
    config.archiverCommands = {};
  }
  // The view goes first: it may hold files in the tree open.
  ~ViewTest() override { view.reset(); }

  ArchiveViewSettings Settings() {
    ArchiveViewSettings s;
    s.workDir = work.string();
    s.prompt = [this](int n) {
      auto it = prompts.find(n);
      return it != prompts.end() ? it->second : TestPrompt(n);
    };
    s.logActivity = [this](std::string_view m) { log.emplace_back(m); };
    s.run = run;
    s.config = &config;
    s.expertMode = [this] { return expert; };
    return s;
  }

  // A view of `archive` (a name in files/), listed once with "*.*".
  ArchiveView& Open(const std::string& archive, bool list = true) {
    view = std::make_unique<ArchiveView>(io, Settings());
    view->SetTargetFile((files / archive).string());
    if (list) {
      EXPECT_TRUE(Ok(view->ListArchive("*.*", false)));
    }
    return *view;
  }

  ArchiveView& OpenZip(const std::vector<ZipItem>& items, const std::string& name = "TEST.ZIP") {
    WriteFileBytes(files / name, ZipBytes(items));
    return Open(name);
  }

  TempDir temp_{"view"};
  fs::path root = temp_.path(), work, files;
  RecordingIo io;
  std::map<int, std::string> prompts;  // a test's own prompt texts over TestPrompt
  DoorConfig config;
  CommandHook run;
  std::vector<std::string> log;
  bool expert = false;
  std::unique_ptr<ArchiveView> view;
};

// Zip items with these names (10 bytes each).
inline std::vector<ZipItem> Named(const std::vector<std::string>& names) {
  std::vector<ZipItem> out;
  for (const auto& n : names) {
    ZipItem it;
    it.name = n;
    out.push_back(it);
  }
  return out;
}

}  // namespace mx::test
