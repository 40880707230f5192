#include "protocols/ymodem.h"

#include <algorithm>
#include <cstdio>

namespace mx {

YmodemSender::YmodemSender(Port& port, Clock& clock) : XmodemSender(port, clock) {
  SetBlockSize(1024);
}

double YmodemSender::Overhead() const { return (1024.0 + 5.0 + 1.0) / 1024.0; }

TransferStatus YmodemSender::SendHeaderBlock(const std::string& content) {
  const std::size_t size = std::min<std::size_t>(content.size(), 1024);
  const std::size_t blockSize = size <= 128 ? 128 : 1024;
  const int keep = BlockSize();
  SetBlockSize(static_cast<int>(blockSize));
  const TransferStatus st = SendBlock(0, reinterpret_cast<const std::uint8_t*>(content.data()), size,
                           blockSize, 0x00);
  SetBlockSize(keep);
  return st;
}

TransferStatus YmodemSender::Run() {
  if (TransferStatus st = WaitStart(Clock::duration::zero()); st != TransferStatus::Ok) return st;

  std::string header = SendName();
  header.push_back('\0');
  char fields[64];
  std::snprintf(fields, sizeof fields, "%lld %llo", static_cast<long long>(FileSize()),
                static_cast<unsigned long long>(std::max<std::int64_t>(FileMtime(), 0)));
  header += fields;
  if (TransferStatus st = SendHeaderBlock(header); st != TransferStatus::Ok) return st;

  // After block 0 the receiver asks for the data with another "C".
  const Clock::duration stepWait = ResponseTimeout() * RetryLimit();
  if (TransferStatus st = WaitStart(stepWait); st != TransferStatus::Ok)
    return st == TransferStatus::NegotiationFailed ? TransferStatus::Timeout : st;
  if (TransferStatus st = SendData(1024); st != TransferStatus::Ok) return st;
  if (TransferStatus st = SendEot(); st != TransferStatus::Ok) return st;

  // The file is complete at the receiver once it acknowledged the EOT. It
  // then asks for the next file; the empty block 0 ends the batch. A
  // receiver that leaves without that step still has the whole file.
  if (WaitStart(ResponseTimeout() * 3) == TransferStatus::Ok) SendHeaderBlock(std::string());
  return TransferStatus::Ok;
}

}  // namespace mx
