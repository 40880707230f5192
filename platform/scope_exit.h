#pragma once
// Runs a function when a scope is left, however it is left: a flag put back,
// the screen and line restored after a program. Left by an exception, an
// exception from the function itself is dropped so that the first one goes
// on; left normally, it goes to the caller.
#include <exception>
#include <utility>

namespace mx {

template <typename F>
class [[nodiscard]] ScopeExit {
 public:
  explicit ScopeExit(F f) : f_(std::move(f)), exceptions_(std::uncaught_exceptions()) {}
  ScopeExit(const ScopeExit&) = delete;
  ScopeExit& operator=(const ScopeExit&) = delete;
  ~ScopeExit() noexcept(false) {
    if (std::uncaught_exceptions() == exceptions_) {
      f_();
      return;
    }
    try {
      f_();
    } catch (...) {
    }
  }

 private:
  F f_;
  int exceptions_;
};

}  // namespace mx
