#include "door/archive/archive_operations.h"

#include <algorithm>
#include <cassert>
#include <filesystem>
#include <iterator>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include <set>
#include <sys/stat.h>

#include "door/archive/entry_names.h"
#include "door/archivers/archiver_commands.h"
#include "door/archivers/archiver_lines.h"
#include "door/formats/archive_detector.h"
#include "door/formats/archive_reader.h"
#include "door/formats/format_table.h"
#include "door/records/prompt_numbers.h"
#include "door/services/shown_text.h"
#include "platform/scope_exit.h"
#include "shared/file_utils.h"
#include "shared/home_dir.h"
#include "shared/text_utils.h"

namespace mx {

namespace {

// Whatever an earlier run left under `path` (a file, a link, a folder an
// archiver made) goes before a run that must create it: an archiver that
// exits 0 having written nothing must not leave an old file passing for the
// new one, and zip would add to an existing archive.
void RemoveOld(const std::string& path) {
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
}

ProcessResult Run(ArchiveView& view, const std::string& line) {
  const CommandHook& run = view.Settings().run;
  if (!run) return ProcessResult{};
  return run(line, true);
}

const DoorConfig& Config(ArchiveView& view) {
  static const DoorConfig kNone{};
  return view.Settings().config != nullptr ? *view.Settings().config : kNone;
}

namespace fs = std::filesystem;

// A name in the work directory that an extracted file must not take: the
// door's own files and folders, and the nested archive being viewed
// (extracting over it would destroy it).
bool ReservedInWorkDir(ArchiveView& view, const std::string& name) {
  return IsDoorWorkFileName(name) || view.TargetFile() == view.WorkPath(name);
}

// A shell line run inside a folder of the work directory (the archivers
// run with the work directory current).
std::string InFolder(const char* folder, const std::string& line) {
  return "cd " + ShellQuote(folder) + " && " + line;
}

std::string Absolute(const std::string& path) {
  std::error_code ec;
  fs::path p = fs::absolute(path, ec);
  return ec ? path : p.string();
}

// A plain file at `rel` below `dir`, reached through real folders only (a
// link an archive stored never leads out).
bool PlainFileBelow(const fs::path& dir, std::string_view rel) {
  if (rel.empty() || rel.front() == '/') return false;
  fs::path at = dir;
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = rel.find('/', start);
    const std::string_view part = rel.substr(start, slash == std::string_view::npos ? rel.npos : slash - start);
    if (part.empty() || part == "." || part == "..") return false;
    at /= std::string(part);
    struct stat st {};
    if (::lstat(at.c_str(), &st) != 0) return false;
    if (slash == std::string_view::npos) return S_ISREG(st.st_mode);
    if (!S_ISDIR(st.st_mode)) return false;
    start = slash + 1;
  }
}

// The file an extract line wrote into the empty folder `dir` for the whole
// name `whole`: at that path (a line that keeps folders), under its final
// part (one that drops them), or else the only plain file there (an
// archiver that changed a character its file system cannot hold). Not the
// last for a name an archiver may take for a pattern ("*", "?", "["): the
// one file there could be another entry the pattern matched.
std::optional<fs::path> ExtractedFile(const fs::path& dir, const std::string& whole) {
  for (std::string_view rel : {std::string_view(whole), FinalNamePart(whole)}) {
    if (PlainFileBelow(dir, rel)) return dir / std::string(rel);
  }
  if (whole.find_first_of("*?[") != std::string::npos) return std::nullopt;
  std::optional<fs::path> only;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec) || it->is_symlink(ec)) continue;
    if (only) return std::nullopt;
    only = it->path();
  }
  return only;
}

// A fresh, empty folder of the door's own in the work directory; it goes
// with all it holds when the guard does.
class ScratchFolder {
 public:
  // Whatever was at `path` removed and the folder made; a folder that
  // cannot be made is a fault.
  static Result<std::unique_ptr<ScratchFolder>> Make(fs::path path) {
    RemoveOld(path.string());
    std::error_code ec;
    fs::create_directory(path, ec);
    if (ec) return Error::Fault(FaultCode::AccessDenied, "cannot create " + path.string());
    return std::unique_ptr<ScratchFolder>(new ScratchFolder(std::move(path)));
  }
  ~ScratchFolder() { RemoveOld(path_.string()); }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const fs::path& path() const { return path_; }

