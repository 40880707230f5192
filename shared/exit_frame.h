#pragma once
// The frame of a whole program run, for the door and the configuration
// program alike: the exit status starts as "Normal Exit", the heap figure is
// taken, the status report becomes the first shutdown step (so it runs last),
// and the exit code comes from how the run ended.
//
//   ExitFrame frame;
//   {
//     ProgramState state(frame.chain());          // registers its steps
//     frame.RunBody([&] { Run(state); });         // FatalExit, faults -> status
//     frame.RunSteps();                           // while the state still lives
//   }
//   return frame.Finish();                        // status report, exit code
#include <functional>

#include "shared/exit_chain.h"
#include "shared/status_report.h"

namespace mx {

class ExitFrame {
 public:
  ExitFrame();
  ExitFrame(const ExitFrame&) = delete;
  ExitFrame& operator=(const ExitFrame&) = delete;
  ~ExitFrame();

  ExitChain& chain() { return chain_; }

  // Runs the run's body guarded (RunGuarded), counting what it allocates:
  // MemDif is what of that is still allocated at the report.
  void RunBody(const std::function<void()>& body);

  // Runs, newest first, every step registered after the status report.
  void RunSteps();
  // Runs whatever is left, the status report last, and returns the exit
  // code: 0 for every orderly end, the fault's code (1..255) after a
  // run-time fault.
  int Finish();

 private:
  // Console buffer and status set up before the heap figure is taken.
  struct Start {
    Start();
  };
  Start start_;
  ExitChain chain_;  // before the report: its room is not the run's heap use
  StatusReport report_;
  ExitStep reportStep_;
  bool finished_ = false;
};

// The exit code for a run-time fault code (1..255; anything else 255).
int ExitCodeForFault(int code);

}  // namespace mx
