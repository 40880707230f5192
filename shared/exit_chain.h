#pragma once
// The shutdown steps of a run. A module registers its step when it acquires
// what the step releases; the steps run newest first, once, however the run
// ends (normal end, FatalExit, run-time fault), and a step that was never
// registered never runs.
//
// Add returns an ExitStep handle. Dropping the handle removes its step
// without running it, so a step can never outlive the object it refers to;
// Remove and RunNow end a step early (a transfer that finished, a viewer
// disposed by its command).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace mx {

class ExitChain;

class ExitStep {
 public:
  ExitStep() = default;
  ExitStep(ExitStep&& other) noexcept;
  ExitStep& operator=(ExitStep&& other) noexcept;
  ExitStep(const ExitStep&) = delete;
  ExitStep& operator=(const ExitStep&) = delete;
  ~ExitStep();

  // True while the step waits on its chain.
  bool Registered() const;
  // Takes the step off the chain without running it.
  void Remove();
  // Takes the step off the chain and runs it now.
  void RunNow();
  // Leaves the step on the chain for good: it runs at shutdown even though
  // this handle goes away. For steps that own everything they touch.
  void Keep();

 private:
  friend class ExitChain;
  struct Shared;
  ExitStep(std::weak_ptr<Shared> chain, std::uint64_t id) : chain_(std::move(chain)), id_(id) {}
  std::weak_ptr<Shared> chain_;
  std::uint64_t id_ = 0;
};

class ExitChain {
 public:
  ExitChain();
  ExitChain(const ExitChain&) = delete;
  ExitChain& operator=(const ExitChain&) = delete;
  // Whatever is still registered runs here: a chain never drops a step.
  ~ExitChain();

  // Registers a step; `name` says what it releases (for diagnostics).
  [[nodiscard]] ExitStep Add(std::string name, std::function<void()> step);

  // Runs every registered step, newest first, removing each before it runs.
  // A step that throws does not stop the others: a FatalExit inside a step
  // only leaves its status text, a RuntimeFault is noted as the run's fault
  // (when it is the first), anything else counts as an unhandled fault.
  void RunAll();
  // Runs, newest first, only the steps registered after `mark`, which stays
  // (all steps when `mark` is no longer on this chain).
  void RunAfter(const ExitStep& mark);

  std::size_t Size() const;
  // Names of the registered steps, oldest first.
  std::vector<std::string> Names() const;

 private:
  std::shared_ptr<ExitStep::Shared> shared_;
  void RunWhile(const std::function<bool()>& more);
};

}  // namespace mx
