#pragma once
// The command handlers the command table points to, by group:
//
//   view_commands.cpp     the archive view: L, A, P, and the sysop's Y and Z
//   read_commands.cpp     reading files: R, T, and the reader for any one file
//   scan_commands.cpp     the sysop's programs over the archive: V, I; the graph G
//   loop_commands.cpp     the loop's own: X, ?, Q
//   download_commands.cpp marks and downloads: M, U, C, E, S, D
//
// Each group gets a context of what it uses, never the whole visit; the
// contexts are taken from the visit in command_contexts.cpp.
#include <cstdint>
#include <string>

#include "door/archive/archive_view.h"
#include "door/archivers/run_command.h"
#include "door/core/command_loop.h"
#include "door/services/door_io.h"
#include "door/transfer/download.h"
#include "door/viewers/text_viewer.h"
#include "platform/local_console.h"
#include "shared/door_config.h"

namespace mx {

// What the text reader needs to show a file.
struct ReaderContext {
  DoorIo& io;
  PromptText prompt;
  int screenLines;        // the caller's screen height
  std::int64_t lineLimit;  // the configured line limit; 0: none
};

// One file shown with the text reader under the configured line limit
// (also for sysops); nothing is shown for a file that cannot be read.
void ViewFile(const ReaderContext& reader, const std::string& path);

// --- the archive view ---
struct ViewContext {
  ArchiveView& view;
  bool expertMode;
};
void ListCommand(ViewContext& context, const CommandLine& command);            // L [mask]
void NestedArchiveCommand(ViewContext& context, const CommandLine& command);    // A [selection]
void PreviousArchiveCommand(ViewContext& context, const CommandLine& command);  // P
void AddFileCommand(ViewContext& context, const CommandLine& command);          // Y [path]
void DeleteFilesCommand(ViewContext& context, const CommandLine& command);      // Z [selection]

// --- reading ---
struct ReadContext {
  ArchiveView& view;
  ReaderContext reader;
  bool isSysop;  // reads entries without the line limit
};
void ReadFilesCommand(ReadContext& context, const CommandLine& command);    // R [selection]
void SearchFilesCommand(ReadContext& context, const CommandLine& command);  // T [selection]

// --- the sysop's programs and the graph ---
struct ScanContext {
  ArchiveView& view;
  ReaderContext reader;
  const DoorConfig& config;
  const std::string& workDir;
  const CommandHook& run;
  Console& console;  // the sysop's screen, which the virus scanner writes on
};
void VirusScanCommand(ScanContext& context, const CommandLine& command);      // V
void IntegrityTestCommand(ScanContext& context, const CommandLine& command);  // I
void GraphCommand(ScanContext& context, const CommandLine& command);          // G [mask]

// --- marks and downloads ---
void MarkCommand(ArchiveView& view, const CommandLine& command);        // M [selection]
void UnmarkCommand(ArchiveView& view, const CommandLine& command);      // U [selection]
void ClearMarksCommand(ArchiveView& view, const CommandLine& command);  // C [Y]
void EditMarksCommand(ArchiveView& view, const CommandLine& command);   // E
struct TransferContext {
  DoorIo& io;
  bool mayDownload;
  DownloadContext download;  // the archive view, caller, configuration, counter and line
};
void StandingCommand(TransferContext& context, const CommandLine& command);       // S
void DownloadFilesCommand(TransferContext& context, const CommandLine& command);  // D [selection]

// --- the loop's own ---
struct LoopContext {
  bool& expertMode;
  const std::string& doorDir;
  ReaderContext reader;
};
void ExpertModeCommand(LoopContext& context, const CommandLine& command);  // X
void HelpCommand(LoopContext& context, const CommandLine& command);        // ?
void QuitCommand(LoopContext& context, const CommandLine& command);        // Q

// The file the loop shows for "?", in the door's own directory.
inline constexpr const char* kHelpFileName = "MXHELP.BBS";

}  // namespace mx
