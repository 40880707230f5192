#include "door/archive/archive_view.h"

#include <cassert>
#include <cstdio>
#include <filesystem>
#include <new>
#include <unistd.h>

#include "door/archive/archive_operations.h"
#include "door/archive/entry_names.h"
#include "door/archivers/uc2_lister.h"
#include "door/formats/archive_detector.h"
#include "door/formats/archive_reader.h"
#include "door/records/prompt_numbers.h"
#include "door/services/shown_text.h"
#include "shared/home_dir.h"
#include "shared/text_utils.h"

namespace mx {

namespace {

std::string RightAligned(std::string value, std::size_t width) {
  if (value.size() < width) value.insert(0, width - value.size(), ' ');
  return value;
}

std::string LeftAligned(std::string value, std::size_t width) {
  if (value.size() < width) value.append(width - value.size(), ' ');
  return value;
}

std::string TwoDigits(int n) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d", n % 100);
  return buf;
}

std::string DateText(std::int32_t dayNumber) {
  int day = 0, month = 0, year = 0;
  if (dayNumber < 0 || !DayNumberToDate(dayNumber, day, month, year)) return "  /  /  ";
  return TwoDigits(month) + "/" + TwoDigits(day) + "/" + TwoDigits(year);
}

std::string TimeText(std::int32_t seconds) {
  if (seconds < 0 || seconds >= 86400) return "  :  ";
  return TwoDigits(seconds / 3600) + ":" + TwoDigits(seconds / 60 % 60);
}

std::string CrcText(std::uint32_t crc) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%08X", crc);
  return buf;
}

std::string_view MethodName(std::uint8_t index) {
  return index < MethodNames.size() ? MethodNames[index] : MethodNames[kMethodUnknown];
}

bool HasWildcard(std::string_view s) { return s.find_first_of("*?") != std::string_view::npos; }

// The longest item of a selection: a whole name is never cut to the
// listing's 12 characters.
constexpr std::size_t kSelectionItemMax = 255;

// The macro of the sysop's line format for an entry's whole stored name.
constexpr std::string_view kFullNameMacro = "#FULLNAME#";

// The selection's normal form: items separated by single commas, none
// in front.
void NormaliseSelection(std::string& selection) {
  std::string out;
  out.reserve(selection.size());
  for (char c : selection) {
    if (c == ' ' || c == ';') c = ',';
    if (c == ',' && (out.empty() || out.back() == ',')) continue;
    out += c;
  }
  selection = std::move(out);
}

// Removes the first item and its comma.
void DropFirstItem(std::string& selection) {
  auto comma = selection.find(',');
  selection.erase(0, comma == std::string::npos ? selection.size() : comma + 1);
}

}  // namespace

struct ArchiveView::ListState {
  std::string mask;
  // Fetched once per listing, not once per line.
  std::string linePrompt;
  std::string pausePrompt;
  bool lineHasFullName = false;  // the sysop's format places the whole name
  bool show = true;
  std::int32_t counter = 0;  // entries examined: each line shows its record number
  std::int32_t listed = 0;   // entries shown, counted like the totals
  std::int64_t totalOrig = 0;
  std::int64_t totalComp = 0;
};

ArchiveView::ArchiveView(DoorIo& io, ArchiveViewSettings settings) : io_(io), settings_(std::move(settings)) {}

ArchiveView::~ArchiveView() {
  try {
    Cleanup();
  } catch (const std::bad_alloc&) {
    // Cleanup only deletes; a path it could not build leaves its file to
    // the end of the visit, which empties the work directory.
  }
}

std::string ArchiveView::Prompt(int n) const { return settings_.prompt ? settings_.prompt(n) : std::string(); }

void ArchiveView::LogActivity(std::string_view message) const {
  if (settings_.logActivity) settings_.logActivity(message);
}

std::string ArchiveView::WorkPath(std::string_view name) const {
  std::string p = settings_.workDir;
  if (!p.empty() && p.back() != '/') p += '/';
  p += name;
  return p;
}

std::uint64_t ArchiveView::ExtractRoom() {
  // A file that cannot be read or parsed leaves the defaults.
  if (!limits_) {
    const Result<ExtractLimits> loaded =
        settings_.config != nullptr ? LoadExtractLimits(settings_.config->doorDir) : ExtractLimits{};
    limits_ = loaded ? *loaded : ExtractLimits{};
  }
  return mx::ExtractRoom(*limits_, settings_.workDir);
}

void ArchiveView::AddExtractedFile(std::string_view name) {
  for (const std::string& n : extractedFiles_) {
    if (n == name) return;
  }
  extractedFiles_.AddCopy(name);
}

