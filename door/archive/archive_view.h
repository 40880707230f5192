#pragma once
// The door's model of the archive being viewed: the listing cache
// MOSSLYNX.TMP (one 44-byte ArchiveEntry record per file, in directory
// order, numbered from 1), the listing with the sysop's line format, lookups
// by number or name, file selections typed by the caller, the notes "Mark"
// and "Read", one level of nested archive, and the visit's cleanup.
//
// The cache is the only copy of the directory's records: every lookup reads
// it, and the notes live only there, so they vanish when the cache is
// rebuilt. Each entry's whole stored name lies in the name file beside it.
//
// An entry is named by its record number, by its whole stored name (either
// slash, any letter case) or by a wildcard, which matches the final part of
// the whole name; the listing shows that final part cut to 12 characters,
// and a cut or foldered name whole on a line beneath (or where the sysop's
// line format puts #FULLNAME#).
//
// What reads or writes the cache returns a Result: an input/output error
// there (a fault), or a file that must end the visit ("Invalid ARC file",
// "UC2 archives not installed in MXCONFIG"), goes up to the door's core,
// which ends the visit with it.
//
// Archive entry names are outside input. Wherever one is shown, its bytes go
// to the caller as plain characters: control bytes (ESC among them) are
// shown as "?", and "@" is never read as one of the door's colour codes.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "door/archive/listing_cache.h"
#include "door/archive/string_list.h"
#include "door/archivers/run_command.h"
#include "door/formats/archive_entry.h"
#include "door/formats/archive_kind.h"
#include "door/formats/archive_reader.h"
#include "door/records/extract_limits.h"
#include "door/services/door_io.h"
#include "shared/door_config.h"
#include "platform/result.h"

namespace mx {


// What the view needs from the visit.
struct ArchiveViewSettings {
  std::string workDir;  // where the cache, extracted files and lists live
  // Prompt n of the prompt store.
  std::function<std::string(int n)> prompt;
  // One line to the activity log (may be empty: nothing logged).
  std::function<void(std::string_view message)> logActivity;
  // Runs an archiver line (RunCommand with the visit's settings).
  CommandHook run;
  // The configuration's archiver lines (read, never written). Must outlive
  // the view.
  const DoorConfig* config = nullptr;
  // ExpertMode of the visit: no wait after the listings that follow a P,
  // an add or a delete. Empty: not expert.
  std::function<bool()> expertMode;
};

class ArchiveView {
 public:
  // Visit start: no target, kind Unrecognised, no cache, ExtractedFiles
  // empty.
  ArchiveView(DoorIo& io, ArchiveViewSettings settings);
  // Cleanup().
  ~ArchiveView();
  ArchiveView(const ArchiveView&) = delete;
  ArchiveView& operator=(const ArchiveView&) = delete;

  // --- visit state ---------------------------------------------------------
  const std::string& TargetFile() const { return targetFile_; }
  // Start-up sets the door's file argument here; nothing is read yet.
  void SetTargetFile(std::string path) { targetFile_ = std::move(path); }
  const std::string& PreviousArchive() const { return previousArchive_; }
  ArchiveKind CurrentKind() const { return kind_; }
  // Where the current archive's data begin in its file (a self-extractor's
  // stub comes first); 0 for a plain archive.
  std::uint32_t StartOffset() const { return startOffset_; }
  // The most one extracted entry may take in the work directory now: the
  // sysop's limit (MXLIMITS.TXT in the door's directory, read once) and the
  // free space less its reserve.
  std::uint64_t ExtractRoom();
  bool CacheBuilt() const { return cache_.IsOpen(); }
  std::int32_t EntryCount() const { return entryCount_; }
  // Names of the files the door made in the work directory for this visit;
  // all of them are deleted by Cleanup.
  StringList& ExtractedFiles() { return extractedFiles_; }
  // Adds a name once (a second extraction of the same file adds nothing).
  void AddExtractedFile(std::string_view name);

  DoorIo& Io() { return io_; }
  const ArchiveViewSettings& Settings() const { return settings_; }
  std::string Prompt(int n) const;
  void LogActivity(std::string_view message) const;
  bool ExpertMode() const { return settings_.expertMode && settings_.expertMode(); }
  // The work directory's path of a file name.
  std::string WorkPath(std::string_view name) const;

  // --- listing -------------------------------------------------------------
  // Builds the cache if needed and shows the entries matching `mask`
  // ("" = "*.*", "M" = the marked entries) with header, lines and footer,
  // pausing per page (C, S, N). False when the file cannot be opened ("File
  // not found" shown) or is no archive kind the door reads (nothing shown).
  Result<bool> ListArchive(std::string_view mask, bool waitAtEnd);

