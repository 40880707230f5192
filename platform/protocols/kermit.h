#pragma once
// Kermit sender: one file to the caller's receiving Kermit.
//
// What it speaks (Kermit Protocol Manual, sixth edition, and the windowing
// definition that it includes):
//  - Send-Init exchange (S) with type-1 block check, then F (file name),
//    A (attributes: exact and kilobyte size, modification date, binary type)
//    when the receiver takes attribute packets, D data, Z end of file and
//    B end of batch;
//  - control prefixing of C0, DEL, 0xFF and the troublesome C1 controls
//    (all C1 on request); 8th-bit prefixing only when
//    the line is 7-bit or the receiver asks for it (binary goes through
//    unprefixed on an 8-bit line); repeat-count compression;
//  - block check type 3 (CRC-16) when the receiver agrees, else type 1;
//  - long packets up to the configured length (1024 by default) and sliding
//    windows of up to 15 packets, each limited to what the receiver offers;
//  - selective retransmission of NAKed packets, of the oldest unacknowledged
//    packet on a timeout, and once when a later ACK shows its ACK was lost.
// Streaming is never offered.
//
// All state lives in this object; the line is reached only through the Port
// and time only through the Clock, so a test can put any receiver, relay or
// recorded byte stream behind it.
#include <array>
#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/port.h"
#include "platform/protocols/file_transfer.h"

namespace mx {

struct KermitOptions {
  // Longest packet we send (length field of a long packet: data plus block
  // check). 94 or less switches long packets off.
  int maxPacketLength = 1024;
  // Packets in flight; 1 is plain stop-and-wait.
  int windowSize = 15;
  // Seconds to wait for an answer; 0 takes the receiver's own request (and
  // kDefaultTimeout when it names none).
  int timeoutSeconds = 0;
  // Resends of one packet before the transfer is given up.
  int retryLimit = 10;
  // The first packet waits for the caller to start the receiver: its own
  // wait and resend count.
  int startTimeoutSeconds = 5;
  int startRetryLimit = 12;
  // False on a line that strips the 8th bit: binary then needs 8th-bit
  // prefixing, and a receiver that refuses it cannot be sent to.
  bool eightBitLine = true;
  // True prefixes every C1 control (0x80-0x9F). False (the usual
  // "cautious" choice) sends them bare on an 8-bit line except those that
  // turn into NUL, the packet mark, CR, XON or XOFF when a hop strips the
  // 8th bit, and the 8-bit CSI; about a tenth fewer bytes for binary data.
  bool prefixAllC1 = false;

  static constexpr int kDefaultTimeout = 10;
};

// One object sends one file: create it, set the file name and hooks,
// Transmit once, read the queries, dispose it.
class KermitSender : public FileTransfer {
 public:
  KermitSender(Port& port, Clock& clock, KermitOptions options = {});
  ~KermitSender() override;
  KermitSender(const KermitSender&) = delete;
  KermitSender& operator=(const KermitSender&) = delete;

  int Transmit() override;

  std::int64_t BytesTransferred() const override { return bytesAcked_; }
  std::int64_t BytesRemaining() const override {
    return fileSize_ > bytesAcked_ ? fileSize_ - bytesAcked_ : 0;
  }
  Ticks ElapsedTicks() const override;
  // The data field a packet carries at most; the block number counts the
  // bytes delivered in such blocks, so that it matches total / block size.
  int BlockSize() const override { return maxData_; }
  std::int64_t BlockNumber() const override {
    return maxData_ > 0 ? (bytesAcked_ + maxData_ - 1) / maxData_ : 0;
  }
  int TotalErrors() const override { return errors_; }
  ProtocolType Type() const override { return ProtocolType::Kermit; }
  std::string ProtocolName() const override { return "Kermit"; }
  int Status() const override { return status_; }
  std::int64_t EstimateSeconds(std::int64_t bytes) const override;

  // What the Send-Init exchange settled on (valid once it has happened).
  int NegotiatedWindow() const { return window_; }
  int NegotiatedPacketLength() const { return maxPacket_; }
  int BlockCheckType() const { return checkType_; }
  bool EightBitPrefixing() const { return qbin_ != 0; }
  bool RepeatCounts() const { return rept_ != 0; }
  bool AttributesUsed() const { return attributes_; }
  // The text of the receiver's error packet, when it sent one.
  const std::string& PeerMessage() const { return peerMessage_; }

