#include "door/archive/archive_operations.h"

#include <filesystem>
#include <vector>

#include "door/archivers/archiver_commands.h"
#include "door/archivers/archiver_lines.h"
#include "door/formats/archive_detector.h"
#include "door/services/shown_text.h"
#include "shared/exit_status.h"
#include "shared/file_utils.h"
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

const DoorConfig& Config(ArchiveView& view) {
  static const DoorConfig kNone{};
  return view.Settings().config != nullptr ? *view.Settings().config : kNone;
}

// The entry may be written into the work directory under its own name: a
// plain file name that no archiver takes for a pattern, none of the door's
// own files, and not the nested archive being viewed (extracting over it
// would destroy it).
bool ExtractableName(ArchiveView& view, const std::string& name) {
  return IsExtractableEntryName(name) && view.TargetFile() != view.WorkPath(name);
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
  if (!list) throw RuntimeFault(5, "cannot create " + view.WorkPath(kListFileName));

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
  if (list->count() == 0) {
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

  std::vector<std::string> confirmed;
  std::string name;
  while (view.SelectNext(spec, name)) {
    // Archivers take "*" and "?" in a list for patterns: such a name would
    // delete other entries than the one confirmed.
    if (name.find_first_of("*?") != std::string::npos) {
      io.ShowError("Invalid file name or number");
      continue;
    }
    WriteWithValues(io, "@N@" + view.Prompt(kDeleteQuestionPrompt), {{"#FILENAME#", name}});
    char key = io.AskKey("YNQ", 'N');
    if (key == 'Q') break;  // as in the read command: Q ends the questions
    if (key == 'Y' && list->Add(name)) confirmed.push_back(name);
  }
  list->Close();
  if (list->count() == 0) return;

  io.DoorWrite("@N@@N@" + view.Prompt(kDeletingPrompt));
  const std::string line = DeleteLineFor(Config(view), view.CurrentKind());
  if (line.empty()) return;
  auto filled = FillListLine(line, view.TargetFile());
  if (!filled) return;
  ProcessResult run = Run(view, *filled);
  if (!run.Ran()) return;
  // Logged only when the archiver reports success: a line in the sysop's
  // log must not claim a delete that did not happen.
  if (ArchiverSucceeded(run)) {
    for (const std::string& n : confirmed) view.LogActivity("Deleted file " + PlainShown(n) + " from archive");
  }
  // Reread even after a failure: a failed run may have changed the archive.
  view.Reread();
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
  ProcessResult run = Run(view, *filled);
  if (!run.Ran()) return;
  if (ArchiverSucceeded(run)) view.LogActivity("Added file " + PlainShown(path) + " to archive");
  view.Reread();
}

}  // namespace mx
