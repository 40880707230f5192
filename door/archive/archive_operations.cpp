#include "door/archive/archive_operations.h"

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <optional>
#include <unordered_map>
#include <vector>

#include "door/archivers/archiver_commands.h"
#include "door/archivers/archiver_lines.h"
#include "door/formats/archive_detector.h"
#include "door/services/shown_text.h"
#include "shared/exit_status.h"
#include "shared/file_utils.h"
#include "shared/text_utils.h"
#include "shared/home_dir.h"
#include "shared/prompt_numbers.h"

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

// Built before the visit starts, not on first use: a static made on first
// use registers its destructor then, and that registration takes heap that
// the visit's MemDif would count.
const DoorConfig kNoConfig{};

const DoorConfig& Config(ArchiveView& view) {
  return view.Settings().config != nullptr ? *view.Settings().config : kNoConfig;
}

// The entry may be written into the work directory under its own name: a
// plain file name that no archiver takes for a pattern, none of the door's
// own files, and not the nested archive being viewed (extracting over it
// would destroy it).
bool ExtractableName(ArchiveView& view, const std::string& name) {
  return IsExtractableEntryName(name) && view.TargetFile() != view.WorkPath(name);
}

// An entry a delete line can be handed by its listed name: stored under
// exactly that name (no folder, nothing cut), and a name no archiver takes
// for a pattern or an option.
bool DeletableByName(ArchiveView& view, std::int32_t n, const ArchiveEntry& e) {
  if (e.name.empty() || e.other == EntryNote::Path || view.StoredName(n) != e.name) return false;
  if (e.name.front() == '-' || e.name.find_first_of("*?[") != std::string::npos) return false;
  return e.name.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos;
}

// For every name that is a part (file or folder) of some stored name,
// whatever the letter case: how many entries hold it. A delete by final
// name takes every one of them.
std::unordered_map<std::string, int> NameParts(ArchiveView& view) {
  std::unordered_map<std::string, int> parts;
  for (std::int32_t m = 1; m <= view.EntryCount(); ++m) {
    std::string_view rest = view.StoredName(m);
    std::vector<std::string> seen;
    while (!rest.empty()) {
      const std::size_t slash = rest.find('/');
      std::string part = UpperAscii(rest.substr(0, slash));
      if (std::find(seen.begin(), seen.end(), part) == seen.end()) {
        ++parts[part];
        seen.push_back(std::move(part));
      }
      if (slash == std::string_view::npos) break;
      rest.remove_prefix(slash + 1);
    }
  }
  return parts;
}

std::vector<std::string> StoredNames(ArchiveView& view) {
  std::vector<std::string> names;
  for (std::int32_t m = 1; m <= view.EntryCount(); ++m) names.push_back(view.StoredName(m));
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

// Runs a line that rewrites the archive in place (delete, add). When the
// run is stopped (carrier lost, time up), by its result or by the
// exception that ends the visit, the temporary files it began beside the
// archive are removed: only those that were not there before it ran.
ProcessResult RunRewriting(ArchiveView& view, const std::string& line) {
  struct Guard {
    std::string archive;
    std::vector<std::string> before;
    bool clean = false;
    ~Guard() {
      if (clean) return;
      try {
        for (const std::string& f : Missing(ArchiverTempFiles(archive), before)) {
          std::error_code ec;
          std::filesystem::remove(f, ec);
        }
      } catch (...) {
        // Only files are removed here; nothing to report on the way out.
      }
    }
  } guard{view.TargetFile(), ArchiverTempFiles(view.TargetFile())};
  ProcessResult run = Run(view, line);
  guard.clean = run.status != ProcessResult::Status::Stopped;
  return run;
}

}  // namespace

bool ExtractOne(ArchiveView& view, std::string_view spec) {
  DoorIo& io = view.Io();
  ArchiveEntry e;
  if (view.LookUpName(spec, e) == 0 || e.name.empty() || e.other == EntryNote::Path || e.other == EntryNote::Invalid ||
      !ExtractableName(view, e.name)) {
    io.ShowError("Invalid file name or number");
    return false;
  }
  const std::string line = ExtractLineFor(Config(view), view.CurrentKind());
  if (line.empty() || line.front() == '!') {
    io.ShowError("This archiver needed to extract this file is not currently available.");
    return false;
  }
  WriteWithValues(io, "@N@" + view.Prompt(kExtractingPrompt), {{"#FILENAME#", e.name}});

  const std::string out = view.WorkPath(e.name);
  RemoveOld(out);
  auto filled = FillExtractLine(line, view.TargetFile(), e.name);
  ProcessResult run = filled ? Run(view, *filled) : ProcessResult{};
  // The exit code counts as well as the file: an archiver stopped by a CRC
  // error or an encrypted entry leaves a partial file, which is deleted.
  if (ExtractSucceeded(run, view.Settings().workDir, e.name)) {
    view.AddExtractedFile(e.name);
    io.DoorWrite(view.Prompt(kExtractedPrompt));
    return true;
  }
  RemoveOld(out);
  io.DoorWrite(view.Prompt(kExtractFailedPrompt));
  return false;
}

