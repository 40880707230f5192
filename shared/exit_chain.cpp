#include "shared/exit_chain.h"

#include <algorithm>

#include "shared/exit_status.h"

namespace mx {

struct ExitStep::Shared {
  struct Entry {
    std::uint64_t id;
    std::string name;
    std::function<void()> run;
  };
  std::vector<Entry> steps;
  std::uint64_t nextId = 1;

  std::vector<Entry>::iterator Find(std::uint64_t id) {
    return std::find_if(steps.begin(), steps.end(), [id](const Entry& e) { return e.id == id; });
  }
};

ExitStep::ExitStep(ExitStep&& other) noexcept : chain_(std::move(other.chain_)), id_(other.id_) {
  other.chain_.reset();
  other.id_ = 0;
}

ExitStep& ExitStep::operator=(ExitStep&& other) noexcept {
  if (this != &other) {
    Remove();
    chain_ = std::move(other.chain_);
    id_ = other.id_;
    other.chain_.reset();
    other.id_ = 0;
  }
  return *this;
}

ExitStep::~ExitStep() { Remove(); }

bool ExitStep::Registered() const {
  auto chain = chain_.lock();
  return chain && chain->Find(id_) != chain->steps.end();
}

void ExitStep::Remove() {
  if (auto chain = chain_.lock()) {
    if (auto it = chain->Find(id_); it != chain->steps.end()) chain->steps.erase(it);
  }
  chain_.reset();
  id_ = 0;
}

void ExitStep::RunNow() {
  auto chain = chain_.lock();
  chain_.reset();
  if (!chain) return;
  auto it = chain->Find(id_);
  id_ = 0;
  if (it == chain->steps.end()) return;
  std::function<void()> run = std::move(it->run);
  chain->steps.erase(it);
  run();
}

void ExitStep::Keep() {
  chain_.reset();
  id_ = 0;
}

ExitChain::ExitChain() : shared_(std::make_shared<ExitStep::Shared>()) {
  // Room for every module's step up front, so registering steps during the
  // run does not move heap blocks the status report would count.
  shared_->steps.reserve(32);
}

ExitChain::~ExitChain() { RunAll(); }

ExitStep ExitChain::Add(std::string name, std::function<void()> step) {
  std::uint64_t id = shared_->nextId++;
  shared_->steps.push_back({id, std::move(name), std::move(step)});
  return ExitStep(shared_, id);
}

void ExitChain::RunWhile(const std::function<bool()>& more) {
  while (!shared_->steps.empty() && more()) {
    std::function<void()> run = std::move(shared_->steps.back().run);
    shared_->steps.pop_back();
    RunGuarded(run);
  }
}

void ExitChain::RunAll() {
  RunWhile([] { return true; });
}

void ExitChain::RunAfter(const ExitStep& mark) {
  std::uint64_t id = mark.id_;
  auto& steps = shared_->steps;
  RunWhile([&] { return steps.back().id != id; });
}

std::size_t ExitChain::Size() const { return shared_->steps.size(); }

std::vector<std::string> ExitChain::Names() const {
  std::vector<std::string> names;
  for (const auto& e : shared_->steps) names.push_back(e.name);
  return names;
}

}  // namespace mx
