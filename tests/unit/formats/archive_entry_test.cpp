/*
 * Checks the archive entry from its stored form to its computed fields. A hand-written record is
 * decoded and encoded again, with damaged lengths and unknown notes as variations. The method
 * tables and day numbers are then tested alone, and the last tests combine them with sizes and a
 * DOS stamp, from which SetEntryTimes fills in date, time, ratio and note.
 */
#include "door/formats/archive_entry.h"

#include <gtest/gtest.h>

#include <string_view>
#include <utility>

namespace mx {
namespace {

// One listing-cache record written by hand from the layout.
const ArchiveEntry::Bytes kRecord = {
    // Name: length 9, "READ.ME.X", then 3 unspecified bytes
    9, 'R', 'E', 'A', 'D', '.', 'M', 'E', '.', 'X', 0xAA, 0xBB, 0xCC,
    0x78, 0x56, 0x34, 0x12,  // OrigSize 0x12345678
    0xFF, 0xFF, 0xFF, 0xFF,  // CompSize -1
    5,                       // MethodIndex: Deflate
    0xB5, 0x30, 0x02, 0x00,  // Date 143541 (1993-01-01)
    0x80, 0xA8, 0x00, 0x00,  // Time 43136
    75,                      // Ratio
    0xEF, 0xBE, 0xAD, 0xDE,  // Crc 0xDEADBEEF
    4, 'M', 'a', 'r', 'k', 0, 0, 0, 0,  // Other "Mark"
};

// Numbers are stored low byte first. The name takes bytes 0 to 12 and the note bytes 35 to 43,
// each a length byte followed by its text; the tests below patch the record by these indexes.
TEST(ArchiveEntryRecord, ReadsAndWritesTheHandWrittenLayout) {
  const ArchiveEntry e = ArchiveEntry::Decode(kRecord);
  EXPECT_EQ(e.name, "READ.ME.X");
  EXPECT_EQ(e.origSize, 0x12345678);
  EXPECT_EQ(e.compSize, -1);
  EXPECT_EQ(e.methodIndex, 5);
  EXPECT_EQ(e.date, 143541);
  EXPECT_EQ(e.time, 43136);
  EXPECT_EQ(e.ratio, 75);
  EXPECT_EQ(e.crc, 0xDEADBEEFu);
  EXPECT_EQ(e.other, EntryNote::Mark);

  ArchiveEntry::Bytes expected = kRecord;
  expected[10] = expected[11] = expected[12] = 0;  // unused name bytes are written as 0
  EXPECT_EQ(e.Encode(), expected);
  EXPECT_EQ(ArchiveEntry::Decode(e.Encode()), e);
}

// Both texts must be cut to their field, 12 characters for the name and 8 for the note. A name
// length of 200 therefore reads as 12: the nine letters plus the three filler bytes.
TEST(ArchiveEntryRecord, CutsLongNamesAndDamagedLengthBytes) {
  ArchiveEntry e;
  e.name = "ABCDEFGHIJKLMNOP";
  const auto b = e.Encode();
  EXPECT_EQ(b[0], 12);
  const ArchiveEntry back = ArchiveEntry::Decode(b);
  EXPECT_EQ(back.name, "ABCDEFGHIJKL");

  ArchiveEntry::Bytes damaged = kRecord;
  damaged[0] = 200;   // would run into the size fields
  damaged[35] = 255;  // would run past the record: "Mark" and four zeros
  const ArchiveEntry d = ArchiveEntry::Decode(damaged);
  EXPECT_EQ(d.name.size(), 12u);
  EXPECT_EQ(d.other, EntryNote::None);
}

TEST(ArchiveEntryRecord, NotesAreStoredAsTheirTexts) {
  const std::pair<EntryNote, std::string_view> notes[] = {
      {EntryNote::None, ""},         {EntryNote::Path, "Path"}, {EntryNote::Invalid, "Invalid"},
      {EntryNote::Mark, "Mark"},     {EntryNote::Read, "Read"},
  };
  for (const auto& [note, text] : notes) {
    ArchiveEntry e;
    e.other = note;
    const auto b = e.Encode();
    ASSERT_EQ(b[35], text.size()) << text;
    EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(&b[36]), text.size()), text);
    for (std::size_t i = 36 + text.size(); i < b.size(); ++i) EXPECT_EQ(b[i], 0) << text << " byte " << i;
    EXPECT_EQ(ArchiveEntry::Decode(b).other, note) << text;
  }
  // A text that names no note (a damaged record) reads as no note; letter
  // case counts, as the door only ever writes the texts above.
  for (std::string_view text : {"Marked", "MARK", "x", "Invalid-"}) {
    // The record still holds "Mark", so writing "x" leaves "xark" with length 1. "Invalid-" fills
    // all 8 text bytes, the most the field can take.
    ArchiveEntry::Bytes b = kRecord;
    b[35] = static_cast<std::uint8_t>(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) b[36 + i] = static_cast<std::uint8_t>(text[i]);
    EXPECT_EQ(ArchiveEntry::Decode(b).other, EntryNote::None) << text;
  }
}