 private:
  explicit ScratchFolder(fs::path path) : path_(std::move(path)) {}
  fs::path path_;
};

// An entry a delete line can be handed by its whole name: a name no
// archiver takes for a pattern or an option, and one a list line carries.
bool DeletableByName(std::string_view whole) {
  if (whole.empty() || whole.front() == '-' || whole.find_first_of("*?[") != std::string_view::npos) return false;
  return whole.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

// An extract or delete line that takes a name for the final name in any
// folder (7z with -r, arj without -p, as older default lines did) rather
// than for one whole stored name.
bool MatchesFinalNames(std::string_view line) {
  std::vector<std::string_view> words;
  for (std::size_t at = 0; at < line.size();) {
    const std::size_t end = std::min(line.find(' ', at), line.size());
    if (end > at) words.push_back(line.substr(at, end - at));
    at = end + 1;
  }
  if (words.empty()) return false;
  std::string_view program = words.front();
  if (program.starts_with('!')) program.remove_prefix(1);
  program = FinalNamePart(program);
  const auto has = [&words](std::string_view w) { return std::find(words.begin(), words.end(), w) != words.end(); };
  if (program == "7z" || program == "7za" || program == "7zr") return has("-r");
  return program == "arj" && !has("-p");
}

// Another entry than record n whose final name part is `finalName`, in any
// letter case (7z matches so).
Result<bool> FinalNameShared(ArchiveView& view, std::int32_t n, std::string_view finalName) {
  assert(n >= 1 && n <= view.EntryCount());
  const std::string wanted = UpperAscii(finalName);
  for (std::int32_t m = 1; m <= view.EntryCount(); ++m) {
    Result<std::string> whole = view.StoredName(m);
    if (!whole) return whole.error();
    if (m != n && UpperAscii(FinalNamePart(*whole)) == wanted) return true;
  }
  return false;
}

// How many entries a delete of each name would touch: for every whole name
// and every folder in one, the entries stored under it; for every final
// name part (any letter case), the entries that have it.
struct NameCounts {
  std::unordered_map<std::string, int> under;
  std::unordered_map<std::string, int> finals;
};

Result<NameCounts> CountNames(ArchiveView& view) {
  NameCounts counts;
  for (std::int32_t m = 1; m <= view.EntryCount(); ++m) {
    Result<std::string> stored = view.StoredName(m);
    if (!stored) return stored.error();
    const std::string& whole = *stored;
    ++counts.finals[UpperAscii(FinalNamePart(whole))];
    for (std::size_t slash = whole.find('/'); slash != std::string::npos; slash = whole.find('/', slash + 1)) {
      ++counts.under[whole.substr(0, slash)];
    }
    ++counts.under[whole];
  }
  return counts;
}

Result<std::vector<std::string>> StoredNames(ArchiveView& view) {
  std::vector<std::string> names;
  for (std::int32_t m = 1; m <= view.EntryCount(); ++m) {
    Result<std::string> whole = view.StoredName(m);
    if (!whole) return whole.error();
    names.push_back(std::move(*whole));
  }
  return names;
}

// The names of `before` that `after` no longer holds (each copy counted).
std::vector<std::string> Missing(std::vector<std::string> before, std::vector<std::string> after) {
  std::sort(before.begin(), before.end());
  std::sort(after.begin(), after.end());
  std::vector<std::string> gone;
  std::set_difference(before.begin(), before.end(), after.begin(), after.end(), std::back_inserter(gone));
  return gone;
}

// The temporary files the default archivers write beside an archive while
// they rewrite it: 7z "<archive>.tmp", zip "zi" and six characters, arj
// "ARJTEMP.$" and two.
std::vector<std::string> ArchiverTempFiles(const std::string& archive) {
  std::vector<std::string> found;
  const std::filesystem::path path(archive);
  const std::string own = path.filename().string() + ".tmp";
  std::error_code ec;
  for (std::filesystem::directory_iterator it(path.parent_path().empty() ? "." : path.parent_path(), ec), end;
       !ec && it != end; it.increment(ec)) {
    const std::string n = it->path().filename().string();
    const bool temp = n == own || (n.size() == 8 && n.rfind("zi", 0) == 0) ||
                      (n.size() == 11 && n.rfind("ARJTEMP.$", 0) == 0);
    if (temp && it->is_regular_file(ec) && !it->is_symlink(ec)) found.push_back(it->path().string());
  }
  std::sort(found.begin(), found.end());
  return found;
}

// A format the door reads in-process and no configured line rewrites (7z,
// RAR, tar ...): adding and deleting are refused before anything is asked.
bool ReadOnlyFormat(ArchiveView& view) {
  const FormatDescriptor* format = FindFormat(view.CurrentKind());
  return format != nullptr && format->slots == nullptr;
}

// Runs a line that rewrites the archive in place (delete, add). When the
// run is stopped (carrier lost, time up), by its result or by the
// exception that ends the visit, the temporary files it began beside the
// archive are removed: only those that were not there before it ran.
ProcessResult RunRewriting(ArchiveView& view, const std::string& line) {
  const std::string archive = view.TargetFile();
  const std::vector<std::string> before = ArchiverTempFiles(archive);
  bool stopped = true;
  ScopeExit removeBegun([&] {
    if (!stopped) return;
    for (const std::string& f : Missing(ArchiverTempFiles(archive), before)) {
      std::error_code ec;
      std::filesystem::remove(f, ec);
    }
  });
  ProcessResult run = Run(view, line);
  stopped = run.status == ProcessResult::Status::Stopped;
  return run;
}


// What an extraction hands back when no file came out: the reason has been
// shown.
const std::optional<std::string> kNoFile;

// The end of an extraction that gave its file at `out`: a file of the work
// directory itself joins ExtractedFiles.
std::optional<std::string> Kept(ArchiveView& view, const std::string& out) {
  if (DirectoryPart(out) == DirectoryPart(view.WorkPath("x"))) view.AddExtractedFile(BaseName(out));
  view.Io().DoorWrite(view.Prompt(kExtractedPrompt));
  return out;
}

// The end of one that failed: nothing is left at `out`.
std::optional<std::string> NotKept(ArchiveView& view, const std::string& out) {
  RemoveOld(out);
  view.Io().DoorWrite(view.Prompt(kExtractFailedPrompt));
  return kNoFile;
}

// Where record n goes: `destination`, or else ExtractDestination.
Result<std::string> Destination(ArchiveView& view, std::int32_t n, const std::string& destination) {
  if (!destination.empty()) return destination;
  return ExtractDestination(view, n);
}

// A format the door reads itself: the entry's data are written straight to
// their place, never more than `room` bytes whatever the header claimed;
// a failure leaves nothing and says why in one line.
Result<std::optional<std::string>> ExtractInProcess(ArchiveView& view, const FormatDescriptor& format,
                                                    std::int32_t n, const std::string& whole,
                                                    const std::string& destination, std::uint64_t room) {
  WriteWithValues(view.Io(), "@N@" + view.Prompt(kExtractingPrompt), {{"#FILENAME#", whole}});
  const Result<std::string> out = Destination(view, n, destination);
  if (!out) return out.error();
  RemoveOld(*out);
  const ExtractResult result = format.extract(view.TargetFile(), view.StartOffset(), whole, *out, room);
  if (result.ok()) return Kept(view, *out);
  NotKept(view, *out);
  view.Io().ShowError(ExtractFailureText(result.failure));
  return kNoFile;
}

// The whole stored name of record n (and the record in `entry`) when it is
// an entry that can be extracted; "" once the caller has been told why not.
Result<std::string> NameToExtract(ArchiveView& view, std::int32_t n, ArchiveEntry& entry) {
  const Result<bool> found = n > 0 ? view.FindEntry(std::to_string(n), entry) : Result<bool>(false);
  if (!found.has_value()) return found.error();
  Result<std::string> whole = *found ? view.StoredName(n) : Result<std::string>(std::string());
  if (!whole) return whole;
  // A name starting with "-" could pass for an option in a sysop's line
  // without "--"; a NUL would end the name the shell is handed early.
  if (whole->empty() || entry.other == EntryNote::Invalid || whole->front() == '-' ||
      whole->find('\0') != std::string::npos) {
    view.Io().ShowError("Invalid file name or number");
    return std::string();
  }
  return whole;
}

enum class LineExtract { Done, TooLarge, Failed };

// The archiver writes into an empty folder of its own, asked for exactly
// the whole stored name; the one file it made there is then moved to
// `out`, the name the door chose. So no stored name (a folder, "..", a
// control byte, one of the door's files, another entry's final name)
// decides where a file lands, and only the entry asked for can come out.
Result<LineExtract> RunExtractLine(ArchiveView& view, const std::string& line, const std::string& whole,
                                   const std::string& out, std::uint64_t room) {
  Result<std::unique_ptr<ScratchFolder>> scratch = ScratchFolder::Make(view.WorkPath(kExtractFolderName));
  if (!scratch) return scratch.error();
  auto filled = FillExtractLine(line, Absolute(view.TargetFile()), whole);
  ProcessResult run = filled ? Run(view, InFolder(kExtractFolderName, *filled)) : ProcessResult{};
  // The exit code counts as well as the file: an archiver stopped by a
  // CRC error or an encrypted entry leaves a partial file, which goes
  // with the folder.
  if (!ArchiverSucceeded(run)) return LineExtract::Failed;
  const std::optional<fs::path> file = ExtractedFile((*scratch)->path(), whole);
  if (!file) return LineExtract::Failed;
  // An archiver writes what the data hold, not what the header said: a
  // file past the room is refused here, after the fact.
  std::error_code ec;
  if (fs::file_size(*file, ec) > room) return LineExtract::TooLarge;
  fs::rename(*file, out, ec);
  return ec ? LineExtract::Failed : LineExtract::Done;
}

// A format an archiver of the sysop's extracts, with `line`.
Result<std::optional<std::string>> ExtractWithLine(ArchiveView& view, std::int32_t n, const std::string& whole,
                                                   const std::string& line, const std::string& destination,
                                                   std::uint64_t room) {
  WriteWithValues(view.Io(), "@N@" + view.Prompt(kExtractingPrompt), {{"#FILENAME#", whole}});
  const Result<std::string> out = Destination(view, n, destination);
  if (!out) return out.error();
  RemoveOld(*out);
  const Result<LineExtract> ran = RunExtractLine(view, line, whole, *out, room);
  if (!ran) return ran.error();
  if (*ran == LineExtract::Done) return Kept(view, *out);
  if (*ran == LineExtract::Failed) return NotKept(view, *out);
  RemoveOld(*out);
  view.Io().ShowError(ExtractFailureText(ExtractFailure::TooLarge));
  return kNoFile;
}

}  // namespace

