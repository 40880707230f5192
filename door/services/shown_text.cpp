#include "door/services/shown_text.h"

#include <algorithm>
#include <vector>

namespace mx {

std::string PlainShown(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    auto b = static_cast<unsigned char>(c);
    if (b < 32 || b == 127) c = '?';
  }
  return out;
}

std::string NoDoorCodes(std::string_view text) {
  std::string out = PlainShown(text);
  // Left to right, as DoorWrite reads codes: an "@" that no longer opens a
  // code cannot be the end of another one either.
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (out[i] != '@') continue;
    const bool opens = (i + 2 < out.size() && out[i + 2] == '@') || (i + 3 < out.size() && out[i + 3] == '@');
    if (opens) out[i] = '?';
  }
  return out;
}

void WriteWithValues(DoorIo& io, std::string_view templ, std::initializer_list<ShownValue> values) {
  struct Place {
    std::size_t pos;
    const ShownValue* value;
  };
  std::vector<Place> places;
  for (const ShownValue& v : values) {
    if (v.macro.empty()) continue;
    std::size_t pos = templ.find(v.macro);
    if (pos == std::string_view::npos) continue;
    // Two macros can never share text of the prompt: the first one found
    // wins, as with macros replaced one after another.
    bool overlaps = std::any_of(places.begin(), places.end(), [&](const Place& p) {
      return pos < p.pos + p.value->macro.size() && p.pos < pos + v.macro.size();
    });
    if (!overlaps) places.push_back({pos, &v});
  }
  std::sort(places.begin(), places.end(), [](const Place& a, const Place& b) { return a.pos < b.pos; });
  std::size_t at = 0;
  for (const Place& p : places) {
    if (p.pos > at) io.DoorWrite(templ.substr(at, p.pos - at));
    if (!p.value->value.empty()) io.SendText(PlainShown(p.value->value), true);
    at = p.pos + p.value->macro.size();
  }
  if (at < templ.size()) io.DoorWrite(templ.substr(at));
}

}  // namespace mx
