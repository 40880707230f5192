#include "door/core/command_loop.h"

#include "door/core/command_contexts.h"
#include "door/core/visit.h"
#include "door/core/visit_exec.h"
#include "door/records/caller_rights.h"
#include "door/records/level_set.h"
#include "door/records/prompt_numbers.h"
#include "door/services/door_services.h"
#include "shared/bbs_file_lookup.h"
#include "shared/exit_status.h"
#include "shared/rights_file.h"

namespace mx {
namespace {

// The menu files' base names in the door's directory (".SCR" for ANSI
// callers when there is one, else ".BBS").
constexpr const char* kMainMenu = "MXMAIN";
constexpr const char* kSysopMenu = "MXSYSOP";

std::size_t LeadingControls(std::string_view s) {
  std::size_t n = 0;
  while (n < s.size() && static_cast<unsigned char>(s[n]) <= 32) ++n;
  return n;
}

bool IsNonZeroNumber(std::string_view s) {
  if (s.empty()) return false;
  bool nonZero = false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    nonZero = nonZero || c != '0';
  }
  return nonZero;
}

// The text after the first blank, or the whole text when it has none.
std::string AfterFirstBlank(std::string_view s) {
  const std::size_t blank = s.find(' ');
  return std::string(blank == std::string_view::npos ? s : s.substr(blank + 1));
}

void ShowCommandPrompt(Visit& v) {
  DoorIo& io = v.Io();
  if (v.loop.expertMode) {
    io.DoorWrite("@N@" + v.Prompts().GetPrompt(kExpertPrompt));
    return;
  }
  io.ShowMenuFile(v.Config().doorDir + (v.loop.isSysop ? kSysopMenu : kMainMenu));
}

bool MayUse(const Visit& v, const Command& command) {
  return command.right == CommandRight::All || v.loop.isSysop;
}

// A handler run on its group's context, taken from the visit as it stands.
template <auto ContextOf, auto Handler>
void With(Visit& v, const CommandLine& command) {
  auto&& context = ContextOf(v);
  Handler(context, command);
}

}  // namespace

// Each letter's handler.
const std::array<Command, 19> kCommandTable = {{
    {'L', CommandRight::All, With<ViewOf, ListCommand>},
    {'R', CommandRight::All, With<ReadOf, ReadFilesCommand>},
    {'T', CommandRight::All, With<ReadOf, SearchFilesCommand>},
    {'A', CommandRight::All, With<ViewOf, NestedArchiveCommand>},
    {'P', CommandRight::All, With<ViewOf, PreviousArchiveCommand>},
    {'M', CommandRight::All, With<MarksOf, MarkCommand>},
    {'U', CommandRight::All, With<MarksOf, UnmarkCommand>},
    {'E', CommandRight::All, With<MarksOf, EditMarksCommand>},
    {'C', CommandRight::All, With<MarksOf, ClearMarksCommand>},
    // The download rights are checked by the download command itself,
    // which tells the caller why it refuses.
    {'D', CommandRight::All, With<TransferOf, DownloadFilesCommand>},
    {'S', CommandRight::All, With<TransferOf, StandingCommand>},
    {'G', CommandRight::All, With<ScanOf, GraphCommand>},
    {'V', CommandRight::All, With<ScanOf, VirusScanCommand>},
    {'I', CommandRight::All, With<ScanOf, IntegrityTestCommand>},
    {'Y', CommandRight::Sysop, With<ViewOf, AddFileCommand>},
    {'Z', CommandRight::Sysop, With<ViewOf, DeleteFilesCommand>},
    {'X', CommandRight::All, With<LoopOf, ExpertModeCommand>},
    {'?', CommandRight::All, With<LoopOf, HelpCommand>},
    {'Q', CommandRight::All, With<LoopOf, QuitCommand>},
}};

const Command* FindCommand(char letter) {
  for (const Command& c : kCommandTable)
    if (c.letter == letter) return &c;
  return nullptr;
}

CommandLine ParseCommandLine(std::string_view typed) {
  CommandLine c;
  // Leading blanks and control characters go before anything is looked at;
  // upper-casing never changes them, so both forms lose the same count.
  typed.remove_prefix(LeadingControls(typed));
  c.line.reserve(typed.size());
  for (char ch : typed) c.line += UpCase437(ch);
  c.letter = c.line.empty() ? '\0' : c.line.front();
  if (c.line.size() >= 3) {
    c.argument = AfterFirstBlank(c.line);
    c.typedArgument = AfterFirstBlank(typed);
  } else {
    c.readsEntry = IsNonZeroNumber(c.line);
  }
  return c;
}

void SetCallerRights(Visit& v) {
  // Wildcat's profiles decide where the BBS has them; elsewhere the drop
  // file's security level against the sysop's MXRIGHTS.TXT.
  const bool haveSecLevel = LocateBbsFile(v.Caller().genPath, "SECLEVEL.DAT").has_value();
  std::optional<LevelThresholds> thresholds;
  if (!haveSecLevel) {
    const Result<std::optional<LevelThresholds>> loaded = LoadLevelThresholds(v.Paths().homeDir);
    if (loaded)
      thresholds = *loaded;
    else
      AddExitNote("Rights file not used: " + loaded.error().message());
  }
  const CallerRights rights = RightsFor(v.Config(), v.Caller(), haveSecLevel, thresholds);
  v.loop.isSysop = rights.sysop;
  v.loop.mayDownload = rights.download;
}

LoopEnd CommandLoop(Visit& v) {
  if (!v.loop.archive) StartArchiveView(v);
  ArchiveView& view = v.loop.Archive();
  DoorIo& io = v.Io();

  if (!ValueOrEndRun(view.ListArchive("*.*", !v.loop.expertMode))) return LoopEnd::NotAnArchive;
  SetCallerRights(v);

  for (;;) {
    ShowCommandPrompt(v);
    const CommandLine command = ParseCommandLine(io.InputLine(kTypedCommandMax, "", false));

    if (command.readsEntry) {
      // "5" reads listing entry 5; the digit itself is no command.
      CommandLine read = command;
      read.letter = 'R';
      read.argument = read.typedArgument = command.line;
      if (const Command* r = FindCommand('R')) r->handler(v, read);
    } else if (const Command* c = FindCommand(command.letter); c && MayUse(v, *c)) {
      c->handler(v, command);
    }

    if (command.letter == 'Q') break;
    if (!command.line.empty()) continue;
    io.DoorWrite("@N@" + v.Prompts().GetPrompt(kQuitQuestionPrompt));
    if (io.AskKey("YN", 'Y') == 'Y') break;
  }
  return LoopEnd::Quit;
}

}  // namespace mx
