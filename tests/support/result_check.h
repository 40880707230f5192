#pragma once
// A Result a test expects to hold a value: the value, or, for an error, a
// failure of the test naming the error and T's default value, so a test
// never reads a value that is not there.
#include <gtest/gtest.h>

#include <utility>

#include "platform/result.h"

namespace mx::test {

template <typename T>
T Ok(Result<T> result) {
  if (!result.has_value()) {
    ADD_FAILURE() << "unexpected error: " << result.error().message();
    return T{};
  }
  return std::move(result).value();
}

inline void Ok(const Result<void>& result) {
  if (!result) ADD_FAILURE() << "unexpected error: " << result.error().message();
}

}  // namespace mx::test
