// Whole stored names on Linux: the final part, a typed name against a
// stored one, wildcards on long final names, safe file names and paths, and
// the numbered alternative of a taken name.
#include <gtest/gtest.h>

#include "door/archive/entry_names.h"

namespace mx {
namespace {

TEST(EntryNames, TypedNamesAndWildcards) {
  EXPECT_EQ(FinalNamePart("docs/sub/guide.txt"), "guide.txt");
  EXPECT_EQ(FinalNamePart("README"), "README");
  EXPECT_TRUE(SameWholeName("DOCS\\GUIDE.TXT", "docs/guide.txt", true));
  EXPECT_FALSE(SameWholeName("DOCS\\GUIDE.TXT", "docs/guide.txt", false));
  EXPECT_TRUE(SameWholeName("docs\\guide.txt", "docs/guide.txt", false));
  EXPECT_FALSE(SameWholeName("DOCS/GUIDE.TX", "docs/guide.txt", true));

  struct Case {
    const char* name;
    const char* mask;
    bool matches;
  } cases[] = {
      {"installation-guide.txt", "*.TXT", true},
      {"installation-guide.txt", "INSTALL*", true},
      {"installation-guide.txt", "*GUIDE*", true},
      {"installation-guide.txt", "*.DOC", false},
      {"a.b.c", "*.C", true},
      {"README", "README.*", true},
      {"README", "*.*", true},
      {"README.TXT", "README.*", true},
      {"README.TXT", "READ?E.TXT", true},
      {"README.TXT", "READ?.TXT", false},
      {"README.TXT", "", false},
      {"x", "**?**", true},
      {"", "*", true},
  };
  for (const Case& c : cases) EXPECT_EQ(FinalNameMatches(c.name, c.mask), c.matches) << c.name << " ~ " << c.mask;
}

TEST(EntryNames, SafeNamesStayInTheirFolder) {
  struct Case {
    std::string in, file, path;
  } cases[] = {
      {"README.TXT", "README.TXT", "README.TXT"},
      {"docs/guide.txt", "docs_guide.txt", "docs/guide.txt"},
      {"../../etc/passwd", ".._.._etc_passwd", "_/_/etc/passwd"},
      {"/abs/./x", "_abs_._x", "abs/x"},
      {"a\x1b[2J\n.txt", "a_[2J_.txt", "a_[2J_.txt"},
      {"..", "_", "_"},
      {"", "_", "_"},
      {"dir//", "dir__", "dir"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SafeFileName(c.in), c.file) << c.in;
    EXPECT_EQ(SafeRelativePath(c.in), c.path) << c.in;
  }
  // Longer than a Linux name: cut to 255 bytes keeping the extension, never
  // in the middle of a UTF-8 character.
  const std::string longName = std::string(300, 'a') + ".txt";
  EXPECT_EQ(SafeFileName(longName), std::string(251, 'a') + ".txt");
  std::string utf8;
  for (int i = 0; i < 200; ++i) utf8 += "\xc3\xa9";
  const std::string cut = SafeFileName(utf8);
  EXPECT_LE(cut.size(), 255u);
  EXPECT_EQ(cut.size() % 2, 0u) << "a whole number of two-byte characters";

  EXPECT_EQ(NumberedName("README.TXT", 1), "README~1.TXT");
  EXPECT_EQ(NumberedName("MX-GRAPH", 2), "MX-GRAPH~2");
  EXPECT_EQ(NumberedName(".profile", 1), ".profile~1");
  EXPECT_LE(NumberedName(longName.substr(0, 255), 12).size(), 255u);
}

}  // namespace
}  // namespace mx
