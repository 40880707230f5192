#pragma once
// Filling and running the sysop's archiver command lines, the list file the
// pack and delete lines read, and the batch file through which a scan or an
// integrity test reports its program's exit code.
//
// Every value put into a line (archive path, entry name, typed path, list
// and temp file names, the scan directory) comes from outside: it reaches
// the shell as one single-quoted word, so "$", ";", backquotes, quotes or
// "$(...)" in a name are only characters of that name. The sysop's own text
// in the line is left as written.
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "door/archivers/run_command.h"
#include "platform/owned_fd.h"
#include "platform/result.h"

namespace mx {

inline constexpr const char* kListFileName = "MOSSLYNX.LST";
// Folders of the work directory: an extract line runs in the first, which
// is empty before it runs; a pack line runs in the second, where the marked
// entries lie under their whole names.
inline constexpr const char* kExtractFolderName = "MX$EXTR.DIR";
inline constexpr const char* kPackFolderName = "MX$PACK.DIR";
inline constexpr const char* kBatchFileName = "$MXTMP.BAT";
// The longest command line the door runs. DOS cut a command at 255
// characters; Linux takes one argument of up to 128 KiB (MAX_ARG_STRLEN),
// and the line reaches the shell as one argument of "sh -c". A deep file
// area's paths fit whole.
inline constexpr std::size_t kCommandLineMax = 128 * 1024 - 1;

// How a value is put into a line.
enum class MacroKind {
  Name,  // an entry name or a fixed file name: quoted as it is
  Path,  // a file-system path: quoted, and given a directory part first
         // ("x" -> "./x", "/x" -> "/./x") so that it never starts with "-"
         // and a line can always split it at its last "/"
};

struct MacroFill {
  std::string_view macro;  // "#ARCHIVE#", "#FILENAME#", "#TEMPFILE#", "#PATH#"
  std::string_view value;
  MacroKind kind;
};

// The path as a Path value is put into a line, before quoting.
std::string PathWithDirectory(std::string_view path);

// Replaces the first occurrence of each macro with its quoted value. All
// places are found in the line as the sysop wrote it (from the left; an
// occurrence overlapping one found earlier does not count) and filled by
// position, so no value can ever be taken for a macro. Nothing (no line to
// run) when the filled line would not fit 255 characters: a cut line could
// run something else than what was built.
std::optional<std::string> FillCommandLine(std::string_view line, std::initializer_list<MacroFill> fills);

// The fills each operation makes.
std::optional<std::string> FillExtractLine(std::string_view line, std::string_view archive,
                                           std::string_view entryName);
// Pack and delete: #FILENAME# is the list file MOSSLYNX.LST, or the list
// at `listPath` (a line run in another folder).
std::optional<std::string> FillListLine(std::string_view line, std::string_view archive);
std::optional<std::string> FillListLine(std::string_view line, std::string_view archive, std::string_view listPath);
std::optional<std::string> FillAddLine(std::string_view line, std::string_view archive,
                                       std::string_view typedPath);
std::optional<std::string> FillTestLine(std::string_view line, std::string_view archive);
std::optional<std::string> FillUc2ListLine(std::string_view line, std::string_view archive,
                                           std::string_view tempFile);
std::optional<std::string> FillVirusScanLine(std::string_view line, std::string_view workDir);

// Names the door itself uses in the work directory (listing cache and its
// names, list and batch files, exit-level markers, graph, UC2 list output,
// the extract and pack folders). An archive
// entry of such a name must not be extracted over the door's file.
bool IsDoorWorkFileName(std::string_view name);

// Success tests, deciding also what a failed run leaves:
// an extraction succeeded when the program ran, exited with 0 and a regular
// file `name` (not a symbolic link) is in workDir. Otherwise a file or link
// of that name (a partial or damaged extraction) is deleted, unless it is
// one of the door's own.
bool ExtractSucceeded(const ProcessResult& run, const std::string& workDir, std::string_view name);
// A pack succeeded when the program exited with 0 and the new archive
// exists; otherwise whatever was written under that name is deleted. (zip,
// arj and jlha add to an archive that is already there: a file of the new
// archive's name is to be deleted before the pack runs.)
bool PackSucceeded(const ProcessResult& run, const std::string& newArchive);
// Delete and add: the program exited with 0. (The archive is reread
// whenever the program ran, since a failed run may still have changed it.)
bool ArchiverSucceeded(const ProcessResult& run);

// MOSSLYNX.LST in a directory: one name a line, LF line ends (Debian's arj
// ignores a list with CR LF lines). Created anew.
class ListFile {
 public:
  // Empty when the file cannot be created.
  static std::unique_ptr<ListFile> Create(const std::string& dir);
  ListFile(const ListFile&) = delete;
  ListFile& operator=(const ListFile&) = delete;
  ~ListFile();

  // False (nothing written) for a name that no list line can carry: empty,
  // or holding CR, LF or NUL. A write error is a fault. Not after Close.
  Result<bool> Add(std::string_view name);
  int Count() const { return count_; }
  // Flushes and closes; a write error is a fault.
  Result<void> Close();
  const std::string& Path() const { return path_; }

 private:
  ListFile(std::string path, OwnedFd f) : path_(std::move(path)), file_(std::move(f)) {}
  std::string path_;
  OwnedFd file_;
  int count_ = 0;
};

// $MXTMP.BAT: a POSIX shell script of the added lines, then lines that leave
// ERRLEV1.TMP .. ERRLEVn.TMP for the last line's exit code n capped at 5.
// Run reads the markers back (exit level = the highest found) and deletes
// them. The script is deleted when the object goes.
class BatchFile {
 public:
  // Creates the script in dir (the work directory, where it runs). Empty
  // when it cannot be created; a fault when its first line cannot be
  // written.
  static Result<std::unique_ptr<BatchFile>> Create(const std::string& dir, std::string name = kBatchFileName,
                                                   bool saveScreen = true);
  BatchFile(const BatchFile&) = delete;
  BatchFile& operator=(const BatchFile&) = delete;
  ~BatchFile();

  // One line of the script (not after Run). A write error is a fault.
  Result<void> AddLine(std::string_view text);
  // Closes the script and runs it through `run`. False when it could not be
  // run, or was stopped before it finished (no exit level to trust); a
  // fault when the script cannot be written.
  Result<bool> Run(const CommandHook& run);
  int ExitLevel() const { return exitLevel_; }
  const ProcessResult& RunResult() const { return result_; }

 private:
  BatchFile(std::string dir, std::string name, bool saveScreen, OwnedFd f)
      : dir_(std::move(dir)), name_(std::move(name)), saveScreen_(saveScreen), file_(std::move(f)) {}
  std::string dir_;
  std::string name_;
  bool saveScreen_;
  OwnedFd file_;
  int exitLevel_ = 0;
  ProcessResult result_;
};

}  // namespace mx
