#pragma once
// The search for the archiver programs behind the 21 command lines. A line
// that begins with "!" names a program not located yet; the search finds
// the program (current directory, MXCONFIG's own directory, then the PATH)
// and writes its absolute directory into the line, so the door runs it
// whatever the BBS's PATH is.
//
// The program searched for is the archiver the line runs. A line may start
// with a helper that runs the archiver for it (xargs, or sh -c with a
// short script): then the archiver named after the helper is searched for
// and gets the directory, and the helper, a POSIX utility, is left to the
// shell.
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "shared/door_config.h"
#include "shared/find_on_path.h"

namespace mx {

// Where a line names its archiver: the program name as written (quotes
// removed) and the byte range of that word in the line.
struct LineProgram {
  std::string name;
  std::size_t offset = 0;  // where the word starts in the line
  std::size_t length = 0;  // its length as written
  bool insideScript = false;  // the word lies in a single-quoted sh -c script
};

// The archiver a command line runs (a leading "!" is skipped). An empty
// name when the line names none.
LineProgram ProgramOfLine(std::string_view line);

// One main line of the search with the lines completed when it is found.
struct ArchiverSearchRow {
  int mainSlot;
  std::vector<int> companions;
  const char* note;  // shown beside the result
};
extern const std::array<ArchiverSearchRow, 7> kArchiverSearchRows;

enum class SearchOutcome {
  Found,             // "!" removed, directory written in
  NotFound,          // left with its "!"
  AlreadyInstalled,  // did not begin with "!": left as it is
  TooLong,           // found, but the located line would pass 67 characters
  Unusable,          // found in a directory that cannot be written into this line
};

struct SearchResult {
  int slot;
  bool companion;
  SearchOutcome outcome;
  std::string program;    // the archiver's name as written in the line
  std::string directory;  // for Found and TooLong: absolute, ending in "/"
  std::string text;       // the line the search screen shows for it
};

// Locates one line in place. Only lines beginning with "!" are searched.
SearchResult LocateLine(std::string& line, const PathSearch& search);

// The whole search over `config`, in screen order: one result per main
// line (the seven rows), then one for each companion line that was left
// unlocated although its main line was found. Companions are located by
// their own program, which on Linux may differ from the main line's (ZIP
// lines use zip, unzip and 7z).
std::vector<SearchResult> SearchArchivers(DoorConfig& config, const PathSearch& search);

// What the sysop should know about the outcomes in `results` that leave a
// found program unused (TOO LONG, UNUSABLE): a line of at most 70
// characters for each, shown after the results. Empty when there are none.
std::vector<std::string> SearchNotes(const std::vector<SearchResult>& results);

// The search MXCONFIG runs from `currentDir` (where MOSSLYNX.CFG lives):
// that directory, its own program directory, the PATH, executables only.
PathSearch ArchiverPathSearch(const ConfigPlace& place);

}  // namespace mx
