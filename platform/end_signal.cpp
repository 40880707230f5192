#include "platform/end_signal.h"

#include <csignal>

namespace mx {
namespace {

volatile std::sig_atomic_t pendingSignal = 0;

extern "C" void OnEndSignal(int sig) {
  // A hang-up outranks a later SIGTERM: keep the first.
  if (pendingSignal == 0) pendingSignal = sig;
}

}  // namespace

void InstallEndSignalHandlers() {
  struct sigaction action {};
  action.sa_handler = OnEndSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGHUP, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);

  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
}

void RestoreDefaultSignalsForChild() {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(SIGHUP, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGPIPE, &action, nullptr);
}

int PendingEndSignal() { return pendingSignal; }

std::string_view EndSignalStatus() {
  switch (pendingSignal) {
    case 0: return {};
    case SIGHUP: return "Loss of Carrier";
    case SIGTERM: return "Terminated by SIGTERM";
    default: return "Ended by a signal";
  }
}

void ClearEndSignal() { pendingSignal = 0; }

}  // namespace mx
