#include "door/archive/entry_names.h"

#include <algorithm>
#include <vector>

namespace mx {

namespace {

constexpr std::size_t kLinuxNameMax = 255;

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// "*" and "?" against the whole of `name`, with backtracking to the last
// star only: linear in practice, never exponential.
bool GlobMatch(std::string_view name, std::string_view mask) {
  std::size_t n = 0, m = 0, starM = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (m < mask.size() && (mask[m] == '?' || Upper(mask[m]) == Upper(name[n]))) {
      ++n;
      ++m;
    } else if (m < mask.size() && mask[m] == '*') {
      starM = m++;
      starN = n;
    } else if (starM != std::string_view::npos) {
      m = starM + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  return m == mask.size();
}

}  // namespace

std::string_view FinalNamePart(std::string_view whole) {
  const std::size_t slash = whole.find_last_of('/');
  return slash == std::string_view::npos ? whole : whole.substr(slash + 1);
}

bool SameWholeName(std::string_view typed, std::string_view whole, bool anyCase) {
  if (typed.size() != whole.size()) return false;
  for (std::size_t i = 0; i < typed.size(); ++i) {
    char a = typed[i] == '\\' ? '/' : typed[i];
    char b = whole[i] == '\\' ? '/' : whole[i];
    if (anyCase) {
      a = Upper(a);
      b = Upper(b);
    }
    if (a != b) return false;
  }
  return true;
}

bool FinalNameMatches(std::string_view finalName, std::string_view mask) {
  if (mask == "*.*") return true;
  if (GlobMatch(finalName, mask)) return true;
  return mask.ends_with(".*") && finalName.find('.') == std::string_view::npos &&
         GlobMatch(finalName, mask.substr(0, mask.size() - 2));
}

std::string SafeFileName(std::string_view finalName) {
  std::string name(finalName);
  for (char& c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 32 || u == 127 || c == '/') c = '_';
  }
  if (name.empty() || name == "." || name == "..") return "_";
  if (name.size() > kLinuxNameMax) {
    const std::size_t dot = name.find_last_of('.');
    const std::size_t extLength = dot == std::string::npos ? 0 : name.size() - dot;
    if (extLength > 0 && extLength < 16) {
      name = name.substr(0, kLinuxNameMax - extLength) + name.substr(dot);
    } else {
      name.resize(kLinuxNameMax);
    }
    // A cut in the middle of a UTF-8 character would leave half of it.
    while (!name.empty() && (static_cast<unsigned char>(name.back()) & 0xC0) == 0x80) name.pop_back();
    if (!name.empty() && static_cast<unsigned char>(name.back()) >= 0xC0) name.pop_back();
  }
  return name;
}

std::string SafeRelativePath(std::string_view whole) {
  std::string out;
  std::size_t start = 0;
  while (start <= whole.size()) {
    std::size_t end = whole.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = whole.size();
    const std::string_view part = whole.substr(start, end - start);
    if (!part.empty() && part != ".") {
      if (!out.empty()) out += '/';
      out += SafeFileName(part);
    }
    start = end + 1;
  }
  return out.empty() ? "_" : out;
}

std::string NumberedName(std::string_view name, int k) {
  const std::string tag = "~" + std::to_string(k);
  const std::size_t dot = name.find_last_of('.');
  std::string base(dot == std::string_view::npos || dot == 0 ? name : name.substr(0, dot));
  const std::string ext(dot == std::string_view::npos || dot == 0 ? std::string_view() : name.substr(dot));
  if (base.size() + tag.size() + ext.size() > kLinuxNameMax) base.resize(kLinuxNameMax - tag.size() - std::min(ext.size(), kLinuxNameMax / 2));
  return base + tag + ext.substr(0, kLinuxNameMax - base.size() - tag.size());
}

}  // namespace mx