 private:
  struct Slot {
    std::string frame;          // the packet as sent, for resending
    Ticks sentAt = 0;
    int retries = 0;
    std::int64_t fileBytes = 0;  // file bytes the packet carries
    bool acked = false;
    char type = 0;
    std::string ackData;        // data of its ACK (decoded)
  };
  struct Packet {
    char type = 0;
    int seq = 0;
    std::string data;  // still encoded
  };

  int Run();
  int SendInit();
  void ApplyPeerInit(std::string_view d);
  // Queues one packet of the given type and waits until it and everything
  // before it is acknowledged.
  int SendAndWait(char type, std::string_view data);
  int SendFileData();
  int Interrupted(int status);
  void SendError(std::string_view text);

  // The window machinery.
  int Outstanding() const { return (nextSeq_ - low_ + 64) % 64; }
  bool InWindow(int seq) const { return ((seq - low_ + 64) % 64) < Outstanding(); }
  void Queue(char type, std::string_view data, std::int64_t fileBytes);
  void Resend(int seq);
  // Reads and handles what has arrived; returns a status to end with, or -1.
  int HandleInput();
  int HandlePacket(const Packet& p);
  // Timeouts, resends, abort and carrier; returns a status to end with, or -1.
  int CheckTimers();
  void Slide();
  bool ParseByte(std::uint8_t c, Packet& out);
  void WaitForWork(std::size_t room);

  std::string Frame(char type, int seq, std::string_view data) const;
  void Check(std::string_view bytes, std::string& out, int type) const;
  bool VerifyCheck(std::string_view covered, std::string_view check, int type) const;
  std::string EncodeText(std::string_view text) const;
  std::string DecodeText(std::string_view data) const;
  // Encodes file bytes into `out` until the data field is full.
  std::int64_t FillData(std::string& out);
  void BuildEncodeTable();
  bool RefillFile();
  std::string Attributes() const;
  Ticks Timeout() const;

  Port& port_;
  Clock& clock_;
  KermitOptions opt_;

  // Negotiated values.
  int checkType_ = 1;
  int maxPacket_ = 94;  // length field limit
  int maxData_ = 0;     // data field limit
  int window_ = 1;
  int retryLimit_ = 10;  // lowered for the closing packets once the outcome is known
  std::uint8_t qbin_ = 0;  // 0: no 8th-bit prefixing
  std::uint8_t rept_ = 0;  // 0: no repeat counts
  std::uint8_t qctl_ = '#';
  std::uint8_t peerQctl_ = '#';
  std::uint8_t eol_ = '\r';
  int npad_ = 0;
  std::uint8_t padc_ = 0;
  int peerTime_ = 0;
  bool attributes_ = false;
  bool started_ = false;  // past the Send-Init exchange

  // Window.
  std::array<Slot, 64> slots_{};
  int low_ = 0;
  int nextSeq_ = 0;
  std::size_t lastOutUsed_ = 0;  // output queue level at the last timer check

  // Receive parser.
  std::string rx_;
  bool inPacket_ = false;
  std::size_t rxNeed_ = 0;

  // File.
  std::ifstream file_;
  std::vector<char> buf_;
  std::size_t bufPos_ = 0;
  std::size_t bufLen_ = 0;
  bool fileEof_ = false;
  std::int64_t fileSize_ = 0;
  std::int64_t bytesAcked_ = 0;
  std::int64_t fileTime_ = 0;  // seconds since the epoch, -1 unknown
  // Encoded form of each byte value (up to 3 characters) for the settings.
  std::array<std::array<char, 4>, 256> enc_{};
  std::array<std::uint8_t, 256> encLen_{};

  Ticks start_ = 0;
  Ticks end_ = 0;
  bool peerInterrupt_ = false;
  Ticks lastCheck_ = -1;  // tick of the last carrier, abort and status check
  int errors_ = 0;
  int status_ = kTransferOk;
  bool running_ = false;
  std::string peerMessage_;
};

}  // namespace mx
