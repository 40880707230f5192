// The key decoder over any bytes from a terminal. Promises checked: bytes
// fed all at once or one at a time (at the same moment) give the same keys;
// no more keys come out than bytes went in; once the escape pause has
// passed nothing is left pending (an unfinished sequence is given up).
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "platform/keyboard.h"

namespace {

using namespace mx;

std::vector<Key> Drain(KeyDecoder& d, std::chrono::milliseconds now, std::size_t limit) {
  std::vector<Key> keys;
  while (auto k = d.Next(now)) {
    keys.push_back(*k);
    MX_FUZZ_CHECK(keys.size() <= limit, "no more keys than bytes");
  }
  return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  constexpr std::chrono::milliseconds kAt(1000);
  const std::chrono::milliseconds later = kAt + KeyDecoder::kEscapePause + std::chrono::milliseconds(1);

  KeyDecoder whole;
  whole.Feed(bytes, kAt);
  std::vector<Key> a = Drain(whole, kAt, size);
  for (const Key& k : Drain(whole, later, size)) a.push_back(k);
  MX_FUZZ_CHECK(!whole.Pending(), "nothing stays pending after the pause");

  KeyDecoder pieces;
  std::vector<Key> b;
  for (char c : bytes) {
    pieces.Feed(std::string_view(&c, 1), kAt);
  }
  b = Drain(pieces, kAt, size);
  for (const Key& k : Drain(pieces, later, size)) b.push_back(k);
  MX_FUZZ_CHECK(!pieces.Pending(), "nothing stays pending after the pause");
  MX_FUZZ_CHECK(a == b, "bytes in pieces decode as the whole");
  MX_FUZZ_CHECK(a.size() <= size, "no more keys than bytes");
  return 0;
}
