// The MXRIGHTS.TXT parser over any text. Promise checked: every line is
// either read exactly or reported. A text that parses has, in each line
// that is not blank or a comment, a known key given once, "=", and a value
// of digits only whose number is the one taken; a text that is refused
// names the first line that breaks that rule.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "shared/rights_file.h"

namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace mx;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const Result<LevelThresholds> parsed = ParseLevelThresholds(text);
  const std::string error = parsed ? std::string() : parsed.error().message();

  // The first line that is not read exactly, with what it sets otherwise.
  std::optional<long> sysop, download;
  int firstBad = 0;
  int number = 0;
  for (std::string_view rest = text; !rest.empty() && firstBad == 0;) {
    const std::size_t end = rest.find('\n');
    const std::string_view line = Trim(rest.substr(0, end));
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    ++number;
    if (line.empty() || line.front() == '#' || line.front() == ';') continue;
    const std::size_t eq = line.find('=');
    const std::string key = eq == std::string_view::npos ? "" : Lower(Trim(line.substr(0, eq)));
    const std::string_view value = eq == std::string_view::npos ? "" : Trim(line.substr(eq + 1));
    bool digits = !value.empty() && value.size() <= 9;
    long n = 0;
    for (const char c : value) {
      if (c < '0' || c > '9') digits = false;
      if (digits) n = n * 10 + (c - '0');
    }
    std::optional<long>* slot = key == "sysoplevel" ? &sysop : key == "downloadlevel" ? &download : nullptr;
    if (!digits || slot == nullptr || *slot) {
      firstBad = number;
      break;
    }
    *slot = n;
  }

  if (firstBad == 0) {
    MX_FUZZ_CHECK(parsed.has_value(), "a text of readable lines parses");
    MX_FUZZ_CHECK(parsed->sysop == sysop && parsed->download == download, "each level is the number written");
  } else {
    MX_FUZZ_CHECK(!parsed.has_value(), "a line not read exactly is refused");
    const std::string where = "MXRIGHTS.TXT line " + std::to_string(firstBad) + ": ";
    MX_FUZZ_CHECK(error.starts_with(where), "the refusal names the first unreadable line");
    MX_FUZZ_CHECK(error.find('\0') == std::string::npos, "the message carries no NUL");
  }
  return 0;
}
