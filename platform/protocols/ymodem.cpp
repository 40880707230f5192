#include "platform/protocols/ymodem.h"

#include <algorithm>
#include <cstdio>

namespace mx {

YmodemSender::YmodemSender(Port& port, Clock& clock) : XmodemSender(port, clock) {
  SetBlockSize(1024);
}

double YmodemSender::Overhead() const { return (1024.0 + 5.0 + 1.0) / 1024.0; }

int YmodemSender::SendHeaderBlock(const std::string& content) {
  const std::size_t size = std::min<std::size_t>(content.size(), 1024);
  const std::size_t blockSize = size <= 128 ? 128 : 1024;
  const int keep = BlockSize();
  SetBlockSize(static_cast<int>(blockSize));
  const int st = SendBlock(0, reinterpret_cast<const std::uint8_t*>(content.data()), size,
                           blockSize, 0x00);
  SetBlockSize(keep);
  return st;
}

int YmodemSender::Run() {
  if (int st = WaitStart(0); st != kTransferOk) return st;

  std::string header = SendName();
  header.push_back('\0');
  char fields[64];
  std::snprintf(fields, sizeof fields, "%lld %llo", static_cast<long long>(FileSize()),
                static_cast<unsigned long long>(std::max<std::int64_t>(FileMtime(), 0)));
  header += fields;
  if (int st = SendHeaderBlock(header); st != kTransferOk) return st;

  // After block 0 the receiver asks for the data with another "C".
  const Ticks stepWait = ResponseTimeout() * RetryLimit();
  if (int st = WaitStart(stepWait); st != kTransferOk)
    return st == kTransferNegotiationFailed ? kTransferTimeout : st;
  if (int st = SendData(1024); st != kTransferOk) return st;
  if (int st = SendEot(); st != kTransferOk) return st;

  // The file is complete at the receiver once it acknowledged the EOT. It
  // then asks for the next file; the empty block 0 ends the batch. A
  // receiver that leaves without that step still has the whole file.
  if (WaitStart(ResponseTimeout() * 3) == kTransferOk) SendHeaderBlock(std::string());
  return kTransferOk;
}

}  // namespace mx