// --- listing ---------------------------------------------------------------

namespace {
// The rows of the listing's heading under the command line: a blank row,
// the titles, the rule.
constexpr int kHeaderRows = 3;
}  // namespace

void ArchiveView::ShowHeader() {
  io_.DoorWrite("@N@@N@" + Prompt(kListHeaderPrompt1) + "@N@");
  io_.DoorWrite(Prompt(kListHeaderPrompt2) + "@N@");
  // The blank row, the titles and the rule belong to the first page: with
  // them, the page and its prompt still fit the caller's screen.
  io_.ResetPageCount(kHeaderRows);
}

bool ArchiveView::EntryMatches(const ArchiveEntry& e, std::string_view whole, std::string_view mask) {
  if (mask == "M") return e.other == EntryNote::Mark;
  return FinalNameMatches(whole.empty() ? std::string_view(e.name) : FinalNamePart(whole), mask);
}

void ArchiveView::ShowLine(ListState& s, const ArchiveEntry& e, const std::string& whole) {
  ++s.counter;
  if (!EntryMatches(e, whole, s.mask)) return;
  ++s.listed;
  s.totalOrig += e.origSize;
  s.totalComp += e.compSize;

  // The door's own values first; the name, which comes from the archive,
  // last and as plain characters, so it can neither hold a macro that a
  // later fill would find nor an @-code.
  std::string line = s.linePrompt;
  ReplaceMacro(line, "#NUM#", RightAligned(std::to_string(s.counter), 3));
  ReplaceMacro(line, "#ORIGINAL#", RightAligned(std::to_string(e.origSize), 8));
  ReplaceMacro(line, "#COMPRESS#", e.compSize == 0 ? std::string("n/a     ")
                                                   : RightAligned(std::to_string(e.compSize), 8));
  ReplaceMacro(line, "#%#", e.ratio == 255 ? std::string("n/a") : RightAligned(std::to_string(e.ratio), 3));
  ReplaceMacro(line, "#DATE#", DateText(e.date));
  ReplaceMacro(line, "#TIME#", TimeText(e.time));
  ReplaceMacro(line, "#METHOD#", LeftAligned(std::string(MethodName(e.methodIndex)), 8));
  ReplaceMacro(line, "#OTHER#", LeftAligned(std::string(NoteText(e.other)), 7));
  ReplaceMacro(line, "#CRC#", CrcText(e.crc));
  std::string name = LeftAligned(e.name, 12);
  WriteWithValues(io_, line + "@N@", {{"#FILENAME#", name}, {kFullNameMacro, whole}});

  CountRow(s);
  // A name the 12-character column cuts or that lies in a folder: the
  // whole of it on a line beneath, unless the sysop's format shows it.
  if (s.show && !s.lineHasFullName && !whole.empty() && whole != e.name) {
    WriteWithValues(io_, "    @03@#FULLNAME#@07@@N@", {{kFullNameMacro, whole}});
    CountRow(s);
  }
}

void ArchiveView::CountRow(ListState& s) {
  char key = 0;
  if (s.show && io_.PagePause(s.pausePrompt, "CSN", key) && key == 'S') s.show = false;
}

void ArchiveView::ShowFooter(ListState& s) {
  // Its rows count toward the last page, so that page, the totals and the
  // question after them fit the caller's screen.
  io_.DoorWrite(Prompt(kListFooterSeparatorPrompt) + "@N@");
  CountRow(s);
  std::string line = Prompt(kListFooterTotalsPrompt);
  ReplaceMacro(line, "#NUM#", RightAligned(std::to_string(s.listed), 3));
  ReplaceMacro(line, "#ORIGINAL#", RightAligned(std::to_string(s.totalOrig), 10));
  ReplaceMacro(line, "#COMPRESS#", RightAligned(std::to_string(s.totalComp), 10));
  std::string name = LeftAligned(BaseName(targetFile_), 12);
  WriteWithValues(io_, line + "@N@", {{"#FILENAME#", name}});
  CountRow(s);
}

