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
// recorded byte stream behind it. The file, the counters, the abort hook and
// carrier checks, and the response timeout and retry limit are those of
// every line sender (line_sender.h): the response timeout, when set, wins
// over the receiver's own request, and the first packet is resent every
// few seconds (at most the response timeout) until the start timeout.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "protocols/line_sender.h"

namespace mx {

struct KermitOptions {
  // Longest packet we send (length field of a long packet: data plus block
  // check). 94 or less switches long packets off.
  int maxPacketLength = 1024;
  // Packets in flight; 1 is plain stop-and-wait.
  int windowSize = 15;
  // False on a line that strips the 8th bit: binary then needs 8th-bit
  // prefixing, and a receiver that refuses it cannot be sent to.
  bool eightBitLine = true;
  // True prefixes every C1 control (0x80-0x9F). False (the usual
  // "cautious" choice) sends them bare on an 8-bit line except those that
  // turn into NUL, the packet mark, CR, XON or XOFF when a hop strips the
  // 8th bit, and the 8-bit CSI; about a tenth fewer bytes for binary data.
  bool prefixAllC1 = false;
};

// One object sends one file: create it, set the file name and hooks,
// Transmit once, read the queries, dispose it.
class KermitSender : public LineSender {
 public:
  KermitSender(Port& port, Clock& clock, KermitOptions options = {});

  ProtocolType Type() const override { return ProtocolType::Kermit; }
  std::string ProtocolName() const override { return "Kermit"; }

  // What the Send-Init exchange settled on (valid once it has happened).
  int NegotiatedWindow() const { return window_; }
  int NegotiatedPacketLength() const { return maxPacket_; }
  int BlockCheckType() const { return checkType_; }
  bool EightBitPrefixing() const { return qbin_ != 0; }
  bool RepeatCounts() const { return rept_ != 0; }
  bool AttributesUsed() const { return attributes_; }
  // The text of the receiver's error packet, when it sent one.
  const std::string& PeerMessage() const { return peerMessage_; }

 protected:
  TransferStatus Run() override;
  // Binary data grows by about a quarter through control prefixing, plus
  // the packet framing.
  double Overhead() const override { return 1.25 + 16.0 / (maxData_ > 0 ? maxData_ : 1); }
  // An error packet for the endings the receiver would otherwise only learn
  // of from its own timeouts.
  void AbandonTransfer(TransferStatus result) override;

 private:
  struct Slot {
    std::string frame;          // the packet as sent, for resending
    Clock::time_point sentAt;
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

  std::optional<TransferStatus> SendInit();
  void ApplyPeerInit(std::string_view d);
  // Queues one packet of the given type and waits until it and everything
  // before it is acknowledged.
  std::optional<TransferStatus> SendAndWait(char type, std::string_view data);
  std::optional<TransferStatus> SendFileData();
  void SendError(std::string_view text);

  // The window machinery.
  int Outstanding() const { return (nextSeq_ - low_ + 64) % 64; }
  bool InWindow(int seq) const { return ((seq - low_ + 64) % 64) < Outstanding(); }
  void Queue(char type, std::string_view data, std::int64_t fileBytes);
  void Resend(int seq);
  // Reads and handles what has arrived; a status to end with, or none.
  std::optional<TransferStatus> HandleInput();
  std::optional<TransferStatus> HandlePacket(const Packet& p);
  // Timeouts, resends, abort, carrier and the status window; a status to
  // end with, or none.
  std::optional<TransferStatus> CheckTimers();
  void Slide();
  bool ParseByte(std::uint8_t c, Packet& out);
  void WaitForWork(std::size_t room);

  std::string Frame(char type, int seq, std::string_view data) const;
  void Check(std::string_view bytes, std::string& out, int type) const;
  bool VerifyCheck(std::string_view covered, std::string_view check, int type) const;
  std::string EncodeText(std::string_view text) const;
  std::string DecodeText(std::string_view data) const;
  // Encodes file bytes into `out` until the data field is full; the file
  // bytes taken, or -1 on a read error.
  std::int64_t FillData(std::string& out);
  void BuildEncodeTable();
  // False at the end of the file or on a read error (readError_).
  bool RefillFile();
  std::string Attributes() const;
  // The wait for an answer, and for each try of the first packet.
  Clock::duration Timeout() const;
  Clock::duration StartWait() const;

  KermitOptions opt_;

  // Negotiated values.
  int checkType_ = 1;
  int maxPacket_ = 94;  // length field limit
  int maxData_ = 0;     // data field limit
  int window_ = 1;
  int retryCap_ = 10;      // resends of a packet; lowered for the closing packets once the outcome is known
  int startRetries_ = 11;  // resends of the first packet
  std::uint8_t qbin_ = 0;  // 0: no 8th-bit prefixing
  std::uint8_t rept_ = 0;  // 0: no repeat counts
  std::uint8_t qctl_ = '#';
  std::uint8_t peerQctl_ = '#';
  std::uint8_t eol_ = '\r';
  int npad_ = 0;
  std::uint8_t padc_ = 0;
  std::chrono::seconds peerTime_{0};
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
  std::vector<std::uint8_t> buf_;
  std::size_t bufPos_ = 0;
  std::size_t bufLen_ = 0;
  std::int64_t readPos_ = 0;  // file offset of the next refill
  bool fileEof_ = false;
  bool readError_ = false;
  // Encoded form of each byte value (up to 3 characters) for the settings.
  std::array<std::array<char, 4>, 256> enc_{};
  std::array<std::uint8_t, 256> encLen_{};

  bool peerInterrupt_ = false;
  std::string peerMessage_;
};

}  // namespace mx