bool PackMarked(ArchiveView& view, const std::string& newArchive) {
  DoorIo& io = view.Io();
  const std::string& workDir = view.Settings().workDir;
  view.AddExtractedFile(kListFileName);
  auto list = ListFile::Create(workDir);
  if (!list) throw RuntimeFault(FaultCode::AccessDenied, "cannot create " + view.WorkPath(kListFileName));

  std::vector<std::string> marked;
  view.ForEachEntry([&](std::int32_t, const ArchiveEntry& e) {
    if (e.other == EntryNote::Mark && e.name != kListFileName) marked.push_back(e.name);
    return true;
  });
  bool failed = false;
  for (const std::string& name : marked) {
    if (!ExtractOne(view, name) || !list->Add(name)) {
      failed = true;
      break;
    }
  }
  list->Close();
  if (failed) {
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
  auto filled = line.empty() ? std::nullopt : FillListLine(line, archivePath);
  ProcessResult run = filled ? Run(view, *filled) : ProcessResult{};
  if (PackSucceeded(run, archivePath)) {
    io.DoorWrite(view.Prompt(kPackedPrompt));
    return true;
  }
  RemoveOld(archivePath);
  io.DoorWrite(view.Prompt(kPackFailedPrompt));
  return false;
}

void DeleteFromArchive(ArchiveView& view, std::string spec) {
  DoorIo& io = view.Io();
  view.AddExtractedFile(kListFileName);
  auto list = ListFile::Create(view.Settings().workDir);
  if (!list) return;

  std::string name;
  std::int32_t n = 0;
  std::optional<std::unordered_map<std::string, int>> parts;
  while (view.SelectNext(spec, name, n)) {
    ArchiveEntry e;
    // Archivers take "*" and "?" in a list for patterns, and every default
    // delete line matches the final name in any folder: only an entry that
    // its listed name names exactly, and alone, can be deleted as confirmed.
    if (!view.FindEntry(std::to_string(n), e) || !DeletableByName(view, n, e)) {
      io.ShowError("Invalid file name or number");
      continue;
    }
    // No other entry is stored under that name or inside a folder of it.
    if (!parts) parts = NameParts(view);
    if ((*parts)[UpperAscii(e.name)] != 1) {
      io.ShowError("More than one entry has this name; not deleted");
      continue;
    }
    WriteWithValues(io, "@N@" + view.Prompt(kDeleteQuestionPrompt), {{"#FILENAME#", e.name}});
    char key = io.AskKey("YNQ", 'N');
    if (key == 'Q') break;  // as in the read command: Q ends the questions
    if (key == 'Y') list->Add(e.name);
  }
  list->Close();
  if (list->Count() == 0) return;

  io.DoorWrite("@N@@N@" + view.Prompt(kDeletingPrompt));
  const std::string line = DeleteLineFor(Config(view), view.CurrentKind());
  if (line.empty()) return;
  auto filled = FillListLine(line, view.TargetFile());
  if (!filled) return;
  const std::vector<std::string> before = StoredNames(view);
  ProcessResult run = RunRewriting(view, *filled);
  if (!run.Ran()) return;
  // Reread even after a failure: a failed run may have changed the archive.
  // The log names what really went, whatever the archiver reported.
  view.Reread();
  for (const std::string& gone : Missing(before, StoredNames(view))) {
    view.LogActivity("Deleted file " + PlainShown(gone) + " from archive");
  }
}

void AddToArchive(ArchiveView& view, std::string path) {
  DoorIo& io = view.Io();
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
    return;
  }
  WriteWithValues(io, "@N@" + view.Prompt(kAddingPrompt),
                  {{"#ARCHIVE#", view.TargetFile()}, {"#FILENAME#", BaseName(path)}});
  const std::string line = AddLineFor(Config(view), view.CurrentKind());
  if (line.empty()) return;
  auto filled = FillAddLine(line, view.TargetFile(), path);
  if (!filled) return;
  ProcessResult run = RunRewriting(view, *filled);
  if (!run.Ran()) return;
  if (ArchiverSucceeded(run)) view.LogActivity("Added file " + PlainShown(path) + " to archive");
  view.Reread();
}

}  // namespace mx
