#include "door/archive/string_list.h"

#include <algorithm>

namespace mx {

void StringList::Add(std::string text) {
  if (text.size() > kMaxEntry) text.resize(kMaxEntry);
  longest_ = std::max(longest_, text.size());
  entries_.push_back(std::move(text));
}

bool StringList::Next(std::string& out) {
  if (cursor_ >= entries_.size()) {
    out.clear();
    return false;
  }
  out = entries_[cursor_++];
  return true;
}

bool StringList::Get(std::size_t n, std::string& out) {
  if (n >= entries_.size()) {
    out.clear();
    return false;
  }
  out = entries_[n];
  cursor_ = n + 1;
  return true;
}

void StringList::Clear() {
  entries_.clear();
  entries_.shrink_to_fit();
  cursor_ = 0;
  longest_ = 0;
}

}  // namespace mx
