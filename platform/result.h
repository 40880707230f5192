#pragma once
// The one way a function below the door's services says it failed: it
// returns a Result, the value or an Error. Only the top of each program
// (the door's services and core, mxconfig) turns an Error into the end of
// the run (EndRun in shared/exit_status.h); everything below hands it up.
#include <cassert>
#include <optional>
#include <source_location>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <variant>

#include "platform/fault_code.h"

namespace mx {

// Why something failed. `message` is the text whoever asked is told (for a
// failure that ends the run: its status text); `note` a longer explanation
// for the sysop (path and reason), may be empty. A fault is an input/output
// error nobody is expected to handle: ending the run with it reports its
// code and the place it was found.
class Error {
 public:
  static Error Status(std::string message, std::string note = {}) {
    return Error(std::move(message), std::move(note), std::nullopt, std::source_location::current());
  }
  static Error Fault(FaultCode code, std::string message,
                     std::source_location where = std::source_location::current()) {
    return Error(std::move(message), {}, code, where);
  }
  // An error its caller tells apart from the function's other errors:
  // `reason` is one of that function's own enum (the reasons it documents).
  template <typename Reason>
    requires std::is_enum_v<Reason>
  static Error Because(Reason reason, std::string message, std::string note = {}) {
    Error e(std::move(message), std::move(note), std::nullopt, std::source_location::current());
    e.reason_ = static_cast<int>(reason);
    e.reasonType_ = &typeid(Reason);
    return e;
  }

  const std::string& message() const { return message_; }
  const std::string& note() const { return note_; }
  std::optional<FaultCode> fault() const { return fault_; }
  const std::source_location& where() const { return where_; }
  // Whether the error was made with Because(reason).
  template <typename Reason>
    requires std::is_enum_v<Reason>
  bool Is(Reason reason) const {
    return reasonType_ != nullptr && *reasonType_ == typeid(Reason) && reason_ == static_cast<int>(reason);
  }

 private:
  Error(std::string message, std::string note, std::optional<FaultCode> fault, std::source_location where)
      : message_(std::move(message)), note_(std::move(note)), fault_(fault), where_(where) {}
  std::string message_;
  std::string note_;
  std::optional<FaultCode> fault_;
  std::source_location where_;
  int reason_ = 0;
  const std::type_info* reasonType_ = nullptr;  // the enum of reason_; none without a reason
};

// A value of T or the Error that kept it from being made (modelled on
// std::expected, hence its names).
template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  // From anything that converts to T, as std::expected takes it (a
  // unique_ptr to a derived class for a Result of the base's).
  template <typename U>
    requires(!std::is_same_v<std::remove_cvref_t<U>, T> && !std::is_same_v<std::remove_cvref_t<U>, Error> &&
             !std::is_same_v<std::remove_cvref_t<U>, Result> && std::is_convertible_v<U &&, T>)
  Result(U&& value) : v_(std::in_place_index<0>, std::forward<U>(value)) {}
  Result(Error error) : v_(std::in_place_index<1>, std::move(error)) {}

  bool has_value() const { return v_.index() == 0; }
  // Not for a Result<bool>: `if (r)` would read as the value while it asks
  // only whether there is one; say has_value() or *r there.
  explicit operator bool() const
    requires(!std::is_same_v<T, bool>)
  {
    return has_value();
  }
  T& value() & {
    assert(has_value());
    return std::get<0>(v_);
  }
  const T& value() const& {
    assert(has_value());
    return std::get<0>(v_);
  }
  T&& value() && {
    assert(has_value());
    return std::get<0>(std::move(v_));
  }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  const Error& error() const {
    assert(!has_value());
    return std::get<1>(v_);
  }

 private:
  std::variant<T, Error> v_;
};

// Success without a value, or the Error.
template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : error_(std::move(error)) {}

  bool has_value() const { return !error_; }
  explicit operator bool() const { return has_value(); }
  const Error& error() const {
    assert(error_);
    return *error_;
  }

 private:
  std::optional<Error> error_;
};

}  // namespace mx
