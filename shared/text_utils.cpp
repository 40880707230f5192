#include "shared/text_utils.h"

#include <algorithm>
#include <cstdio>
#include <limits>

namespace mx {

void ReplaceMacro(std::string& text, std::string_view macro, std::string_view value) {
  macro = macro.substr(0, 30);
  if (macro.empty()) return;
  auto at = text.find(macro);
  if (at == std::string::npos) return;
  text.replace(at, macro.size(), value);
  if (text.size() > kMaxText) text.resize(kMaxText);
}

namespace {

bool PartMatches(std::string_view name, std::string_view mask) {
  if (mask.empty()) return true;
  for (std::size_t i = 0; i < mask.size(); ++i) {
    char m = mask[i];
    if (m == '*') return true;
    if (i >= name.size()) return false;
    if (m != '?' && m != name[i]) return false;
    if (i + 1 == mask.size() && name.size() != i + 1) return false;
  }
  return true;
}

void Split(std::string_view s, std::string_view& base, std::string_view& ext) {
  auto dot = s.find('.');
  if (dot == std::string_view::npos) {
    base = s;
    ext = {};
  } else {
    base = s.substr(0, dot);
    ext = s.substr(dot + 1);
  }
}

}  // namespace

bool WildcardMatch(std::string_view name, std::string_view mask) {
  name = name.substr(0, 12);
  mask = mask.substr(0, 12);
  if (mask == "*.*") return true;
  std::string_view nameBase, nameExt, maskBase, maskExt;
  Split(name, nameBase, nameExt);
  Split(mask, maskBase, maskExt);
  return PartMatches(nameBase, maskBase) && PartMatches(nameExt, maskExt);
}

std::int32_t StrToLong(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i == text.size()) return 0;
  std::int64_t value = 0;
  for (; i < text.size(); ++i) {
    if (!IsDigit(text[i])) return 0;
    value = value * 10 + (text[i] - '0');
    if (value > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1) return 0;
  }
  if (negative) value = -value;
  if (value > std::numeric_limits<std::int32_t>::max()) return 0;
  return static_cast<std::int32_t>(value);
}

std::string SecondsToClock(std::chrono::seconds time) {
  const std::int64_t seconds = std::max<std::int64_t>(time.count(), 0);
  char text[32];
  std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
  return std::string(text).substr(0, 8);
}

std::string NumberField(std::int64_t number, int width) {
  std::string text = std::to_string(number);
  if (width > 0 && text.size() < static_cast<std::size_t>(width)) text.append(static_cast<std::size_t>(width) - text.size(), ' ');
  return text;
}

std::string PercentNumber(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%3.1f", value);
  return text;
}

void ReplaceChar(std::string& text, char from, char to) {
  for (char& c : text) {
    if (c == from) c = to;
  }
}

std::string TabSpaces(int position) {
  int used = position % 8;
  if (used < 0) used += 8;
  return std::string(static_cast<std::size_t>(8 - used), ' ');
}

std::string UpperAscii(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = UpperAscii(c);
  return upper;
}

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

}  // namespace mx
