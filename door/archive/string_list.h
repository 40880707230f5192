#pragma once
// An ordered list of texts of up to 255 characters with a read cursor, as
// the door keeps ExtractedFiles: Add/AddCopy append, First/Next walk, Get
// picks by number. It also tracks the count and the longest entry's length.
// A plain value: copying copies the entries and the cursor.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace mx {

class StringList {
 public:
  static constexpr std::size_t kMaxEntry = 255;

  // Appends `text` (cut to 255 characters), taking it over.
  void Add(std::string text);
  // Appends a copy of `text`.
  void AddCopy(std::string_view text) { Add(std::string(text.substr(0, kMaxEntry))); }

  // Cursor to the first entry.
  void First() { cursor_ = 0; }
  // The cursor's entry into `out`, cursor advanced, true; at the end false
  // and `out` empty.
  bool Next(std::string& out);
  // Entry n, counted from 0, into `out`; the cursor then stands on the entry
  // after it. False and `out` empty when the list has n entries or fewer.
  bool Get(std::size_t n, std::string& out);

  // Every entry freed; the list is empty again.
  void Clear();

  std::size_t Count() const { return entries_.size(); }
  bool Empty() const { return entries_.empty(); }
  std::size_t Longest() const { return longest_; }

  // Read-only walk that leaves the cursor alone.
  std::vector<std::string>::const_iterator begin() const { return entries_.begin(); }
  std::vector<std::string>::const_iterator end() const { return entries_.end(); }

 private:
  std::vector<std::string> entries_;
  std::size_t cursor_ = 0;
  std::size_t longest_ = 0;
};

}  // namespace mx