Result<std::unique_ptr<ArchiveReader>> ArchiveView::OpenReader() {
  {
    auto detector = ArchiveDetector::Open(targetFile_);
    if (!detector) {
      io_.ShowError("File not found");
      return std::unique_ptr<ArchiveReader>();
    }
    Result<ArchiveKind> kind = detector->Detect();
    if (!kind) return kind.error();
    kind_ = *kind;
    startOffset_ = detector->StartOffset();
  }
  if (kind_ == ArchiveKind::Uc2) {
    Uc2ListSettings uc2;
    if (settings_.config != nullptr) uc2.listLine = settings_.config->archiverCommands[kUc2List];
    uc2.workDir = settings_.workDir;
    uc2.run = settings_.run;
    Result<std::unique_ptr<ArchiveReader>> listed = ListUc2Archive(targetFile_, uc2);
    if (!listed && listed.error().Is(Uc2Failure::NotInstalled)) return listed.error();
    return listed ? std::move(*listed) : nullptr;
  }
  OpenedReader opened = OpenArchiveReader(kind_, targetFile_, startOffset_);
  // A file that claims to be ARC but lacks even the first mark is no
  // archive the door can show anything of.
  if (!opened && opened.error().Is(OpenFailure::NotThisFormat)) return opened.error();
  return opened ? std::move(*opened) : nullptr;
}

Result<bool> ArchiveView::BuildAndShow(ListState& s) {
  Result<std::unique_ptr<ArchiveReader>> opened = OpenReader();
  if (!opened) return opened.error();
  std::unique_ptr<ArchiveReader> reader = std::move(*opened);
  if (!reader) return false;

  if (Result<void> created = cache_.Create(WorkPath(kListingCacheName)); !created) return created.error();
  selectionCursor_ = 1;
  ShowHeader();
  ArchiveEntry e;
  for (std::int32_t n = 1; reader->Next(e) == NextResult::Entry; ++n) {
    if (Result<void> added = cache_.Append(e, reader->StoredName()); !added) return added.error();
    if (s.show) ShowLine(s, e, reader->StoredName());
    // A listing of many entries not shown still ends with the caller's line.
    if (n % 256 == 0) io_.CheckCarrier(true);
  }
  reader.reset();
  if (Result<void> flushed = cache_.Flush(); !flushed) return flushed.error();
  entryCount_ = cache_.Count();
  return true;
}

Result<bool> ArchiveView::ListArchive(std::string_view mask, bool waitAtEnd) {
  io_.ResetPageCount();
  ListState s;
  s.mask = mask.empty() ? std::string("*.*") : std::string(mask);
  s.linePrompt = Prompt(kListLinePrompt);
  s.pausePrompt = Prompt(kPagePausePrompt);
  s.lineHasFullName = s.linePrompt.find(kFullNameMacro) != std::string::npos;
  if (cache_.IsOpen()) {
    ShowHeader();
    ArchiveEntry e;
    std::string whole;
    for (std::int32_t n = 1; s.show && n <= cache_.Count(); ++n) {
      if (Result<void> read = ReadRecord(n, e, &whole); !read) return read.error();
      ShowLine(s, e, whole);
    }
  } else {
    Result<bool> built = BuildAndShow(s);
    if (!built.has_value() || !*built) return built;
  }
  ShowFooter(s);
  // The blank row above the question fits: a page that filled up has had
  // its prompt at the totals.
  if (waitAtEnd) io_.PressEnter(Prompt(kWaitAtEndPrompt));
  return true;
}

// --- lookups and notes -------------------------------------------------------

Result<void> ArchiveView::ReadRecord(std::int32_t n, ArchiveEntry& entry, std::string* whole) {
  assert(cache_.IsOpen() && n >= 1 && n <= cache_.Count() && "a record of the open cache");
  Result<bool> read = cache_.Read(n, entry);
  if (!read.has_value()) return read.error();
  if (whole == nullptr) return {};
  Result<std::string> name = cache_.StoredName(n);
  if (!name) return name.error();
  *whole = std::move(*name);
  return {};
}

Result<bool> ArchiveView::FindEntry(std::string_view text, ArchiveEntry& entry) {
  if (!cache_.IsOpen()) return false;
  std::int32_t n = StrToLong(text);
  if (n >= 1 && n <= entryCount_) return cache_.Read(n, entry);
  Result<std::int32_t> found = FindEntryByName(text, entry);
  if (!found) return found.error();
  return *found > 0;
}

Result<std::int32_t> ArchiveView::FindEntryByName(std::string_view name, ArchiveEntry& entry) {
  if (!cache_.IsOpen() || name.empty()) return 0;
  // The closest reading wins: the whole name as typed, then in any letter
  // case, then the listed (cut) name, then the final part of a whole name.
  std::int32_t anyCase = 0, listed = 0, finalPart = 0;
  ArchiveEntry e;
  std::string whole;
  for (std::int32_t n = 1; n <= cache_.Count(); ++n) {
    if (Result<void> read = ReadRecord(n, e, &whole); !read) return read.error();
    if (SameWholeName(name, whole, false)) {
      entry = std::move(e);
      return n;
    }
    if (anyCase == 0 && SameWholeName(name, whole, true)) anyCase = n;
    if (listed == 0 && e.name == name) listed = n;
    if (finalPart == 0 && SameWholeName(name, FinalNamePart(whole), true)) finalPart = n;
  }
  const std::int32_t found = anyCase != 0 ? anyCase : listed != 0 ? listed : finalPart;
  if (found == 0) return 0;
  if (Result<void> read = ReadRecord(found, entry); !read) return read.error();
  return found;
}