Result<std::string> ExtractDestination(ArchiveView& view, std::int32_t n) {
  ArchiveEntry e;
  const Result<bool> found = view.FindEntry(std::to_string(n), e);
  if (!found.has_value()) return found.error();
  const Result<std::string> whole = *found ? view.StoredName(n) : Result<std::string>(std::string());
  if (!whole) return whole;
  const std::string name = SafeFileName(whole->empty() ? std::string_view(e.name) : FinalNamePart(*whole));
  std::string candidate = name;
  for (int k = 1; ReservedInWorkDir(view, candidate); ++k) candidate = NumberedName(name, k);
  return view.WorkPath(candidate);
}

Result<std::optional<std::string>> ExtractNumber(ArchiveView& view, std::int32_t n, const std::string& destination) {
  DoorIo& io = view.Io();
  ArchiveEntry e;
  const Result<std::string> whole = NameToExtract(view, n, e);
  if (!whole) return whole.error();
  if (whole->empty()) return kNoFile;
  // The size the archive declares is checked before anything is written:
  // the sysop's limit, and the work directory's free space less its reserve.
  const std::uint64_t room = view.ExtractRoom();
  if (e.origSize > room) {
    io.ShowError(ExtractFailureText(ExtractFailure::TooLarge));
    return kNoFile;
  }
  const FormatDescriptor* format = FindFormat(view.CurrentKind());
  if (format != nullptr && format->extract != nullptr) {
    return ExtractInProcess(view, *format, n, *whole, destination, room);
  }
  const std::string line = ExtractLineFor(Config(view), view.CurrentKind());
  if (line.empty() || line.front() == '!') {
    io.ShowError("This archiver needed to extract this file is not currently available.");
    return kNoFile;
  }
  // A line of an older configuration that matches the final name in every
  // folder would hand over a namesake's bytes: such an entry is refused.
  if (MatchesFinalNames(line)) {
    const Result<bool> shared = FinalNameShared(view, n, FinalNamePart(*whole));
    if (!shared.has_value()) return shared.error();
    if (*shared) {
      io.ShowError("More than one entry has this name; not extracted");
      return kNoFile;
    }
  }
  return ExtractWithLine(view, n, *whole, line, destination, room);
}

