/*
 * Takes prompts from a text file with one prompt per line into a store of fixed-size scrambled
 * records and back, and looks them up by number. HandStore builds its records without the code
 * under test, so an error shared by the encoder and the decoder would still show. The tests that
 * touch files write them in a temporary directory, run an import or export whose messages go to a
 * Console, and open the store again after each rewrite. Lookups count from 1, while the vectors of
 * texts count from 0.
 */
#include "door/records/prompt_store.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "door/records/prompt_numbers.h"
#include "shared/exit_status.h"
#include "shared/text_utils.h"
#include "support/temp_dir.h"

namespace mx {
namespace {

using test::TempDir;

// Console output captured in memory.
class Console {
 public:
  Console() : f_(open_memstream(&buf_, &size_)) {}
  // The stream has to be closed first, because closing still writes to the buffer and updates
  // buf_. The buffer then belongs to the caller of open_memstream and needs its own free.
  ~Console() {
    std::fclose(f_);
    std::free(buf_);
  }
  std::FILE* get() { return f_; }
  // buf_ and size_ are only up to date after a flush, and the buffer can move as it grows, so the
  // text is returned as a copy. Nothing is cleared: a second call gives all the output since
  // construction.
  std::string Text() {
    std::fflush(f_);
    return std::string(buf_, size_);
  }