// The method index is a stored byte of the record, so renumbering the table would change what
// existing records mean. Several codes may share an index, as ZIP methods 2 to 5 do, and the codes
// tried here that have no entry of their own give 21. LZH methods are looked up by character, not
// number: '5' gives 14, "LHA 5".
TEST(MethodTable, NamesAndMappings) {
  EXPECT_EQ(MethodNames[0], "Stored");
  EXPECT_EQ(MethodNames[5], "Deflate");
  EXPECT_EQ(MethodNames[14], "LHA 5");
  EXPECT_EQ(MethodNames[kMethodUnknown], "Unknown");
  EXPECT_EQ(MethodNames[kMethodUc2], "UC2 comp");
  for (auto n : MethodNames) EXPECT_LE(n.size(), 8u);

  const int zip[] = {0, 1, 2, 2, 2, 2, 3, 4, 5, 21, 21};
  for (int m = 0; m < 11; ++m) EXPECT_EQ(ZipMethodIndex(static_cast<std::uint16_t>(m)), zip[m]) << m;
  EXPECT_EQ(ZipMethodIndex(0xFFFF), 21);
  const int arj[] = {0, 6, 8, 9, 7, 21};
  for (int m = 0; m < 6; ++m) EXPECT_EQ(ArjMethodIndex(static_cast<std::uint8_t>(m)), arj[m]) << m;
  const std::string lzh = "0123457d";
  const int lzhIndex[] = {0, 10, 11, 12, 13, 14, 21, 21};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(LzhMethodIndex(lzh[i]), lzhIndex[i]) << lzh[i];
  const int arc[] = {21, 0, 0, 15, 16, 17, 17, 17, 17, 18, 19, 20, 21};
  for (int t = 0; t < 13; ++t) EXPECT_EQ(ArcMethodIndex(static_cast<std::uint8_t>(t)), arc[t]) << t;
}

// Day 0 is 1 January 1600, so 1 March 1600 is 31 + 29 = 60. Dates that do not exist or lie outside
// 1600 to 3999 give -1.
TEST(DayNumbers, CalendarRulesAndInverse) {
  EXPECT_EQ(DayNumber(1, 1, 1600), 0);
  EXPECT_EQ(DayNumber(1, 1, 1993), 143541);
  EXPECT_EQ(DayNumber(1, 3, 1600), 60);  // 1600 is a leap year
  EXPECT_EQ(DayNumber(29, 2, 2000), DayNumber(28, 2, 2000) + 1);
  EXPECT_EQ(DayNumber(29, 2, 1900), -1);  // 1900 is not
  EXPECT_EQ(DayNumber(31, 4, 1995), -1);
  EXPECT_EQ(DayNumber(0, 1, 1995), -1);
  EXPECT_EQ(DayNumber(1, 0, 1995), -1);
  EXPECT_EQ(DayNumber(1, 13, 1995), -1);
  EXPECT_EQ(DayNumber(31, 12, 1599), -1);
  EXPECT_EQ(DayNumber(1, 1, 4000), -1);
  EXPECT_EQ(DayNumber(31, 12, 3999), DayNumber(1, 1, 3999) + 364);

  int d = 0, m = 0, y = 0;
  EXPECT_FALSE(DayNumberToDate(-1, d, m, y));
  // Every day of 1600..3999 maps back to itself.
  std::int32_t expected = 0;
  for (y = 1600; y <= 3999; ++y)
    for (m = 1; m <= 12; ++m)
      for (d = 1; d <= 31; ++d) {
        const std::int32_t n = DayNumber(d, m, y);
        // The loop also tries dates such as 31 April, which are skipped without counting. A real
        // day wrongly refused would still show, because the next day's number would be one ahead
        // of expected.
        if (n < 0) continue;
        ASSERT_EQ(n, expected) << y << '-' << m << '-' << d;
        int dd = 0, mm = 0, yy = 0;
        ASSERT_TRUE(DayNumberToDate(n, dd, mm, yy));
        ASSERT_EQ(dd * 10000 + mm * 100 + (yy - 1600), d * 10000 + m * 100 + (y - 1600));
        ++expected;
      }
}

