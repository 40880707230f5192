#pragma once
// Debian tools the tests and benchmarks run, and quoting values for the
// shell lines they build.
#include <string>
#include <string_view>

namespace mx::test {

// True when `program` is found on PATH.
bool ToolInstalled(std::string_view program);

// Throws (failing the test that needs it) when `program` is missing, naming
// the Debian package to install when given: a missing tool is never a
// silent skip.
void RequireTool(std::string_view program, std::string_view package = {});

// One shell word for any value: single-quoted, each "'" written as '\''.
std::string ShellQuote(const std::string& value);

}  // namespace mx::test
