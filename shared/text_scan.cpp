#include "shared/text_scan.h"

#include <cstring>

#include "platform/cp437.h"

namespace mx {
namespace {

// 16 bytes compared at once; GCC and Clang turn these into the machine's
// vector instructions (SSE2 on x86-64, NEON on ARM).
using Bytes16 = unsigned char __attribute__((vector_size(16)));
constexpr std::size_t kStep = 16;

Bytes16 Load(const char* p) {
  Bytes16 v;
  std::memcpy(&v, p, kStep);
  return v;
}

// The comparison results as two 64-bit halves (0xFF per matching byte).
struct Mask {
  std::uint64_t low, high;
  explicit operator bool() const { return (low | high) != 0; }
  // Index of the first matching byte; the mask must not be empty.
  std::size_t First() const {
    return low != 0 ? static_cast<std::size_t>(__builtin_ctzll(low)) / 8
                    : 8 + static_cast<std::size_t>(__builtin_ctzll(high)) / 8;
  }
  void DropFirst() {
    if (low != 0) {
      low &= ~(std::uint64_t{0xFF} << (__builtin_ctzll(low) & ~7));
    } else {
      high &= ~(std::uint64_t{0xFF} << (__builtin_ctzll(high) & ~7));
    }
  }
};

Mask ToMask(Bytes16 v) {
  Mask m;
  std::memcpy(&m.low, &v, 8);
  std::memcpy(&m.high, reinterpret_cast<const char*>(&v) + 8, 8);
  return m;
}

Bytes16 Equal(Bytes16 v, unsigned char c) { return reinterpret_cast<Bytes16>(v == c); }

std::int64_t Sum(Bytes16 v) {
  unsigned char b[kStep];
  std::memcpy(b, &v, kStep);
  std::int64_t s = 0;
  for (unsigned char x : b) s += x;
  return s;
}

// The bytes whose CP437 upper case is `upper` (the letter itself, and its
// lower-case form when it has one).
void CaseForms(unsigned char upper, unsigned char (&forms)[2]) {
  const std::uint8_t* table = UpCase437Table();
  forms[0] = forms[1] = upper;
  int n = 0;
  for (int b = 0; b < 256 && n < 2; ++b)
    if (table[b] == upper) forms[n++] = static_cast<unsigned char>(b);
}

}  // namespace

const char* FindLineBreak(const char* p, const char* end) {
  // Four steps at a time while nothing is found: long lines cost little.
  while (end - p >= static_cast<std::ptrdiff_t>(4 * kStep)) {
    const Bytes16 a = Load(p), b = Load(p + kStep), c = Load(p + 2 * kStep), d = Load(p + 3 * kStep);
    const Bytes16 any = Equal(a, '\r') | Equal(a, '\n') | Equal(b, '\r') | Equal(b, '\n') | Equal(c, '\r') |
                        Equal(c, '\n') | Equal(d, '\r') | Equal(d, '\n');
    if (ToMask(any)) break;
    p += 4 * kStep;
  }
  while (end - p >= static_cast<std::ptrdiff_t>(kStep)) {
    const Bytes16 v = Load(p);
    if (const Mask m = ToMask(Equal(v, '\r') | Equal(v, '\n'))) return p + m.First();
    p += kStep;
  }
  while (p < end && *p != '\r' && *p != '\n') ++p;
  return p;
}

std::int64_t CountLineEnds(const char* p, const char* end, char next) {
  std::int64_t count = 0;
  // A byte counter per lane, emptied before it can overflow; the load one
  // byte on tells whether a CR is the first half of a CR LF pair.
  while (end - p > static_cast<std::ptrdiff_t>(kStep)) {
    Bytes16 lanes{};
    for (int round = 0; round < 255 && end - p > static_cast<std::ptrdiff_t>(kStep); ++round, p += kStep) {
      const Bytes16 v = Load(p);
      const Bytes16 after = Load(p + 1);
      lanes -= Equal(v, '\n');
      lanes -= Equal(v, '\r') & ~Equal(after, '\n');
    }
    count += Sum(lanes);
  }
  for (; p < end; ++p) {
    if (*p == '\n') {
      ++count;
    } else if (*p == '\r') {
      const char following = p + 1 < end ? p[1] : next;
      if (following != '\n') ++count;
    }
  }
  return count;
}

CaseFreeFinder::CaseFreeFinder(std::string_view text) {
  text_.reserve(text.size());
  for (char c : text) text_ += UpCase437(c);
  CaseForms(static_cast<unsigned char>(text_.front()), first_);
  CaseForms(static_cast<unsigned char>(text_.back()), last_);
}

bool CaseFreeFinder::MatchesAt(const char* p) const {
  const std::uint8_t* table = UpCase437Table();
  for (std::size_t i = 0; i < text_.size(); ++i)
    if (table[static_cast<unsigned char>(p[i])] != static_cast<unsigned char>(text_[i])) return false;
  return true;
}

const char* CaseFreeFinder::Find(const char* p, const char* end) const {
  const std::size_t n = text_.size();
  if (end - p < static_cast<std::ptrdiff_t>(n)) return nullptr;
  const char* lastStart = end - n;  // the last place a match can begin
  // Candidates have the right first and last character; only they are
  // compared whole.
  while (lastStart - p >= static_cast<std::ptrdiff_t>(kStep)) {
    const Bytes16 head = Load(p);
    const Bytes16 tail = Load(p + n - 1);
    Mask m = ToMask((Equal(head, first_[0]) | Equal(head, first_[1])) &
                    (Equal(tail, last_[0]) | Equal(tail, last_[1])));
    while (m) {
      const char* candidate = p + m.First();
      if (MatchesAt(candidate)) return candidate;
      m.DropFirst();
    }
    p += kStep;
  }
  for (; p <= lastStart; ++p)
    if (MatchesAt(p)) return p;
  return nullptr;
}

}  // namespace mx
