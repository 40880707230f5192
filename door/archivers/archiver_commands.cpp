#include "door/archivers/archiver_commands.h"

#include <algorithm>
#include <cassert>
#include <array>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/process.h"
#include "shared/home_dir.h"
#include "shared/safe_file.h"
#include "shared/text_utils.h"

namespace mx {

namespace {

bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void Unlink(const std::string& path) {
  int saved = errno;
  ::unlink(path.c_str());
  errno = saved;
}

std::string MarkerName(int n) { return "ERRLEV" + std::to_string(n) + ".TMP"; }

}  // namespace

std::string PathWithDirectory(std::string_view path) {
  std::string p(path);
  if (p.empty()) return p;
  if (p.front() != '/') return "./" + p;
  if (p.find('/', 1) == std::string::npos) return "/." + p;  // "/x": a file in the root
  return p;
}

std::optional<std::string> FillCommandLine(std::string_view line, std::initializer_list<MacroFill> fills) {
  // Every macro's place is found in the sysop's line before any value goes
  // in, scanning from the left: a macro that shares characters with one
  // found before it (a typo like "#FILENAME#ARCHIVE#") is not a macro
  // there, and no value is ever searched for a macro.
  struct Place {
    std::size_t pos;
    const MacroFill* fill;
  };
  std::vector<Place> places;
  std::vector<const MacroFill*> open;
  for (const MacroFill& f : fills) {
    if (!f.macro.empty()) open.push_back(&f);
  }
  for (std::size_t at = 0; at < line.size() && !open.empty();) {
    auto hit = std::find_if(open.begin(), open.end(),
                            [&](const MacroFill* f) { return line.substr(at).starts_with(f->macro); });
    if (hit == open.end()) {
      ++at;
      continue;
    }
    places.push_back({at, *hit});
    at += (*hit)->macro.size();
    open.erase(hit);
  }

  std::string out;
  std::size_t copied = 0;
  for (const Place& p : places) {
    out.append(line.substr(copied, p.pos - copied));
    out += ShellQuote(p.fill->kind == MacroKind::Path ? PathWithDirectory(p.fill->value) : std::string(p.fill->value));
    copied = p.pos + p.fill->macro.size();
    if (out.size() > kCommandLineMax) return std::nullopt;
  }
  out.append(line.substr(copied));
  if (out.size() > kCommandLineMax) return std::nullopt;
  return out;
}

std::optional<std::string> FillExtractLine(std::string_view line, std::string_view archive,
                                           std::string_view entryName) {
  return FillCommandLine(line, {{"#ARCHIVE#", archive, MacroKind::Path},
                                {"#FILENAME#", entryName, MacroKind::Name}});
}

std::optional<std::string> FillListLine(std::string_view line, std::string_view archive) {
  return FillCommandLine(line, {{"#ARCHIVE#", archive, MacroKind::Path},
                                {"#FILENAME#", kListFileName, MacroKind::Name}});
}

std::optional<std::string> FillListLine(std::string_view line, std::string_view archive, std::string_view listPath) {
  return FillCommandLine(line, {{"#ARCHIVE#", archive, MacroKind::Path}, {"#FILENAME#", listPath, MacroKind::Path}});
}

std::optional<std::string> FillAddLine(std::string_view line, std::string_view archive,
                                       std::string_view typedPath) {
  return FillCommandLine(line, {{"#ARCHIVE#", archive, MacroKind::Path},
                                {"#FILENAME#", typedPath, MacroKind::Path}});
}

std::optional<std::string> FillTestLine(std::string_view line, std::string_view archive) {
  return FillCommandLine(line, {{"#ARCHIVE#", archive, MacroKind::Path}});
}

std::optional<std::string> FillUc2ListLine(std::string_view line, std::string_view archive,
                                           std::string_view tempFile) {
  return FillCommandLine(line, {{"#ARCHIVE#", archive, MacroKind::Path},
                                {"#TEMPFILE#", tempFile, MacroKind::Name}});
}

std::optional<std::string> FillVirusScanLine(std::string_view line, std::string_view workDir) {
  return FillCommandLine(line, {{"#PATH#", workDir, MacroKind::Path}});
}

bool IsDoorWorkFileName(std::string_view name) {
  // REPORT.TXT is not among them: the scanner writes it after every
  // extraction the scan makes, and callers' archives often hold one.
  static constexpr std::array<std::string_view, 15> kNames = {
      "MOSSLYNX.TMP", "MOSSLYNX.NAM", "MOSSLYNX.LST", "$MXTMP.BAT",  "ERRLEV1.TMP",  "ERRLEV2.TMP",
      "ERRLEV3.TMP",  "ERRLEV4.TMP",  "ERRLEV5.TMP",  "UC2$TEMP.MX", "U$~RESLT.OK",  "MX-GRAPH",
      "MOSSLYNX.SWP", kExtractFolderName, kPackFolderName};
  return std::find(kNames.begin(), kNames.end(), name) != kNames.end();
}

bool ExtractSucceeded(const ProcessResult& run, const std::string& workDir, std::string_view name) {
  bool plain = !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos;
  if (!plain) return false;
  std::string path = JoinPath(workDir, name);
  if (run.ExitedWith(0) && IsRegularFile(path)) return true;
  // A symbolic link stored in the archive (7z restores them) would hand the
  // caller whatever file it points to: it never counts, and goes.
  struct stat st {};
  if (!IsDoorWorkFileName(name) && ::lstat(path.c_str(), &st) == 0 && (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode))) {
    Unlink(path);
  }
  return false;
}

