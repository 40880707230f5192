#pragma once
// YMODEM batch sender (Forsberg's XMODEM/YMODEM description) for one file:
// block 0 with the file's name, size and modification time, the data in
// 1024-byte blocks with CRC-16, EOT, and the empty block 0 that ends the
// batch.
//
//   block 0: name NUL size(decimal) SP mtime(octal) NUL ... padded with NUL
#include <string>

#include "protocols/xmodem.h"

namespace mx {

class YmodemSender : public XmodemSender {
 public:
  YmodemSender(Port& port, Clock& clock);

  ProtocolType Type() const override { return ProtocolType::Ymodem; }
  std::string ProtocolName() const override { return "Ymodem"; }

 protected:
  TransferStatus Run() override;
  double Overhead() const override;

 private:
  TransferStatus SendHeaderBlock(const std::string& content);
};

}  // namespace mx
