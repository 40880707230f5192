#pragma once
// ZMODEM sender for one file (Forsberg's ZMODEM description).
//
//   hex header:     ZPAD ZPAD ZDLE 'B' type p0 p1 p2 p3 crc16-hi crc16-lo CR LF [XON]
//                   (every byte after 'B' as two lower-case hex digits)
//   binary header:  ZPAD ZDLE 'A' type p0..p3 crc16-hi crc16-lo     (CRC-16)
//                   ZPAD ZDLE 'C' type p0..p3 crc32 (low byte first) (CRC-32)
//   data subpacket: data ZDLE end crc, end one of ZCRCE ZCRCG ZCRCQ ZCRCW,
//                   the CRC over data and end
//
// p0..p3 hold a file position, low byte first, or the flags ZF3 ZF2 ZF1 ZF0.
// Everything after the ZDLE of a binary header is ZDLE-escaped.
//
// The conversation: ZRQINIT -> ZRINIT (the receiver's abilities), ZFILE with
// the name subpacket -> ZRPOS (where to start: 0, or a crash-recovery offset)
// or ZSKIP, ZDATA and subpackets, ZEOF -> ZRINIT, ZFIN -> ZFIN, "OO".
// An error at the receiver comes back as ZRPOS with the position it holds;
// the sender goes back there.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "protocols/line_sender.h"

namespace mx {

class ZmodemSender : public LineSender {
 public:
  ZmodemSender(Port& port, Clock& clock);

  ProtocolType Type() const override { return ProtocolType::Zmodem; }
  std::string ProtocolName() const override { return "Zmodem"; }

  // Bytes sent without the receiver's acknowledgement before the sender
  // stops to wait for one (0: no limit while the receiver can take a full
  // stream). The receiver's own buffer size, when it gives one, is also
  // honoured.
  void SetWindow(std::uint32_t bytes) { window_ = bytes; }
  // Escape every control character, whatever the receiver asks.
  void SetEscapeControls(bool on) { forceEscCtl_ = on; }

  // The receiver's ZRINIT flags, for tests and the log.
  std::uint8_t ReceiverFlags() const { return rxFlags_; }

 protected:
  TransferStatus Run() override;
  double Overhead() const override { return 1.04; }

 private:
  struct Header {
    int type = -1;
    std::array<std::uint8_t, 4> p{};
    std::uint32_t Position() const;
  };

  // ReadHeader results besides a frame type.
  static constexpr int kHdrTimeout = -1;
  static constexpr int kHdrStopped = -2;    // see StopStatus()
  static constexpr int kHdrCancelled = -3;  // the receiver sent its cancel
  static constexpr int kHdrBad = -4;        // a damaged header

  // The data phase of one file, from the receiver's first ZRPOS to its
  // ZRINIT after our ZEOF (zmodem.cpp).
  class DataPhase;

  TransferStatus Negotiate();
  TransferStatus SendFileHeader();
  TransferStatus SendFileData(std::int64_t start);
  // Answers the receiver's ZCRC: the CRC-32 of the file's first `count`
  // bytes (0: all of it).
  TransferStatus SendFileCrc(std::int64_t count);
  TransferStatus Finish();

  // Reads the next header; `havePad` when its first ZPAD was read already.
  int ReadHeader(Clock::duration timeout, Header& h, bool havePad = false);
  int ReadEscaped(Clock::duration timeout);
  // Looks at what the receiver sent while the sender streams, without
  // waiting when nothing came. Returns a frame type, 0 or below when nothing
  // counts (kHdrCancelled/kHdrStopped are passed on).
  int CheckReverse(Header& h);

  bool SendHexHeader(int type, const std::array<std::uint8_t, 4>& p);
  void AppendHexHeader(int type, const std::array<std::uint8_t, 4>& p, bool xon);
  bool SendBinaryHeader(int type, const std::array<std::uint8_t, 4>& p);
  // The same header added to the output being gathered (out_).
  void AppendBinaryHeader(int type, const std::array<std::uint8_t, 4>& p);
  void AppendEscaped(std::uint8_t c);
  void AppendSubpacket(const std::uint8_t* data, std::size_t size, std::uint8_t end);
  void BuildEscapeTable(bool escapeControls);

  static std::array<std::uint8_t, 4> PosBytes(std::int64_t pos);

  std::uint32_t window_ = 0;
  bool forceEscCtl_ = false;
  std::uint8_t rxFlags_ = 0;
  std::uint32_t rxBufSize_ = 0;
  bool crc32_ = false;
  std::array<bool, 256> escape_{};
  std::uint8_t lastSent_ = 0;
  std::vector<std::uint8_t> out_;
  int canRun_ = 0;  // CANs in a row seen outside headers
};

}  // namespace mx
