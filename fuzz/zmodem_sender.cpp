// The ZMODEM sender against a receiver scripted from the input
// (sender_target.h says what is checked).
#include <cstddef>
#include <cstdint>

#include "protocols/zmodem.h"
#include "sender_target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  mx::fuzz::SendAgainstScript<mx::ZmodemSender>(data, size);
  return 0;
}