Result<std::optional<std::string>> ExtractOne(ArchiveView& view, std::string_view selection) {
  ArchiveEntry e;
  const Result<std::int32_t> n = view.LookUpName(selection, e);
  if (!n) return n.error();
  return ExtractNumber(view, *n);
}

namespace {

// Where record `whole` goes in the pack folder: its whole name made safe,
// numbered when an earlier entry took that place (two entries stored under
// one name) or a folder of it is a file.
std::string PackPlace(const fs::path& folder, const std::string& whole) {
  const std::string rel = SafeRelativePath(whole);
  const std::string dir(DirectoryPart(rel));
  const std::string name(FinalNamePart(rel));
  std::error_code ec;
  if (!dir.empty()) fs::create_directories(folder / dir, ec);
  const bool dirOk = dir.empty() || (!ec && fs::is_directory(fs::symlink_status(folder / dir, ec)));
  const std::string base = dirOk ? rel : name;
  std::string candidate = base;
  for (int k = 1; fs::exists(fs::symlink_status(folder / candidate, ec)); ++k) {
    candidate = (dirOk && !dir.empty() ? dir + "/" : std::string()) + NumberedName(name, k);
  }
  return candidate;
}

// The stored names of a packed archive, read back by the door's own
// readers; nothing when the door has no reader for its kind.
Result<std::optional<std::multiset<std::string>>> PackedNames(const std::string& path) {
  const std::optional<std::multiset<std::string>> none;
  auto detector = ArchiveDetector::Open(path);
  if (!detector) return none;
  const Result<ArchiveKind> kind = detector->Detect();
  if (!kind) return kind.error();
  const std::uint32_t offset = detector->StartOffset();
  detector.reset();
  OpenedReader opened = OpenArchiveReader(*kind, path, offset);
  if (!opened) return none;
  ArchiveReader& reader = **opened;
  std::multiset<std::string> names;
  ArchiveEntry e;
  while (reader.Next(e) == NextResult::Entry) names.insert(reader.StoredName());
  return std::optional(std::move(names));
}

// Whether the packed archive holds an entry at every place (each place
// counted once); true when the door cannot read it back.
Result<bool> HoldsEveryPlace(const std::string& archivePath, const std::vector<std::string>& places) {
  Result<std::optional<std::multiset<std::string>>> names = PackedNames(archivePath);
  if (!names) return names.error();
  if (!*names) return true;
  for (const std::string& place : places) {
    auto it = (*names)->find(place);
    if (it == (*names)->end()) return false;
    (*names)->erase(it);
  }
  return true;
}

// The marked entries laid out under their whole names in `folder`, each
// place in the list; nothing when one of them could not be.
Result<std::optional<std::vector<std::string>>> LayOutMarked(ArchiveView& view, const fs::path& folder,
                                                             ListFile& list) {
  std::vector<std::int32_t> marked;
  const Result<void> walked = view.ForEachEntry([&](std::int32_t n, const ArchiveEntry& e) {
    if (e.other == EntryNote::Mark) marked.push_back(n);
    return true;
  });
  if (!walked) return walked.error();
  std::vector<std::string> places;
  for (std::int32_t n : marked) {
    const Result<std::string> whole = view.StoredName(n);
    if (!whole) return whole.error();
    const std::string place = PackPlace(folder, *whole);
    const Result<std::optional<std::string>> extracted = ExtractNumber(view, n, (folder / place).string());
    if (!extracted) return extracted.error();
    if (!*extracted) return std::optional<std::vector<std::string>>();
    const Result<bool> added = list.Add(place);
    if (!added.has_value()) return added.error();
    if (!*added) return std::optional<std::vector<std::string>>();
    places.push_back(place);
  }
  return std::optional(std::move(places));
}

}  // namespace

