// The PATH search for the archivers and the archiver edit screen.
#include <algorithm>

#include "mxconfig/screen_window.h"
#include "mxconfig/screens.h"
#include "mxconfig/widgets.h"
#include "mxconfig/archiver_search.h"

namespace mx {

namespace {

constexpr const char* kClosingLines[] = {
    "If any archivers were not found on your system, then the archive type",
    "associated with that program will not  be available for extracting or",
    "archiving. Listing will still be available. (except for UC2 archives)",
    "In the future, if you install an archiver that was not found, execute",
    "the SCAN FOR ARCHIVERS option from the MAIN MENU again.  NOTE that it",
    "is not  necessary to have all of the  above archivers installed.  For",
    "many BBS systems,  its  common to only use  ZIP  files  and thus only",
    "PKZIP.EXE and PKUNZIP.EXE would be required for such a configuration.",
};

std::uint8_t ResultAttr(SearchOutcome o) {
  return o == SearchOutcome::Found || o == SearchOutcome::AlreadyInstalled ? 0x1F : 0x1C;
}

// The slots in the order of the edit screen's rows; each row is labelled
// with its slot's label.
constexpr int kEditRows[] = {
    kZipExtract, kZipArchive, kArjExtract, kArjArchive, kLzhExtract, kLzhArchive, kArcExtract,
    kPakExtract, kZipInteg,   kArjInteg,   kZipDelete,  kArjDelete,  kLzhDelete,  kZipAdd,
    kArjAdd,     kLzhAdd,     kUc2Extract, kUc2Archive, kUc2Delete,  kUc2Add,     kUc2List,
};

}  // namespace

void ArchiverSearchScreen(Ui& ui, DoorConfig& config, const PathSearch& search) {
  Screen& s = ui.screen();
  const std::vector<SearchResult> results = SearchArchivers(config, search);
  const std::vector<std::string> notes = SearchNotes(results);
  // Lines past the seven rows (companions left unlocated, the notes) make
  // the window taller, down to the row above the status line (its shadow
  // left on the status line).
  const int extra = static_cast<int>(results.size() + notes.size()) - static_cast<int>(kArchiverSearchRows.size());
  const int bottom = std::min(22 + std::max(0, extra), s.Rows() - 1);
  ScreenWindow window(s, {{.row = 5, .col = 4}, {.row = bottom, .col = 76}}, 0x1E, " SEARCHING PATH FOR ARCHIVERS ");
  for (std::size_t i = 0; i < kArchiverSearchRows.size(); ++i)
    s.WriteString({.row = 6 + static_cast<int>(i), .col = 42}, kArchiverSearchRows[i].note, 0x1B);

  s.SetWindow({{.row = 6, .col = 6}, {.row = bottom, .col = 75}});
  s.GotoXY({.row = 1, .col = 1});
  bool first = true;
  auto line = [&](std::string_view text, std::uint8_t attr) {
    if (!first) s.NewLine();
    first = false;
    s.SetAttr(attr);
    s.Write(text);
  };
  for (const SearchResult& r : results) line(r.text, ResultAttr(r.outcome));
  for (const std::string& text : notes) line(text, 0x1C);
  line("", 0x1A);
  for (const char* text : kClosingLines) line(text, 0x1A);
  s.SetAttr(0x07);

  ui.WaitKey();
  s.SetWindow(s.Whole());
}

void ArchiverEditScreen(Ui& ui, DoorConfig& config) {
  Screen& s = ui.screen();
  ui.helpTopic = "EDIT ARCHIVER COMMAND LINES";
  // Between the title box (rows 1 to 3) and the status line (the last
  // row), its shadow included; the rows scroll when the screen has too few
  // for all of them.
  constexpr int kTop = 4;
  const int bottom = s.Rows() - 2;
  ScreenWindow window(s, {{.row = kTop, .col = 5}, {.row = bottom, .col = 75}}, 0x7F, " Archiver edit screen ");
  constexpr int kRows = static_cast<int>(std::size(kEditRows));
  const int shown = std::min(kRows, bottom - kTop - 1);
  int first = 0;  // the row shown at the window's top
  auto screenRow = [&first](int row) { return kTop + 1 + row - first; };
  // 55 columns are shown; a stored line may hold 67 characters, so the
  // field scrolls rather than cutting what it cannot show.
  auto field = [&](int row) {
    std::string& text = config.archiverCommands[static_cast<std::size_t>(kEditRows[row])];
    EditScrollingField(ui, {.row = screenRow(row), .col = 19}, 55, static_cast<int>(kConfigPathChars), text, 0x1E,
                       0x7E);
  };
  auto label = [&](int row) {
    s.Fill({{.row = screenRow(row), .col = 6}, {.row = screenRow(row), .col = 74}}, ' ', 0x7F);
    s.WriteString({.row = screenRow(row), .col = 7}, ArchiverSlotLabel(kEditRows[row]), 0x7F);
  };
  for (int row = 0; row < shown; ++row) label(row);
  RunFields(ui, kRows, [&](int row) {
    if (ui.painting) {
      if (row < first + shown) field(row);  // the first pass paints the rows shown
      return;
    }
    if (row < first || row >= first + shown) {
      // Scrolled: the rows now shown are painted again.
      first = row < first ? row : row - shown + 1;
      ui.painting = true;
      for (int r = first; r < first + shown; ++r) {
        label(r);
        field(r);
      }
      ui.painting = false;
    }
    field(row);
  });
  ui.lastKey = Key{};
}

}  // namespace mx
