#include "shared/exit_frame.h"

#include "shared/console_stream.h"
#include "shared/exit_status.h"
#include "shared/heap_usage.h"

namespace mx {
ExitFrame::Start::Start() {
  PrepareConsole();
  ResetExitStatus();
}

ExitFrame::ExitFrame()
    : reportStep_(chain_.Add("status report", [this] { report_.Print(ConsoleStream()); })) {}

ExitFrame::~ExitFrame() {
  if (!finished_) Finish();
}

void ExitFrame::RunBody(const std::function<void()>& body) {
  CountedHeap counted;
  RunGuarded(body);
}

void ExitFrame::RunSteps() { chain_.RunAfter(reportStep_); }

int ExitFrame::Finish() {
  finished_ = true;
  chain_.RunAll();
  int fault = RuntimeFaultCode();
  return fault == 0 ? 0 : ExitCodeForFault(fault);
}

int ExitCodeForFault(int code) { return code >= 1 && code <= 255 ? code : 255; }

}  // namespace mx