Result<bool> PackMarked(ArchiveView& view, const std::string& newArchive) {
  DoorIo& io = view.Io();
  view.AddExtractedFile(kListFileName);
  auto list = ListFile::Create(view.Settings().workDir);
  if (!list) return Error::Fault(FaultCode::AccessDenied, "cannot create " + view.WorkPath(kListFileName));

  // The marked entries are laid out under their whole names in a folder of
  // their own, and the pack line runs there: the archive gets the whole
  // names, and no entry (one named like the new archive or the list file
  // among them) can take the place of another file.
  const Result<std::unique_ptr<ScratchFolder>> folder = ScratchFolder::Make(view.WorkPath(kPackFolderName));
  if (!folder) return folder.error();
  const Result<std::optional<std::vector<std::string>>> places = LayOutMarked(view, (*folder)->path(), *list);
  if (!places) return places.error();
  if (const Result<void> closed = list->Close(); !closed) return closed.error();
  if (!*places) {
    io.ShowError("Unable to extract all files, aborting ...");
    return false;
  }
  if (list->Count() == 0) {
    io.ShowError("No files to extract, aborting ...");
    return false;
  }

  const std::string archivePath = newArchive.find('/') == std::string::npos ? view.WorkPath(newArchive) : newArchive;
  const std::string line = PackLineFor(Config(view), newArchive);
  WriteWithValues(io, "@N@@N@" + view.Prompt(kPackingPrompt), {{"#FILENAME#", BaseName(newArchive)}});
  if (newArchive.find('/') == std::string::npos) view.AddExtractedFile(newArchive);

  RemoveOld(archivePath);
  auto filled = line.empty() ? std::nullopt : FillListLine(line, Absolute(archivePath), Absolute(list->Path()));
  ProcessResult run = filled ? Run(view, InFolder(kPackFolderName, *filled)) : ProcessResult{};
  // The archive counts only when it holds every marked entry: a packer
  // that skipped one (and still exited 0) must not send less than asked.
  Result<bool> packed = PackSucceeded(run, archivePath) ? HoldsEveryPlace(archivePath, **places) : false;
  if (!packed.has_value()) return packed.error();
  if (*packed) {
    io.DoorWrite(view.Prompt(kPackedPrompt));
    return true;
  }
  RemoveOld(archivePath);
  io.DoorWrite(view.Prompt(kPackFailedPrompt));
  return false;
}