ArchiveEntry Sized(std::int32_t orig, std::int32_t comp, std::string name = "A.TXT") {
  ArchiveEntry e;
  e.name = std::move(name);
  e.origSize = orig;
  e.compSize = comp;
  return e;
}

// The high word holds years since 1980, month and day, the low word hours, minutes and seconds
// halved: 0x1A21 is year 13, month 1, day 1, and a seconds field of 29 means 58. A bad month gives
// date -1 but leaves the time usable.
TEST(SetEntryTimes, DosDateAndTime) {
  ArchiveEntry e = Sized(200, 50);
  SetEntryTimes(e, 0x1A216000u);  // 1993-01-01 12:00:00
  EXPECT_EQ(e.date, 143541);
  EXPECT_EQ(e.time, 43200);
  EXPECT_EQ(e.ratio, 75);
  EXPECT_EQ(e.other, EntryNote::None);

  SetEntryTimes(e, (0x1A01u << 16) | (23u << 11) | (59u << 5) | 29u);  // month 0, 23:59:58
  EXPECT_EQ(e.date, -1);
  EXPECT_EQ(e.time, 86398);
  SetEntryTimes(e, ((13u << 5 | 1u | 13u << 9) << 16));  // month 13
  EXPECT_EQ(e.date, -1);
  EXPECT_EQ(e.time, 0);
  // Hour 31 wraps to 7; minute 63 and second 62 wrap across midnight.
  SetEntryTimes(e, (0x1A21u << 16) | (31u << 11));
  EXPECT_EQ(e.time, 7 * 3600);
  // The sum is 82800 + 3780 + 62 = 86642 seconds, which leaves 242 after a full day is taken off.
  SetEntryTimes(e, (0x1A21u << 16) | (23u << 11) | (63u << 5) | 31u);
  EXPECT_EQ(e.time, (23 * 3600 + 63 * 60 + 62) % 86400);
}

// The ratio is the percentage saved, rounded to the nearest whole number: 1 of 1000 leaves 99.9,
// stored as 100. Sizes count as unsigned, so -1294967296 means 3000000000 and a third of it packed
// gives 67. An original size of 0 must not reach the division. A leading hyphen or slash marks the
// name Invalid, an empty name does not.
TEST(SetEntryTimes, RatioAndValidation) {
  struct Case {
    std::int32_t orig, comp;
    const char* name;
    int ratio;
    const char* other;
  } cases[] = {
      {200, 50, "A.TXT", 75, ""},
      {200, 0, "A.TXT", 0, ""},          // size not given
      {0, 50, "A.TXT", 0, "Invalid"},    // empty file
      {100, 100, "A.TXT", 0, ""},
      {100, 110, "A.TXT", 0, ""},        // grew: nothing saved, not 246
      {1000, 1, "A.TXT", 100, ""},
      {2000000000, 1000000000, "B", 50, ""},  // CompSize * 100 beyond 32 bits
      {-1294967296, 1000000000, "C", 67, ""},  // 3 000 000 000 as stored unsigned
      {10, 5, "-RF", 50, "Invalid"},
      {10, 5, "/ETC", 50, "Invalid"},
      {10, 5, "", 50, ""},
  };
  for (const auto& c : cases) {
    ArchiveEntry e = Sized(c.orig, c.comp, c.name);
    SetEntryTimes(e, 0x1A216000u);
    EXPECT_EQ(e.ratio, c.ratio) << c.orig << "/" << c.comp;
    EXPECT_EQ(NoteText(e.other), c.other) << c.orig << "/" << c.comp << " " << c.name;
  }
}

}  // namespace
}  // namespace mx