  // --- lookups and notes ---------------------------------------------------
  // By record number (1..EntryCount) or, otherwise, by name
  // (FindEntryByName).
  Result<bool> FindEntry(std::string_view text, ArchiveEntry& entry);
  // Stores Mark, Read or None as the note of the entry `name` names
  // (LookUpName), or of record n. Invalid is kept; a Mark is replaced only
  // by None.
  Result<void> SetOther(std::string_view name, EntryNote note);
  Result<void> SetOtherAt(std::int32_t n, EntryNote note);
  // By name only; the record number (0: none). The first entry whose whole
  // stored name is `name` exactly; else in any letter case; else whose
  // listed name is `name`; else whose final name part is `name` in any
  // letter case.
  Result<std::int32_t> FindEntryByName(std::string_view name, ArchiveEntry& entry);
  // A name that an operation was handed (from SelectNext, a mark): the
  // entry of that exact name first, else the entry of that number. So a
  // file literally named "5" is never mistaken for entry 5. Record number
  // or 0.
  Result<std::int32_t> LookUpName(std::string_view selection, ArchiveEntry& entry);
  // The whole stored name of record n (folders included, "/" between
  // them); empty for a number outside the listing.
  Result<std::string> StoredName(std::int32_t n);
  // What the caller is shown for record n: its whole stored name, or the
  // listed name when the archive gave none.
  Result<std::string> ShownName(std::int32_t n, const ArchiveEntry& entry);
  // A listing mask or selection pattern on an entry and its whole stored
  // name: the final part of the whole name matched ("M": marked entries).
  static bool EntryMatches(const ArchiveEntry& entry, std::string_view whole, std::string_view mask);
  // Calls `visit` for each cached record in order (number from 1), stopping
  // when it answers false.
  Result<void> ForEachEntry(const std::function<bool(std::int32_t number, const ArchiveEntry&)>& visit);

  // The next entry named by a selection (numbers, names, wildcards,
  // "M"; separated by blanks, commas or semicolons). `selection` is consumed as
  // the walk goes on; false when it is used up or names a file that is in
  // no entry (which ends the whole selection). `name` is the entry's
  // ShownName.
  Result<bool> SelectNext(std::string& selection, std::string& name);
  // The same, also giving the record number of the entry selected (two
  // entries may be listed under one name).
  Result<bool> SelectNext(std::string& selection, std::string& name, std::int32_t& number);

  // While `selection` is empty: asks with prompt `promptNumber` (a line of up to
  // 255 characters, upper case). "L" lists the whole archive and asks
  // again. True when a selection was given.
  Result<bool> AskSelection(std::string& selection, int promptNumber);

  // --- moving between archives ---------------------------------------------
  // The A command: extracts the named entry and views it as an archive
  // (one level only); a file that is no archive returns to the outer one.
  Result<void> OpenNested(std::string selection);
  // The P command: back to the outer archive (the error "Unable to return
  // to previous archive" when it cannot be listed again).
  Result<void> ReturnToPrevious();
  // After an add or delete changed the archive: cache rebuilt, notes lost
  // (the error "Unable to reread archive" when it cannot be listed).
  Result<void> Reread();

  // --- end of visit ----------------------------------------------------------
  // Every file in ExtractedFiles deleted, the cache closed and deleted.
  // Safe to call twice.
  void Cleanup();

  // Marks the cache as not built and closes it (the archive is left).
  Result<void> CloseCache();

 private:
  struct ListState;
  // The reader of the target file; empty when it cannot be listed (the
  // reason shown, if any).
  Result<std::unique_ptr<ArchiveReader>> OpenReader();
  Result<bool> BuildAndShow(ListState& state);
  // Record n, which must be in the open cache, and its whole stored name.
  Result<void> ReadRecord(std::int32_t n, ArchiveEntry& entry, std::string* whole = nullptr);
  // OpenNested once record n is extracted to `path`: the view moves into
  // it, or back out when it is no archive. `selection` becomes the name
  // shown in the log.
  Result<void> EnterNested(std::int32_t n, const std::string& path, std::string& selection);
  // SelectNext for one plain item (a number or a name).
  Result<bool> SelectItem(const std::string& item, std::string& name, std::int32_t& number);
  void ShowHeader();
  void ShowLine(ListState& state, const ArchiveEntry& entry, const std::string& whole);
  void ShowFooter(ListState& state);
  // Counts a row of the listing toward its page (a more-prompt after a
  // page); S there stops the listing.
  void CountRow(ListState& state);

  DoorIo& io_;
  ArchiveViewSettings settings_;
  std::string targetFile_;
  std::string previousArchive_;
  ArchiveKind kind_ = ArchiveKind::Unrecognised;
  std::uint32_t startOffset_ = 0;
  std::optional<ExtractLimits> limits_;
  ListingCache cache_;
  std::int32_t entryCount_ = 0;
  std::int32_t selectionCursor_ = 1;  // wider than 16 bits: large archives never wrap
  StringList extractedFiles_;
};

// Removes everything left in the work directory (files an archiver made
// beside the one asked for, links, folders), without following links.
// The directory itself stays; errors are ignored.
void EmptyWorkDir(const std::string& workDir);

}  // namespace mx