namespace {

// Asks Y/N/Q for each entry `selection` yields; the whole names confirmed
// go into the list.
Result<void> ConfirmDeletes(ArchiveView& view, std::string& selection, const std::string& line, ListFile& list) {
  DoorIo& io = view.Io();
  std::string name;
  std::int32_t n = 0;
  std::optional<NameCounts> counts;
  for (;;) {
    const Result<bool> selected = view.SelectNext(selection, name, n);
    if (!selected.has_value()) return selected.error();
    if (!*selected) return {};
    // Archivers take "*" and "?" in a list for patterns: only an entry that
    // its whole name names exactly, and alone, can be deleted as confirmed.
    const Result<std::string> stored = view.StoredName(n);
    if (!stored) return stored.error();
    const std::string& whole = *stored;
    if (!DeletableByName(whole)) {
      io.ShowError("Invalid file name or number");
      continue;
    }
    // No other entry is stored under that name or inside a folder of it,
    // nor, for a line that deletes by final name, under the same final name.
    if (!counts) {
      Result<NameCounts> counted = CountNames(view);
      if (!counted) return counted.error();
      counts = std::move(*counted);
    }
    if (counts->under[whole] != 1 ||
        (MatchesFinalNames(line) && counts->finals[UpperAscii(FinalNamePart(whole))] != 1)) {
      io.ShowError("More than one entry has this name; not deleted");
      continue;
    }
    WriteWithValues(io, "@N@" + view.Prompt(kDeleteQuestionPrompt), {{"#FILENAME#", whole}});
    char key = io.AskKey("YNQ", 'N');
    if (key == 'Q') return {};  // as in the read command: Q ends the questions
    if (key == 'Y') {
      if (const Result<bool> added = list.Add(whole); !added.has_value()) return added.error();
    }
  }
}

}  // namespace

