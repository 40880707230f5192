#pragma once
// The D command: the marked files packed into one archive (or a single file
// as it is), sent to the caller with the protocol the caller picks while a
// status window follows it on the sysop's screen, or, in local mode, copied
// to a directory the sysop types. A download that succeeded is counted for
// the user record and the per-node counter, logged, and clears the marks.
#include <cstdint>
#include <functional>
#include <string>

#include "door/archive/archive_view.h"
#include "door/records/caller_info.h"
#include "platform/clock.h"
#include "platform/port.h"
#include "platform/screen.h"
#include "shared/door_config.h"
#include "shared/exit_chain.h"

namespace mx {

// What a transfer needs of the visit besides the caller's DoorIo.
struct DownloadLine {
  Port* port = nullptr;  // the caller's line; nullptr in local mode
  Clock* clock = nullptr;
  // The line rewrites control bytes: the protocols escape or prefix them all.
  bool escapeControls = false;
  Screen* screen = nullptr;  // the sysop's screen, for the status window
  // True when a Ctrl-X waits at the sysop's keyboard (it is read).
  std::function<bool()> sysopCancel;
  // The whole seconds the caller has left on the door.
  std::function<std::chrono::seconds()> timeLeft;
  // Shows the sysop's screen (the status window while a file goes out);
  // without `force` at most every few dozen milliseconds.
  std::function<void(bool force)> showScreen;
};

struct DownloadContext {
  ArchiveView& view;
  CallerInfo& caller;
  const DoorConfig& config;
  // The per-node running number of download archives.
  std::uint16_t& downloadCounter;
  ExitChain& chain;
  DownloadLine line;
};

// The name of the next download archive: bbsIdName, the counter + 1 with at
// least three digits, the extension; at most 12 characters (MOSSL004.ZIP),
// the id shortened when the number grows (MOSS1000.ZIP).
std::string DownloadArchiveName(const std::string& bbsIdName, std::uint16_t counter, std::string_view extension);

// An error (the listing cache, a file of the door's own) goes up to the
// door's core, which ends the visit with it.
Result<void> DownloadCommand(DownloadContext& context, std::string argument);

}  // namespace mx
