#pragma once
// Byte scans over text files, the inner loops of the text reader, its line
// index and the T command's search. Lines end at CR LF, at LF alone and at
// CR alone (a CR LF pair is one line end); what follows a Ctrl-Z is no
// longer text. Each scan works on a whole buffer at a time, 16 bytes a step.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace mx {

inline constexpr char kTextEndByte = 0x1A;  // Ctrl-Z: the end of a DOS text file

// The first CR or LF in [p, end); end when there is none.
const char* FindLineBreak(const char* p, const char* end);

// The line ends in [p, end): every LF, and every CR that no LF follows.
// `next` is the byte after `end` (0 when the text ends there).
std::int64_t CountLineEnds(const char* p, const char* end, char next);

// Finds an upper-case text in CP437 text of any case (the code page 437
// upper-case table: a..z and the accented letters with an upper-case form).
class CaseFreeFinder {
 public:
  // `text` is upper-cased here; it must not be empty.
  explicit CaseFreeFinder(std::string_view text);
  // The first match that lies wholly in [p, end); nullptr when none.
  const char* Find(const char* p, const char* end) const;
  std::size_t size() const { return text_.size(); }

 private:
  bool MatchesAt(const char* p) const;
  std::string text_;
  // The bytes whose upper case is the first / the last character.
  unsigned char first_[2];
  unsigned char last_[2];
};

}  // namespace mx