Result<void> DeleteFromArchive(ArchiveView& view, std::string selection) {
  DoorIo& io = view.Io();
  if (ReadOnlyFormat(view)) {
    io.ShowError("Sorry, deleting files is not available for this archive type.");
    return {};
  }
  view.AddExtractedFile(kListFileName);
  auto list = ListFile::Create(view.Settings().workDir);
  if (!list) return {};

  const std::string line = DeleteLineFor(Config(view), view.CurrentKind());
  if (const Result<void> asked = ConfirmDeletes(view, selection, line, *list); !asked) return asked;
  if (const Result<void> closed = list->Close(); !closed) return closed;
  if (list->Count() == 0) return {};

  io.DoorWrite("@N@@N@" + view.Prompt(kDeletingPrompt));
  if (line.empty()) return {};
  auto filled = FillListLine(line, view.TargetFile());
  if (!filled) return {};
  const Result<std::vector<std::string>> before = StoredNames(view);
  if (!before) return before.error();
  ProcessResult run = RunRewriting(view, *filled);
  if (!run.Ran()) return {};
  // Reread even after a failure: a failed run may have changed the archive.
  // The log names what really went, whatever the archiver reported.
  if (const Result<void> reread = view.Reread(); !reread) return reread;
  const Result<std::vector<std::string>> after = StoredNames(view);
  if (!after) return after.error();
  for (const std::string& gone : Missing(*before, *after)) {
    view.LogActivity("Deleted file " + PlainShown(gone) + " from archive");
  }
  return {};
}

Result<void> AddToArchive(ArchiveView& view, std::string path) {
  DoorIo& io = view.Io();
  if (ReadOnlyFormat(view)) {
    io.ShowError("Sorry, adding files is not available for this archive type.");
    return {};
  }
  if (path.empty()) {
    io.DoorWrite("@N@" + view.Prompt(kAskAddPrompt));
    // A file-system path keeps the case it was typed in.
    path = io.InputLine(80, "", false);
  }
  // A relative path names a file beside the door's work files, as it would
  // for the archiver, which runs there.
  if (!path.empty() && path.front() != '/') path = view.WorkPath(path);
  if (path.empty() || !FileExists(path)) {
    io.ShowError("File does not exist.");
    return {};
  }
  WriteWithValues(io, "@N@" + view.Prompt(kAddingPrompt),
                  {{"#ARCHIVE#", view.TargetFile()}, {"#FILENAME#", BaseName(path)}});
  const std::string line = AddLineFor(Config(view), view.CurrentKind());
  if (line.empty()) return {};
  auto filled = FillAddLine(line, view.TargetFile(), path);
  if (!filled) return {};
  ProcessResult run = RunRewriting(view, *filled);
  if (!run.Ran()) return {};
  if (ArchiverSucceeded(run)) view.LogActivity("Added file " + PlainShown(path) + " to archive");
  return view.Reread();
}

}  // namespace mx