 private:
  // buf_ and size_ must stay above f_. Members are initialised in this order, so with f_ first
  // their initialisers would run after open_memstream had already been given their addresses.
  char* buf_ = nullptr;
  std::size_t size_ = 0;
  std::FILE* f_;
};

// The last text gets a line feed too, which is how an export ends its file, so the two can be
// compared whole.
std::string Lines(const std::vector<std::string>& texts) {
  std::string s;
  for (const auto& t : texts) s += t + "\n";
  return s;
}

// A store written byte by byte: each text's characters XORed with their
// 1-based positions, the rest of each record filled with 0xEE.
std::string HandStore(const std::vector<std::string>& texts) {
  std::string store;
  for (const auto& t : texts) {
    // A filler other than 0 makes it visible when a reader goes past the stored length.
    std::string rec(kPromptRecordBytes, '\xEE');
    // The length has one byte, so a text may have at most 255 characters; longer ones are not cut
    // here.
    rec[0] = static_cast<char>(t.size());
    // Position i + 1 is both the index in the record and the XOR value: 'H' (0x48) at position 1
    // is stored as 0x49.
    for (std::size_t i = 0; i < t.size(); ++i) rec[i + 1] = static_cast<char>(t[i] ^ static_cast<char>(i + 1));
    store += rec;
  }
  return store;
}

// Texts whose stored bytes are the ones a line-based reader would trip on:
// every position holds a character that scrambles to 0, LF, CR or Ctrl-Z.
std::vector<std::string> AwkwardTexts() {
  std::vector<std::string> texts;
  const unsigned char targets[] = {0, '\n', '\r', 26};
  for (unsigned char target : targets) {
    std::string t;
    for (unsigned i = 1; i <= 255; ++i) {
      // XOR undoes itself: for target LF (10) and i = 1 the character is 11, and scrambling it
      // with position 1 stores 11 ^ 1 = 10 again.
      char c = static_cast<char>(target ^ i);
      if (c == '\n') c = 'x';  // the text itself cannot hold a line break
      t += c;
    }
    // A CR at the very end would be taken for half of a CR LF line end on import and lost.
    if (t.back() == '\r') t.back() = 'y';
    texts.push_back(t);
  }
  std::string every;  // every byte value a line can hold
  for (int b = 0; b < 256; ++b)
    if (b != '\n') every += static_cast<char>(b);
  // Leaving out LF gives exactly 255 characters, the longest text a record holds.
  texts.push_back(every.substr(0, 255));
  texts.push_back("");
  static constexpr char kInside[] = "mid\rline CR, Ctrl-Z \x1a and NUL \0 inside";
  // The length is passed because a string built from the pointer alone would stop at the NUL. The
  // - 1 leaves out the literal's own terminator.
  texts.push_back(std::string(kInside, sizeof kInside - 1));
  // Ends in '@', the case in which a lookup adds no blank.
  texts.push_back("@0E@Question? @0F@");
  return texts;
}

TEST(PromptRecord, DecodesHandWrittenBytesAndScramblesTheSame) {
  const std::string store = HandStore({"Hello @N@"});
  std::array<std::uint8_t, kPromptRecordBytes> rec{};
  std::copy(store.begin(), store.end(), rec.begin());
  // Checks HandStore itself against single bytes before other tests rely on it. The text has 9
  // characters, so its last '@' sits at index 9 and is XORed with 9.
  EXPECT_EQ(rec[1], 'H' ^ 1);
  EXPECT_EQ(rec[9], '@' ^ 9);
  EXPECT_EQ(DecodePromptRecord(rec), "Hello @N@");

  std::array<std::uint8_t, kPromptRecordBytes> out{};
  // With the same filler as the hand-made record, the two arrays can only be equal if encoding
  // leaves the bytes after the text alone.
  out.fill(0xEE);
  EncodePromptRecord("Hello @N@", out);
  EXPECT_EQ(out, rec);

  EncodePromptRecord(std::string(300, 'a'), out);  // cut to 255
  EXPECT_EQ(out[0], 255);
  EXPECT_EQ(out[255], 'a' ^ 255);
}

TEST(ImportExport, RoundTripReproducesEveryTextExactly) {
  TempDir home;
  const auto texts = AwkwardTexts();
  home.Write("MXTEXT.ASC", Lines(texts));
  Console console;
  ASSERT_TRUE(ImportPrompts(console.get(), home.str()));

  // The store holds exactly the hand-computed scrambled bytes.
  const std::string store = home.Read("MXTEXT.DAT");
  ASSERT_EQ(store.size(), texts.size() * kPromptRecordBytes);
  const std::string hand = HandStore(texts);
  for (std::size_t k = 0; k < texts.size(); ++k) {
    // Only the length byte and the text are compared. What the import puts in the rest of a record
    // is left open.
    const std::size_t n = 1 + texts[k].size();
    EXPECT_EQ(store.substr(k * kPromptRecordBytes, n), hand.substr(k * kPromptRecordBytes, n)) << "record " << k;
  }

  // The door reads them back by record.
  auto prompts = PromptStore::Open(home.str());
  ASSERT_TRUE(prompts);
  EXPECT_EQ(prompts->RecordCount(), static_cast<std::int64_t>(texts.size()));
  for (std::size_t k = 0; k < texts.size(); ++k) {
    std::string got = prompts->GetPrompt(static_cast<int>(k + 1)).value();
    std::string want = texts[k];
    // The lookup rule, restated: a blank is added unless the text ends in '@' or already fills 255
    // characters. The test for empty comes first because back() needs a character.
    if ((want.empty() || want.back() != '@') && want.size() < 255) want += ' ';
    EXPECT_EQ(got, want) << "prompt " << k + 1;
  }

  // Export gives the same text file, and importing that the same texts.
  home.Write("MXTEXT.ASC", "");
  // The text file was emptied just before, so the comparison can only succeed on what the export
  // wrote.
  ASSERT_TRUE(ExportPrompts(console.get(), home.str()));
  EXPECT_EQ(home.Read("MXTEXT.ASC"), Lines(texts));
  ASSERT_TRUE(ImportPrompts(console.get(), home.str()));
  prompts = PromptStore::Open(home.str());
  // Decodes the raw records instead of calling GetPrompt, whose added blank would hide whether the
  // stored text is exact.
  for (std::size_t k = 0; k < texts.size(); ++k) {
    std::array<std::uint8_t, kPromptRecordBytes> rec{};
    const std::string again = home.Read("MXTEXT.DAT").substr(k * kPromptRecordBytes, kPromptRecordBytes);
    std::copy(again.begin(), again.end(), rec.begin());
    EXPECT_EQ(DecodePromptRecord(rec), texts[k]) << "prompt " << k + 1;
  }
}

TEST(ImportPrompts, ReadsDosTextAndReportsProgress) {
  TempDir home;
  // CR LF line ends, a DOS end-of-file mark, a 300-character line.
  home.Write("MXTEXT.ASC", "First\r\n\r\n" + std::string(300, 'L') + "\r\nLast\r\n\x1a");
  Console console;
  ASSERT_TRUE(ImportPrompts(console.get(), home.str()));
  // Four prompts, not five: the end-of-file mark after the last line end starts no prompt of its
  // own.
  EXPECT_EQ(console.Text(),
            "Importing prompts from MXTEXT.ASC\n\n"
            "Prompt: 1\r\rPrompt: 2\r\rPrompt: 3\r\rPrompt: 4\r\r"
            "\nprompts successfully imported\n");
  auto prompts = PromptStore::Open(home.str());
  ASSERT_TRUE(prompts);
  EXPECT_EQ(prompts->RecordCount(), 4);
  EXPECT_EQ(prompts->GetPrompt(1).value(), "First ");
  EXPECT_EQ(prompts->GetPrompt(2).value(), " ");  // an empty line is an empty prompt
  EXPECT_EQ(prompts->GetPrompt(3).value(), std::string(255, 'L'));  // no room for the blank
  EXPECT_EQ(prompts->GetPrompt(4).value(), "Last ");

  // A last line without a line end still counts as a prompt, and a second import replaces the
  // store, since number 1 is now the new text.
  home.Write("MXTEXT.ASC", "no line end at all");
  ASSERT_TRUE(ImportPrompts(console.get(), home.str()));
  EXPECT_EQ(PromptStore::Open(home.str())->GetPrompt(1).value(), "no line end at all ");
}

TEST(ExportPrompts, KeepsNumberingWhenAStoredTextHoldsALineBreak) {
  TempDir home;
  // A line feed left inside a text would move every later prompt up by one number on the next
  // import, so it is exported as a blank, and so is a CR at the end. The 14 bytes after the fourth
  // record are too few for a record and give no line.
  home.Write("MXTEXT.DAT", HandStore({"one", "two\nlines", "ends in CR\r", "four"}) + "partial record");
  Console console;
  ASSERT_TRUE(ExportPrompts(console.get(), home.str()));
  EXPECT_EQ(home.Read("MXTEXT.ASC"), "one\ntwo lines\nends in CR \nfour\n");
  EXPECT_NE(console.Text().find("Exporting prompts to MXTEXT.ASC\n"), std::string::npos);
  EXPECT_NE(console.Text().find("Prompts successfully exported\n"), std::string::npos);
}

TEST(PromptText, MissingSourcesSayUnableToFind) {
  TempDir home;
  home.Write("MXTEXT.ASC", "keep me\n");
  Console exportConsole;
  // The store has to be found before the text file is opened for writing, or a failed export would
  // empty a text the user may have edited.
  EXPECT_FALSE(ExportPrompts(exportConsole.get(), home.str()));
  EXPECT_EQ(exportConsole.Text(),
            "Exporting prompts to MXTEXT.ASC\nUnable to find MXTEXT.DAT in current directory.\n");
  EXPECT_EQ(home.Read("MXTEXT.ASC"), "keep me\n");  // not replaced

  TempDir empty;
  Console importConsole;
  EXPECT_FALSE(ImportPrompts(importConsole.get(), empty.str()));
  EXPECT_EQ(importConsole.Text(),
            "Importing prompts from MXTEXT.ASC\n\nUnable to find MXTEXT.ASC in current directory.\n");
  // A failed import must not leave an empty store behind either.
  EXPECT_FALSE(empty.Exists("MXTEXT.DAT"));
}

TEST(GetPrompt, BlankRuleAndMissingPromptWarning) {
  TempDir home;
  // 69 records make 70 the first number past the end.
  std::vector<std::string> texts(69, "filler");
  texts[0] = "Line@N@";
  texts[1] = "Question? ";
  // A blank already at the end does not count as the added one, so the lookup gives two.
  texts[2] = "";
  texts[3] = "lone @";
  home.Write("MXTEXT.DAT", HandStore(texts));
  auto prompts = PromptStore::Open(home.str());
  ASSERT_TRUE(prompts);
  EXPECT_EQ(prompts->GetPrompt(1).value(), "Line@N@");
  EXPECT_EQ(prompts->GetPrompt(2).value(), "Question?  ");
  EXPECT_EQ(prompts->GetPrompt(3).value(), " ");
  EXPECT_EQ(prompts->GetPrompt(4).value(), "lone @");
  EXPECT_EQ(prompts->GetPrompt(69).value(), "filler ");
  // An unreadable number still yields a value: the warning text takes the prompt's place and is
  // shown like one.
  EXPECT_EQ(prompts->GetPrompt(70).value(), "@0C@(WARNING: Cannot read prompt index 70)");
  EXPECT_EQ(prompts->GetPrompt(0).value(), "@0C@(WARNING: Cannot read prompt index 0)");
  EXPECT_EQ(prompts->GetPrompt(1000000).value(), "@0C@(WARNING: Cannot read prompt index 1000000)");
  EXPECT_EQ(prompts->GetPrompt(1).value(), "Line@N@");  // the store goes on working

  // A last record cut short is unreadable, not half a prompt.
  home.Write("MXTEXT.DAT", HandStore({"whole", "cut"}).substr(0, 256 + 100));
  // The second record has 100 of its 256 bytes. Its text "cut" needs only the first 4, yet the
  // lookup refuses it because the record is not complete.
  prompts = PromptStore::Open(home.str());
  EXPECT_EQ(prompts->GetPrompt(1).value(), "whole ");
  EXPECT_EQ(prompts->GetPrompt(2).value(), "@0C@(WARNING: Cannot read prompt index 2)");
}

TEST(OpenPromptStore, MissingStoreIsFatal) {
  TempDir home;
  EXPECT_FALSE(PromptStore::Open(home.str()));
  const auto opened = OpenPromptStore(home.str());
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error().message(), "Unable to open MXTEXT.DAT to load prompts.");
}

// The prompt text the door ships: a record for every number the door asks
// for, and listing lines that fit an 80-column screen.
TEST(ShippedPrompts, EveryPromptPresentAndTheListingFits) {
  TempDir home;
  home.Write("MXTEXT.ASC", test::ReadFile(MX_SOURCE_DIR "/home/MXTEXT.ASC"));
  Console console;
  ASSERT_TRUE(ImportPrompts(console.get(), home.str()));
  auto prompts = PromptStore::Open(home.str());
  ASSERT_TRUE(prompts);
  EXPECT_EQ(prompts->RecordCount(), 70);
  for (int n = 1; n <= 70; ++n) {
    const std::string p = prompts->GetPrompt(n).value();
    // value() succeeds for a missing record as well, so a gap can only be recognised by its
    // warning text.
    EXPECT_EQ(p.find("WARNING"), std::string::npos) << n;
    // Prompts 21, 22 and 65 may be this short. The limit is 2 rather than 0 because an empty text
    // already comes back as one blank.
    if (n != 21 && n != 22 && n != 65) {
      EXPECT_GT(p.size(), 2u) << "prompt " << n << " is empty";
    }
  }

  // Visible width: colour codes and new-line codes take no columns.
  auto columns = [](const std::string& s) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
      if (s[i] == '@' && i + 3 < s.size() && s[i + 3] == '@' && s[i + 1] >= '0' && s[i + 1] <= '7') {
        // Together with the loop's own step this passes over the four characters of a code such as
        // @0F@.
        i += 3;
        continue;
      }
      ++n;
    }
    return n;
  };
  std::string line = prompts->GetPrompt(kListLinePrompt).value();
  const std::pair<const char*, const char*> widest[] = {
      {"#NUM#", "999"},         {"#FILENAME#", "LONGNAME.TXT"}, {"#ORIGINAL#", "99999999"},
      {"#COMPRESS#", "99999999"}, {"#%#", "n/a"},              {"#DATE#", "12/31/26"},
      {"#TIME#", "23:59"},       {"#METHOD#", "Deflated"},     {"#OTHER#", "Invalid"},
      {"#CRC#", "0123ABCD"}};
  for (const auto& [macro, value] : widest) ReplaceMacro(line, macro, value);
  // A '#' left over means a macro missing from the table above, and the width would then be that
  // of its name instead of its value.
  EXPECT_EQ(line.find('#'), std::string::npos) << line;
  EXPECT_LE(columns(line), 79u) << line;
  for (int n : {kListHeaderPrompt1, kListHeaderPrompt2, kListFooterSeparatorPrompt}) EXPECT_LE(columns(prompts->GetPrompt(n).value()), 79u) << "prompt " << n;
  // The graph's bar lines: label, "Compress ", label, then a 70-cell bar.
  EXPECT_EQ(columns(prompts->GetPrompt(kGraphLinePrompt).value()) + 9 + columns(prompts->GetPrompt(kGraphBarPrompt).value()) + 70, 79u);
}

}  // namespace
}  // namespace mx
