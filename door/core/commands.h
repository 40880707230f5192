#pragma once
// The command handlers the command table points to, by group:
//
//   view_commands.cpp     the archive view: L, A, P, and the sysop's Y and Z
//   read_commands.cpp     reading files: R, T, and the reader for any one file
//   scan_commands.cpp     the sysop's programs over the archive: V, I; the graph G
//   loop_commands.cpp     the loop's own: X, ?, Q
//   download_commands.cpp marks and downloads: M, U, C, E, S, D
#include <string>

#include "door/core/command_loop.h"

namespace mx {

struct Visit;

// --- the archive view ---
void ListCommand(Visit& visit, const CommandLine& command);         // L [mask]
void NestedArchiveCommand(Visit& visit, const CommandLine& command);  // A [spec]
void PreviousArchiveCommand(Visit& visit, const CommandLine& command);  // P
void AddFileCommand(Visit& visit, const CommandLine& command);      // Y [path]
void DeleteFilesCommand(Visit& visit, const CommandLine& command);  // Z [spec]

// --- reading and scanning ---
void ReadFilesCommand(Visit& visit, const CommandLine& command);      // R [spec]
void SearchFilesCommand(Visit& visit, const CommandLine& command);    // T [spec]
void VirusScanCommand(Visit& visit, const CommandLine& command);      // V
void IntegrityTestCommand(Visit& visit, const CommandLine& command);  // I
void GraphCommand(Visit& visit, const CommandLine& command);          // G [mask]

// One file shown with the text reader under the configured line limit
// (also for sysops); nothing is shown for a file that cannot be read.
void ViewFile(Visit& visit, const std::string& path);

// --- marks and downloads ---
void MarkCommand(Visit& visit, const CommandLine& command);           // M [spec]
void UnmarkCommand(Visit& visit, const CommandLine& command);         // U [spec]
void ClearMarksCommand(Visit& visit, const CommandLine& command);     // C [Y]
void EditMarksCommand(Visit& visit, const CommandLine& command);      // E
void StandingCommand(Visit& visit, const CommandLine& command);       // S
void DownloadFilesCommand(Visit& visit, const CommandLine& command);  // D [spec]

// --- the loop's own ---
void ExpertModeCommand(Visit& visit, const CommandLine& command);  // X
void HelpCommand(Visit& visit, const CommandLine& command);        // ?
void QuitCommand(Visit& visit, const CommandLine& command);        // Q

// The file the loop shows for "?", in the door's own directory.
inline constexpr const char* kHelpFileName = "MXHELP.BBS";

}  // namespace mx