Result<std::int32_t> ArchiveView::LookUpName(std::string_view selection, ArchiveEntry& entry) {
  Result<std::int32_t> byName = FindEntryByName(selection, entry);
  if (!byName || *byName != 0) return byName;
  std::int32_t n = StrToLong(selection);
  if (n < 1 || n > entryCount_) return 0;
  Result<bool> read = cache_.Read(n, entry);
  if (!read.has_value()) return read.error();
  return *read ? n : 0;
}

Result<void> ArchiveView::SetOther(std::string_view name, EntryNote note) {
  ArchiveEntry e;
  Result<std::int32_t> n = LookUpName(name, e);
  if (!n) return n.error();
  return SetOtherAt(*n, note);
}

Result<void> ArchiveView::SetOtherAt(std::int32_t n, EntryNote note) {
  ArchiveEntry e;
  if (n < 1 || !cache_.IsOpen()) return {};
  Result<bool> read = cache_.Read(n, e);
  if (!read.has_value()) return read.error();
  if (!*read) return {};
  if (e.other == EntryNote::Invalid || (e.other == EntryNote::Mark && note != EntryNote::None)) return {};
  e.other = note;
  Result<bool> written = cache_.Write(n, e);
  if (!written.has_value()) return written.error();
  return {};
}

Result<void> ArchiveView::ForEachEntry(const std::function<bool(std::int32_t, const ArchiveEntry&)>& visit) {
  if (!cache_.IsOpen()) return {};
  ArchiveEntry e;
  for (std::int32_t n = 1; n <= cache_.Count(); ++n) {
    if (Result<void> read = ReadRecord(n, e); !read) return read;
    if (!visit(n, e)) return {};
  }
  return {};
}

Result<bool> ArchiveView::SelectNext(std::string& selection, std::string& name) {
  std::int32_t number = 0;
  return SelectNext(selection, name, number);
}

Result<bool> ArchiveView::SelectItem(const std::string& item, std::string& name, std::int32_t& number) {
  ArchiveEntry e;
  const std::int32_t n = StrToLong(item);
  if (n >= 1 && n <= entryCount_) {
    number = n;
  } else {
    Result<std::int32_t> found = FindEntryByName(item, e);
    if (!found) return found.error();
    number = *found;
  }
  Result<bool> read = number > 0 ? cache_.Read(number, e) : Result<bool>(false);
  if (!read.has_value()) return read.error();
  if (!*read) {
    number = 0;
    return false;  // a name in no entry ends the whole selection
  }
  Result<std::string> shown = ShownName(number, e);
  if (!shown) return shown.error();
  name = std::move(*shown);
  return true;
}

Result<bool> ArchiveView::SelectNext(std::string& selection, std::string& name, std::int32_t& number) {
  for (;;) {
    if (selection.empty()) return false;
    NormaliseSelection(selection);
    if (selection.empty()) return false;
    std::string item = selection.substr(0, selection.find(','));
    item = item.substr(0, kSelectionItemMax);
    const bool marked = item == "M";
    const bool pattern = HasWildcard(item);
    if (!marked && !pattern) {
      DropFirstItem(selection);
      return SelectItem(item, name, number);
    }
    // A pattern or "M" scans on from the cursor, one match per call. (A
    // pattern is never looked up as a plain name: an entry literally named
    // "*.TXT" would be found again on every call.)
    ArchiveEntry e;
    std::string whole;
    while (selectionCursor_ <= entryCount_) {
      if (Result<void> read = ReadRecord(selectionCursor_, e, &whole); !read) return read.error();
      ++selectionCursor_;
      const std::int32_t n = selectionCursor_ - 1;
      if (marked ? e.other == EntryNote::Mark : EntryMatches(e, whole, item)) {
        name = whole.empty() ? e.name : whole;
        number = n;
        return true;
      }
    }
    selectionCursor_ = 1;
    DropFirstItem(selection);
  }
}

