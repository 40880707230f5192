// Lookups by number and name, the notes, and selection.
#include <gtest/gtest.h>

#include "view_fixture.h"

namespace mx::test {
namespace {

// Ten entries; "0", "99" and "5" are literal file names.
const std::vector<std::string> kNames = {"A.TXT", "B.DOC", "C.TXT", "0",      "read.me",
                                         "D.DOC", "99",    "E.TXT", "LONG.DOC", "5"};

class Selection : public ViewTest {
 protected:
  void SetUp() override { OpenZip(Named(kNames)); }

  // Every name a selection yields, in order (a runaway walk fails the test).
  std::vector<std::string> Walk(std::string selection) {
    std::vector<std::string> out;
    std::string name;
    while (Ok(view->SelectNext(selection, name))) {
      out.push_back(name);
      if (out.size() > 100) {
        ADD_FAILURE() << "selection does not end";
        break;
      }
    }
    return out;
  }
};

TEST_F(Selection, FindEntryByNumberThenName) {
  struct Case {
    const char* text;
    bool found;
    const char* name;
  } cases[] = {
      {"3", true, "C.TXT"},    {"  3", true, "C.TXT"},   {"10", true, "5"},
      {"0", true, "0"},        {"99", true, "99"},       {"11", false, ""},
      // Names in any letter case: typed input is upper case.
      {"B.DOC", true, "B.DOC"}, {"b.doc", true, "B.DOC"},  {"READ.ME", true, "read.me"},
      {"read.me", true, "read.me"}, {"3X", false, ""},   {"", false, ""},
  };
  for (const Case& c : cases) {
    ArchiveEntry e;
    EXPECT_EQ(Ok(view->FindEntry(c.text, e)), c.found) << "'" << c.text << "'";
    if (c.found) {
      EXPECT_EQ(e.name, c.name) << "'" << c.text << "'";
    }
  }
}

TEST_F(Selection, SpecsYieldNamesInOrder) {
  Ok(view->SetOther("B.DOC", EntryNote::Mark));
  Ok(view->SetOther("E.TXT", EntryNote::Mark));
  struct Case {
    const char* selection;
    std::vector<std::string> names;
  } cases[] = {
      {"3", {"C.TXT"}},
      {"1,3 5", {"A.TXT", "C.TXT", "read.me"}},
      {";;1;,, 2,", {"A.TXT", "B.DOC"}},
      {"*.TXT", {"A.TXT", "C.TXT", "E.TXT"}},
      {"?.DOC", {"B.DOC", "D.DOC"}},
      {"M", {"B.DOC", "E.TXT"}},
      // Each group in record order, one after the other.
      {"*.DOC;M", {"B.DOC", "D.DOC", "LONG.DOC", "B.DOC", "E.TXT"}},
      // A name in no entry ends the whole selection.
      {"A.TXT NOSUCH.TXT C.TXT", {"A.TXT"}},
      {"NOSUCH.TXT *.TXT", {}},
      // Typed input is upper case; a lower-case name is found all the same.
      {"READ.ME", {"read.me"}},
      {"0 99", {"0", "99"}},
      {"*.XYZ 2", {"B.DOC"}},
      {"", {}},
      {" , ; ", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Walk(c.selection), c.names) << "selection '" << c.selection << "'";
}

// Whole stored names: typed with either slash and in any case, a wildcard
// on the final part of the whole name (of any length), the root entry
// before a nested one of the same final name, and the whole name yielded.
TEST_F(Selection, WholeNamesAndWildcardsOnTheFinalPart) {
  OpenZip(Named({"README.TXT", "SUB/README.TXT", "docs/installation-guide.txt", "docs/Notes", "x/y/z/deep.c"}));
  struct Case {
    const char* selection;
    std::vector<std::string> names;
  } cases[] = {
      {"README.TXT", {"README.TXT"}},
      {"SUB/README.TXT", {"SUB/README.TXT"}},
      {"SUB\\README.TXT", {"SUB/README.TXT"}},
      {"DOCS/INSTALLATION-GUIDE.TXT", {"docs/installation-guide.txt"}},
      // The final part alone names the first entry that has it.
      {"INSTALLATION-GUIDE.TXT", {"docs/installation-guide.txt"}},
      {"*.TXT", {"README.TXT", "SUB/README.TXT", "docs/installation-guide.txt"}},
      {"INSTALL*", {"docs/installation-guide.txt"}},
      {"NOTES.*", {"docs/Notes"}},
      {"*.C 2", {"x/y/z/deep.c", "SUB/README.TXT"}},
      // A pattern matches the final part only, never a folder.
      {"SUB*", {}},
      {"DOCS/NOSUCH.TXT 1", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Walk(c.selection), c.names) << "selection '" << c.selection << "'";
  EXPECT_EQ(Ok(view->StoredName(3)), "docs/installation-guide.txt");
}

TEST_F(Selection, PatternNamedLikeAnEntryStillEnds) {
  // An archive may hold a file literally named like a pattern; the pattern
  // still scans and ends.
  OpenZip(Named({"*.TXT", "A.TXT"}));
  EXPECT_EQ(Walk("*.TXT"), (std::vector<std::string>{"*.TXT", "A.TXT"}));
}

TEST_F(Selection, NewSpecScansFromTheFirstEntryAgain) {
  std::string selection = "*.TXT", name;
  ASSERT_TRUE(Ok(view->SelectNext(selection, name)));
  EXPECT_EQ(name, "A.TXT");  // the caller breaks off here
  std::string next = "*.TXT";
  ASSERT_TRUE(Ok(view->AskSelection(next, 27)));
  EXPECT_EQ(Walk(next), (std::vector<std::string>{"A.TXT", "C.TXT", "E.TXT"}));
}

TEST_F(Selection, NotesFollowTheirRules) {
  struct Step {
    const char* name;
    EntryNote note;
    EntryNote expected;
  } steps[] = {
      {"A.TXT", EntryNote::Read, EntryNote::Read}, {"A.TXT", EntryNote::Mark, EntryNote::Mark},
      {"A.TXT", EntryNote::Read, EntryNote::Mark}, {"A.TXT", EntryNote::None, EntryNote::None},
      {"5", EntryNote::Mark, EntryNote::Mark},
  };
  for (const Step& s : steps) {
    Ok(view->SetOther(s.name, s.note));
    ArchiveEntry e;
    ASSERT_GT(Ok(view->FindEntryByName(s.name, e)), 0);
    EXPECT_EQ(e.other, s.expected) << s.name << " <- '" << NoteText(s.note) << "'";
  }
  // The file named "5" was noted, not entry 5.
  ArchiveEntry fifth;
  ASSERT_TRUE(Ok(view->FindEntry("5", fifth)));
  EXPECT_EQ(fifth.name, "read.me");
  EXPECT_EQ(fifth.other, EntryNote::None);

  // An "Invalid" entry keeps its note; notes vanish with a rebuilt cache.
  OpenZip({ZipItem{"EMPTY.TXT", 0, 0}, ZipItem{"FULL.TXT"}});
  Ok(view->SetOther("EMPTY.TXT", EntryNote::Mark));
  Ok(view->SetOther("FULL.TXT", EntryNote::Mark));
  ArchiveEntry e;
  ASSERT_TRUE(Ok(view->FindEntry("1", e)));
  EXPECT_EQ(e.other, EntryNote::Invalid);
  ASSERT_TRUE(Ok(view->FindEntry("2", e)));
  EXPECT_EQ(e.other, EntryNote::Mark);
  Ok(view->Reread());
  ASSERT_TRUE(Ok(view->FindEntry("2", e)));
  EXPECT_EQ(e.other, EntryNote::None);
}

TEST_F(Selection, AskSelectionListsOnLAndAsksAgain) {
  io.Clear();
  io.lines = {"L", "2 3"};
  std::string selection;
  ASSERT_TRUE(Ok(view->AskSelection(selection, 27)));
  EXPECT_EQ(selection, "2 3");
  EXPECT_EQ(io.inputUpperCase, (std::vector<bool>{true, true}));
  // The archive was listed between the two questions.
  std::string screen = io.Screen();
  auto first = screen.find("P27");
  auto listed = screen.find(" 10 5");
  auto second = screen.rfind("P27");
  EXPECT_TRUE(first < listed && listed < second) << screen;

  std::string none;
  EXPECT_FALSE(Ok(view->AskSelection(none, 27)));  // Enter alone: no selection
  std::string given = "M";
  io.Clear();
  EXPECT_TRUE(Ok(view->AskSelection(given, 27)));
  EXPECT_TRUE(io.events.empty());
}

}  // namespace
}  // namespace mx::test
