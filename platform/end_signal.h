#pragma once
// Signals that end a visit. SIGHUP (the caller's line hung up) and SIGTERM
// (the system or the BBS stopping the node) only set a flag here; the door
// turns the flag into its orderly end at the next carrier check, so the
// shutdown steps run outside signal context. SIGPIPE is ignored: a write to a
// vanished caller fails with EPIPE and is handled where it happens.
#include <string_view>

namespace mx {

// Installs the handlers (SA_RESTART, so no read or write elsewhere sees
// EINTR; poll and sleeps still wake early).
void InstallEndSignalHandlers();

// The signal number that asked the run to end, 0 while none did.
int PendingEndSignal();

// The status text a pending signal ends the run with: "Loss of Carrier" for
// SIGHUP, "Terminated by SIGTERM" for SIGTERM; empty while none is pending.
std::string_view EndSignalStatus();

// For a child process between fork and exec: SIGHUP, SIGTERM and SIGPIPE
// back at their defaults (an ignored SIGPIPE would survive exec and change
// how archivers in a shell pipeline end). Async-signal-safe.
void RestoreDefaultSignalsForChild();

// Forgets a pending signal (tests; a door never undoes a hang-up).
void ClearEndSignal();

}  // namespace mx
