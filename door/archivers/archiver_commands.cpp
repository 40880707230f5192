#include "door/archivers/archiver_commands.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/process.h"
#include "shared/exit_status.h"
#include "shared/text_utils.h"

namespace mx {

namespace {

std::string Join(const std::string& dir, std::string_view name) {
  std::string out = dir;
  if (!out.empty() && out.back() != '/') out += '/';
  out += name;
  return out;
}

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
  struct Pending {
    std::size_t pos;
    const MacroFill* fill;
  };
  std::vector<Pending> order;
  for (const MacroFill& f : fills) {
    auto pos = line.find(f.macro);
    if (!f.macro.empty() && pos != std::string_view::npos) order.push_back({pos, &f});
  }
  std::sort(order.begin(), order.end(), [](const Pending& a, const Pending& b) { return a.pos > b.pos; });
  std::string out(line);
  for (const Pending& p : order) {
    std::string value = ShellQuote(p.fill->kind == MacroKind::Path ? PathWithDirectory(p.fill->value)
                                                                  : std::string(p.fill->value));
    std::size_t expected = out.size() - p.fill->macro.size() + value.size();
    if (expected > kCommandLineMax) return std::nullopt;
    ReplaceMacro(out, p.fill->macro, value);
    if (out.size() != expected) return std::nullopt;
  }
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
  static constexpr std::array<std::string_view, 12> kNames = {
      "MOSSLYNX.TMP", "MOSSLYNX.LST", "$MXTMP.BAT",  "ERRLEV1.TMP", "ERRLEV2.TMP", "ERRLEV3.TMP",
      "ERRLEV4.TMP",  "ERRLEV5.TMP",  "UC2$TEMP.MX", "U$~RESLT.OK", "MX-GRAPH",    "MOSSLYNX.SWP"};
  return std::find(kNames.begin(), kNames.end(), name) != kNames.end();
}

bool IsExtractableEntryName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  if (name.find_first_of(std::string_view("/*?\0", 4)) != std::string_view::npos) return false;
  return !IsDoorWorkFileName(name);
}

bool ExtractSucceeded(const ProcessResult& run, const std::string& workDir, std::string_view name) {
  bool plain = !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos;
  if (!plain) return false;
  std::string path = Join(workDir, name);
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

// --- ListFile ---

std::unique_ptr<ListFile> ListFile::Create(const std::string& dir) {
  std::string path = Join(dir, kListFileName);
  std::FILE* f = std::fopen(path.c_str(), "we");
  if (f == nullptr) return nullptr;
  return std::unique_ptr<ListFile>(new ListFile(std::move(path), f));
}

ListFile::~ListFile() {
  if (file_ != nullptr) std::fclose(file_);
}

bool ListFile::Add(std::string_view name) {
  if (name.empty() || name.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos) {
    return false;
  }
  if (file_ == nullptr) throw RuntimeFault(103, "list file not open");  // 103: file not open
  if (std::fwrite(name.data(), 1, name.size(), file_) != name.size() || std::fputc('\n', file_) == EOF) {
    throw RuntimeFault(101, "write error on " + path_);
  }
  ++count_;
  return true;
}

void ListFile::Close() {
  if (file_ == nullptr) return;
  std::FILE* f = file_;
  file_ = nullptr;
  bool bad = std::ferror(f) != 0;
  if (std::fclose(f) != 0 || bad) throw RuntimeFault(101, "write error on " + path_);
}

// --- BatchFile ---

std::unique_ptr<BatchFile> BatchFile::Create(const std::string& dir, std::string name, bool saveScreen) {
  std::string path = Join(dir, name);
  std::FILE* f = std::fopen(path.c_str(), "we");
  if (f == nullptr) return nullptr;
  std::unique_ptr<BatchFile> b(new BatchFile(dir, std::move(name), saveScreen, f));
  b->AddLine("#!/bin/sh");
  return b;
}

BatchFile::~BatchFile() {
  CloseFile();
  Unlink(Join(dir_, name_));
}

void BatchFile::CloseFile() {
  if (file_ != nullptr) {
    std::fclose(file_);
    file_ = nullptr;
  }
}

void BatchFile::AddLine(std::string_view text) {
  if (file_ == nullptr) throw RuntimeFault(103, "batch file not open");
  if (std::fwrite(text.data(), 1, text.size(), file_) != text.size() || std::fputc('\n', file_) == EOF) {
    throw RuntimeFault(101, "write error on " + Join(dir_, name_));
  }
}

bool BatchFile::Run(const CommandHook& run) {
  // The last added line's status, captured once: every test below runs a
  // command of its own and would change $?.
  AddLine("mx_level=$?");
  for (int n = 5; n >= 1; --n) {
    AddLine("if [ \"$mx_level\" -ge " + std::to_string(n) + " ]; then : > " + MarkerName(n) + "; fi");
  }
  std::FILE* f = file_;
  file_ = nullptr;
  bool bad = std::ferror(f) != 0;
  if (std::fclose(f) != 0 || bad) throw RuntimeFault(101, "write error on " + Join(dir_, name_));

  // Markers left by an earlier run (or extracted from an archive) must not
  // be read as this run's level.
  for (int n = 1; n <= 5; ++n) Unlink(Join(dir_, MarkerName(n)));
  exitLevel_ = 0;
  result_ = run("/bin/sh " + ShellQuote(name_), saveScreen_);
  bool finished = result_.Ran() && result_.status != ProcessResult::Status::Stopped;
  for (int n = 1; n <= 5; ++n) {
    std::string marker = Join(dir_, MarkerName(n));
    if (::access(marker.c_str(), F_OK) == 0) {
      if (finished) exitLevel_ = n;
      Unlink(marker);
    }
  }
  return finished;
}

}  // namespace mx