bool PackSucceeded(const ProcessResult& run, const std::string& newArchive) {
  if (run.ExitedWith(0) && IsRegularFile(newArchive)) return true;
  if (IsRegularFile(newArchive)) Unlink(newArchive);
  return false;
}

bool ArchiverSucceeded(const ProcessResult& run) { return run.ExitedWith(0); }

namespace {

// A new, empty file for a script or list (umask applies, as for any file
// the door writes).
OwnedFd CreateForWriting(const std::string& path) {
  return OwnedFd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
}

}  // namespace

// --- ListFile ---

std::unique_ptr<ListFile> ListFile::Create(const std::string& dir) {
  std::string path = JoinPath(dir, kListFileName);
  OwnedFd f = CreateForWriting(path);
  if (!f.valid()) return nullptr;
  return std::unique_ptr<ListFile>(new ListFile(std::move(path), std::move(f)));
}

ListFile::~ListFile() = default;

Result<bool> ListFile::Add(std::string_view name) {
  if (name.empty() || name.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos) {
    return false;
  }
  assert(file_.valid() && "Add after Close");
  if (!WriteFull(file_.get(), std::string(name) + '\n')) {
    return Error::Fault(FaultCode::WriteError, "write error on " + path_);
  }
  ++count_;
  return true;
}

Result<void> ListFile::Close() {
  if (file_.valid() && file_.Close() != 0) {
    return Error::Fault(FaultCode::WriteError, "write error on " + path_);
  }
  return {};
}

// --- BatchFile ---

Result<std::unique_ptr<BatchFile>> BatchFile::Create(const std::string& dir, std::string name, bool saveScreen) {
  std::string path = JoinPath(dir, name);
  OwnedFd f = CreateForWriting(path);
  if (!f.valid()) return std::unique_ptr<BatchFile>();
  std::unique_ptr<BatchFile> b(new BatchFile(dir, std::move(name), saveScreen, std::move(f)));
  if (Result<void> first = b->AddLine("#!/bin/sh"); !first) return first.error();
  return b;
}

BatchFile::~BatchFile() {
  file_.Reset();
  Unlink(JoinPath(dir_, name_));
}

Result<void> BatchFile::AddLine(std::string_view text) {
  assert(file_.valid() && "AddLine after Run");
  if (!WriteFull(file_.get(), std::string(text) + '\n')) {
    return Error::Fault(FaultCode::WriteError, "write error on " + JoinPath(dir_, name_));
  }
  return {};
}

Result<bool> BatchFile::Run(const CommandHook& run) {
  // The last added line's status, captured once: every test below runs a
  // command of its own and would change $?.
  if (Result<void> added = AddLine("mx_level=$?"); !added) return added.error();
  for (int n = 5; n >= 1; --n) {
    Result<void> added =
        AddLine("if [ \"$mx_level\" -ge " + std::to_string(n) + " ]; then : > " + MarkerName(n) + "; fi");
    if (!added) return added.error();
  }
  if (file_.Close() != 0) {
    return Error::Fault(FaultCode::WriteError, "write error on " + JoinPath(dir_, name_));
  }

  // Markers left by an earlier run (or extracted from an archive) must not
  // be read as this run's level.
  for (int n = 1; n <= 5; ++n) Unlink(JoinPath(dir_, MarkerName(n)));
  exitLevel_ = 0;
  result_ = run("/bin/sh " + ShellQuote(name_), saveScreen_);
  bool finished = result_.Ran() && result_.status != ProcessResult::Status::Stopped;
  for (int n = 1; n <= 5; ++n) {
    std::string marker = JoinPath(dir_, MarkerName(n));
    if (::access(marker.c_str(), F_OK) == 0) {
      if (finished) exitLevel_ = n;
      Unlink(marker);
    }
  }
  return finished;
}

}  // namespace mx
