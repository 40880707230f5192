#pragma once
// XMODEM sender (Forsberg's XMODEM/YMODEM description): 128-byte blocks,
// CRC-16 when the receiver starts with "C", the 8-bit checksum when it starts
// with NAK. The block engine here also serves YMODEM (ymodem.h).
//
//   block:  SOH|STX  number  255-number  data[128|1024]  check
//   check:  CRC-16/XMODEM high byte, low byte   or   sum of data mod 256
//
// The receiver answers each block with ACK or NAK; two CANs in a row cancel.
// A block is sent at most RetryLimit() times, each time waiting the
// block-wait time for an answer.
#include <cstdint>
#include <string>
#include <vector>

#include "protocols/line_sender.h"

namespace mx {

class XmodemSender : public LineSender {
 public:
  XmodemSender(Port& port, Clock& clock);

  // How long to wait for the answer to a block (the door sets 182 ticks).
  void SetBlockWait(Clock::duration t) { SetResponseTimeout(t); }

  ProtocolType Type() const override { return ProtocolType::Xmodem; }
  std::string ProtocolName() const override { return "Xmodem"; }
  // True once the receiver asked for CRC-16 rather than the checksum.
  bool UsingCrc() const { return crc_; }

 protected:
  TransferStatus Run() override;
  double Overhead() const override;

  // Waits for the receiver's "C" or NAK that starts a file (or a batch
  // step); sets the check mode from it. A zero `limit` waits the start
  // timeout.
  TransferStatus WaitStart(Clock::duration limit);
  // Sends one block of 128 or 1024 bytes (shorter data is padded with
  // `pad`) until it is acknowledged.
  TransferStatus SendBlock(std::uint8_t number, const std::uint8_t* data, std::size_t size,
                std::size_t blockSize, std::uint8_t pad);
  // Sends the file's data as blocks numbered from 1; blocks of `bigBlock`
  // bytes, with a 128-byte block where no more than 128 bytes remain.
  TransferStatus SendData(std::size_t bigBlock);
  // Ends the file with EOT until it is acknowledged.
  TransferStatus SendEot();

 private:
  bool crc_ = true;
  std::vector<std::uint8_t> frame_;
  std::vector<std::uint8_t> data_;
};

}  // namespace mx
