#pragma once
// The door's command loop: the first listing of the named file, then menu
// (or the expert prompt), one command line, one handler, until the caller
// quits. The command table is the one place where a letter meets its
// handler and who may use it.
#include <array>
#include <string>
#include <string_view>

namespace mx {

class Visit;

inline constexpr int kTypedCommandMax = 80;

// How the command loop ended.
enum class LoopEnd {
  Quit,          // the caller quit
  NotAnArchive,  // the named file is missing or no archive: show it directly
};

// One typed command line, taken apart.
struct CommandLine {
  std::string line;       // upper case, leading characters 0..32 removed
  char letter = '\0';     // the first character; '\0' for an empty line
  // The text the handler gets: for a line of 3 or more characters the text
  // after the first blank, or the whole line when it has none; empty for
  // shorter lines.
  std::string argument;
  // The same text in the case it was typed in, for the commands that take
  // a path of the file system (upper-casing a Linux path breaks it).
  std::string typedArgument;
  // A line of 1 or 2 characters that reads as a non-zero decimal number:
  // the listing entry of that number is read at once.
  bool readsEntry = false;
};

// The parsing rules, on the line as InputLine gave it (not upper-cased).
CommandLine ParseCommandLine(std::string_view typed);

// Who may use a command.
enum class CommandRight {
  All,
  Sysop,  // others: the command is ignored, without a message
};

using CommandHandler = void (*)(Visit& visit, const CommandLine& command);

struct Command {
  char letter;
  CommandRight right;
  CommandHandler handler;
};

// The whole command table, in menu order.
extern const std::array<Command, 19> kCommandTable;

// The table's entry for a letter; nullptr for a letter not in the table.
const Command* FindCommand(char letter);

// Runs the loop: returns Quit when the caller quit, NotAnArchive when the
// first listing found no archive (start-up then shows the file directly).
LoopEnd CommandLoop(Visit& visit);

// The caller's sysop and download rights (Visit::isSysop, mayDownload): by
// Wildcat profile where the BBS directory has SECLEVEL.DAT, else by the
// drop file's security level against MXRIGHTS.TXT in the door's directory.
void SetCallerRights(Visit& visit);

}  // namespace mx