Result<bool> ArchiveView::AskSelection(std::string& selection, int promptNumber) {
  for (;;) {
    if (selection.empty()) {
      io_.DoorWrite("@N@" + Prompt(promptNumber));
      selection = io_.InputLine(255, "", true);
      if (selection.empty()) return false;
    }
    if (selection == "L") {
      if (Result<bool> listed = ListArchive("*.*", false); !listed.has_value()) return listed.error();
      selection.clear();
      continue;
    }
    // A new selection scans from the first entry, wherever an earlier one
    // that the caller broke off had stopped.
    selectionCursor_ = 1;
    return true;
  }
}

// --- moving between archives -------------------------------------------------

Result<std::string> ArchiveView::StoredName(std::int32_t n) {
  if (!cache_.IsOpen() || n < 1 || n > entryCount_) return std::string();
  return cache_.StoredName(n);
}

Result<std::string> ArchiveView::ShownName(std::int32_t n, const ArchiveEntry& e) {
  Result<std::string> whole = StoredName(n);
  if (whole && whole->empty()) return e.name;
  return whole;
}

Result<void> ArchiveView::CloseCache() {
  Result<void> closed = cache_.Close();
  entryCount_ = 0;
  selectionCursor_ = 1;
  return closed;
}

Result<void> ArchiveView::OpenNested(std::string selection) {
  if (!previousArchive_.empty()) {
    io_.ShowError("You are already in an archive view.");
    return {};
  }
  Result<bool> asked = AskSelection(selection, kAskNestedPrompt);
  if (!asked.has_value() || !*asked) return asked.has_value() ? Result<void>() : asked.error();

  // The entry is resolved once, so that the file extracted and the file
  // opened are the same entry.
  ArchiveEntry e;
  std::int32_t n = StrToLong(selection);
  if (n < 1 || n > entryCount_) {
    Result<std::int32_t> found = FindEntryByName(selection, e);
    if (!found) return found.error();
    n = *found;
  }
  Result<std::optional<std::string>> path = ExtractNumber(*this, n);
  if (!path) return path.error();
  if (*path) {
    if (Result<void> entered = EnterNested(n, **path, selection); !entered) return entered;
  }
  LogActivity("Archive view \"" + PlainShown(selection) + "\"");
  return {};
}

Result<void> ArchiveView::EnterNested(std::int32_t n, const std::string& path, std::string& selection) {
  ArchiveEntry e;
  Result<bool> read = cache_.Read(n, e);
  if (!read.has_value()) return read.error();
  if (*read) {
    Result<std::string> shown = ShownName(n, e);
    if (!shown) return shown.error();
    selection = std::move(*shown);
  }
  if (Result<void> closed = CloseCache(); !closed) return closed;
  previousArchive_ = targetFile_;
  targetFile_ = path;
  Result<bool> listed = ListArchive("*.*", true);
  if (!listed.has_value()) return listed.error();
  if (*listed) return {};
  io_.ShowError("That is not an archive, returning to previous ...@D@");
  return ReturnToPrevious();
}

Result<void> ArchiveView::ReturnToPrevious() {
  if (previousArchive_.empty()) {
    io_.ShowError("No previous archive to return to.");
    return {};
  }
  if (Result<void> closed = CloseCache(); !closed) return closed;
  targetFile_ = previousArchive_;
  Result<bool> listed = ListArchive("*.*", !ExpertMode());
  if (!listed.has_value()) return listed.error();
  if (!*listed) return Error::Status("Unable to return to previous archive");
  previousArchive_.clear();
  return {};
}

Result<void> ArchiveView::Reread() {
  if (Result<void> closed = CloseCache(); !closed) return closed;
  ::unlink(WorkPath(kListingCacheName).c_str());
  ::unlink(WorkPath(kNameStoreName).c_str());
  Result<bool> listed = ListArchive("*.*", !ExpertMode());
  if (!listed.has_value()) return listed.error();
  if (!*listed) return Error::Status("Unable to reread archive");
  return {};
}

// --- end of visit ------------------------------------------------------------

void ArchiveView::Cleanup() {
  for (const std::string& name : extractedFiles_) {
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") continue;
    ::unlink(WorkPath(name).c_str());
  }
  extractedFiles_.Clear();
  cache_.CloseAndDelete();
  ::unlink(WorkPath(kListingCacheName).c_str());
  ::unlink(WorkPath(kNameStoreName).c_str());
  entryCount_ = 0;
}

void EmptyWorkDir(const std::string& workDir) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (workDir.empty() || !fs::is_directory(fs::symlink_status(workDir, ec))) return;
  for (auto it = fs::directory_iterator(workDir, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::error_code rmEc;
    fs::remove_all(it->path(), rmEc);  // links are removed, never followed
  }
}

}  // namespace mx
