#include "protocols/kermit.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace mx {

namespace {

// Packet layout (every field a printable character):
//
//   normal:  MARK LEN SEQ TYPE DATA... CHECK EOL
//   long:    MARK ' ' SEQ TYPE LENX1 LENX2 HCHECK DATA... CHECK EOL
//
// LEN counts SEQ through CHECK (at most 94); a blank LEN announces a long
// packet whose length LENX1 * 95 + LENX2 counts DATA and CHECK, and HCHECK
// is a type-1 check of LEN..LENX2. CHECK covers LEN through the last data
// character and is 1 (sum), 2 (12-bit sum) or 3 (CRC-16) characters.
constexpr std::uint8_t kMark = 0x01;
constexpr int kMaxNormalLen = 94;
constexpr int kMaxLongLen = 95 * 95 - 1;

// Send-Init capability bits (first CAPAS character, after unchar).
constexpr int kCapaContinue = 0x01;
constexpr int kCapaLongPackets = 0x02;
constexpr int kCapaWindows = 0x04;
constexpr int kCapaAttributes = 0x08;

// The longest wait for each try of the first packet: the caller may still be
// starting the receiver, and an early resend costs nothing.
constexpr std::chrono::seconds kStartTry(5);
// File bytes read at a time: runs for repeat counts are looked for within one.
constexpr std::size_t kReadSize = 16 * 1024;

constexpr char ToChar(int x) { return static_cast<char>(x + 32); }
constexpr int UnChar(std::uint8_t c) { return static_cast<int>(c) - 32; }
constexpr std::uint8_t Ctl(std::uint8_t c) { return c ^ 64; }

// CRC-16 of Kermit: CCITT polynomial, bits taken low first, initial 0.
struct CrcTable {
  std::array<std::uint16_t, 256> t{};
  constexpr CrcTable() {
    for (int i = 0; i < 256; ++i) {
      std::uint16_t c = static_cast<std::uint16_t>(i);
      for (int k = 0; k < 8; ++k) c = (c & 1) ? static_cast<std::uint16_t>((c >> 1) ^ 0x8408) : static_cast<std::uint16_t>(c >> 1);
      t[i] = c;
    }
  }
};
constexpr CrcTable kCrc;

std::uint16_t KermitCrc(std::string_view s) {
  std::uint16_t crc = 0;
  for (unsigned char c : s) crc = static_cast<std::uint16_t>((crc >> 8) ^ kCrc.t[(crc ^ c) & 0xFF]);
  return crc;
}

char Check1(std::string_view s) {
  unsigned sum = 0;
  for (unsigned char c : s) sum += c;
  return ToChar(static_cast<int>((sum + ((sum >> 6) & 3)) & 63));
}

bool ValidPrefix(std::uint8_t c) { return (c >= 33 && c <= 62) || (c >= 96 && c <= 126); }

}  // namespace

KermitSender::KermitSender(Port& port, Clock& clock, KermitOptions options)
    : LineSender(port, clock), opt_(options) {
  opt_.windowSize = std::clamp(opt_.windowSize, 1, 31);
  opt_.maxPacketLength = std::clamp(opt_.maxPacketLength, 20, kMaxLongLen);
  maxData_ = kMaxNormalLen - 2 - 1;
  SetBlockSize(maxData_);
}

Clock::duration KermitSender::StartWait() const {
  return std::min(ResponseTimeout(), Clock::duration(kStartTry));
}

Clock::duration KermitSender::Timeout() const {
  if (!started_) return StartWait();
  if (ResponseTimeoutSet() || peerTime_ <= std::chrono::seconds(0)) return ResponseTimeout();
  return peerTime_;
}

// ---------------------------------------------------------------- framing

void KermitSender::Check(std::string_view bytes, std::string& out, int type) const {
  if (type == 3) {
    std::uint16_t crc = KermitCrc(bytes);
    out += ToChar((crc >> 12) & 0x0F);
    out += ToChar((crc >> 6) & 0x3F);
    out += ToChar(crc & 0x3F);
  } else if (type == 2) {
    unsigned sum = 0;
    for (unsigned char c : bytes) sum += c;
    out += ToChar((sum >> 6) & 0x3F);
    out += ToChar(sum & 0x3F);
  } else {
    out += Check1(bytes);
  }
}

bool KermitSender::VerifyCheck(std::string_view covered, std::string_view check, int type) const {
  std::string want;
  Check(covered, want, type);
  return want == check;
}

std::string KermitSender::Frame(char type, int seq, std::string_view data) const {
  std::string f;
  f.reserve(data.size() + npad_ + 12);
  f.append(static_cast<std::size_t>(npad_), static_cast<char>(padc_));
  f += static_cast<char>(kMark);
  const std::size_t from = f.size();
  const int n = static_cast<int>(data.size()) + checkType_;
  if (n + 2 <= kMaxNormalLen) {
    f += ToChar(n + 2);
    f += ToChar(seq);
    f += type;
  } else {
    f += ToChar(0);
    f += ToChar(seq);
    f += type;
    f += ToChar(n / 95);
    f += ToChar(n % 95);
    f += Check1(std::string_view(f).substr(from));
  }
  f.append(data);
  Check(std::string_view(f).substr(from), f, checkType_);
  f += static_cast<char>(eol_);
  return f;
}

bool KermitSender::ParseByte(std::uint8_t c, Packet& out) {
  if (c == kMark) {
    rx_.clear();
    inPacket_ = true;
    rxNeed_ = 0;
    return false;
  }
  if (!inPacket_) return false;
  // No packet carries a bare control character: the terminator (or noise)
  // ends whatever was being collected.
  if (c < 32) {
    inPacket_ = false;
    return false;
  }
  rx_ += static_cast<char>(c);
  const auto* r = reinterpret_cast<const std::uint8_t*>(rx_.data());
  if (rx_.size() == 1) {
    const int len = UnChar(r[0]);
    if (len == 0) return false;  // long packet: header still to come
    if (len < 2 + checkType_) {
      inPacket_ = false;
      return false;
    }
    rxNeed_ = 1 + static_cast<std::size_t>(len);
    return false;
  }
  if (rxNeed_ == 0) {
    if (rx_.size() < 6) return false;
    const int ext = UnChar(r[3]) * 95 + UnChar(r[4]);
    if (Check1(std::string_view(rx_).substr(0, 5)) != rx_[5] || ext < checkType_ ||
        ext > std::max(opt_.maxPacketLength, 1024)) {
      inPacket_ = false;
      return false;
    }
    rxNeed_ = 6 + static_cast<std::size_t>(ext);
    return false;
  }
  if (rx_.size() < rxNeed_) return false;
  inPacket_ = false;
  const std::size_t ck = static_cast<std::size_t>(checkType_);
  const std::string_view all(rx_);
  if (!VerifyCheck(all.substr(0, all.size() - ck), all.substr(all.size() - ck), checkType_)) {
    CountError();
    return false;
  }
  const std::size_t dataFrom = UnChar(r[0]) == 0 ? 6 : 3;
  out.seq = UnChar(r[1]);
  out.type = static_cast<char>(r[2]);
  if (out.seq < 0 || out.seq > 63) return false;
  out.data.assign(all.substr(dataFrom, all.size() - ck - dataFrom));
  return true;
}

// --------------------------------------------------------------- encoding

void KermitSender::BuildEncodeTable() {
  for (int b = 0; b < 256; ++b) {
    std::string s;
    std::uint8_t v = static_cast<std::uint8_t>(b);
    if (qbin_ && (v & 0x80)) {
      s += static_cast<char>(qbin_);
      v &= 0x7F;
    }
    const std::uint8_t v7 = v & 0x7F;
    const bool c1 = (v & 0x80) && v7 < 32;
    const bool risky = v7 == 0 || v7 == kMark || v7 == '\r' || v7 == 0x11 || v7 == 0x13 || v == 0x9B;
    if ((v7 < 32 && (!c1 || opt_.prefixAllC1 || risky)) || v7 == 127) {
      s += static_cast<char>(qctl_);
      v = Ctl(v);
    } else if (v7 == qctl_ || (qbin_ && v7 == qbin_) || (rept_ && v7 == rept_)) {
      s += static_cast<char>(qctl_);
    }
    s += static_cast<char>(v);
    encLen_[b] = static_cast<std::uint8_t>(s.size());
    std::copy(s.begin(), s.end(), enc_[b].begin());
  }
}

std::string KermitSender::EncodeText(std::string_view text) const {
  std::string out;
  for (unsigned char c : text) out.append(enc_[c].data(), encLen_[c]);
  return out;
}

std::string KermitSender::DecodeText(std::string_view data) const {
  std::string out;
  for (std::size_t i = 0; i < data.size(); ++i) {
    std::uint8_t c = static_cast<std::uint8_t>(data[i]);
    int count = 1;
    if (rept_ && c == rept_ && i + 2 < data.size()) {
      count = std::max(1, UnChar(static_cast<std::uint8_t>(data[++i])));
      c = static_cast<std::uint8_t>(data[++i]);
    }
    std::uint8_t high = 0;
    if (qbin_ && c == qbin_ && i + 1 < data.size()) {
      high = 0x80;
      c = static_cast<std::uint8_t>(data[++i]);
    }
    if (c == peerQctl_ && i + 1 < data.size()) {
      c = static_cast<std::uint8_t>(data[++i]);
      const std::uint8_t c7 = c & 0x7F;
      if (c7 >= 63 && c7 <= 95) c = Ctl(c);
    }
    out.append(static_cast<std::size_t>(count), static_cast<char>(c | high));
  }
  return out;
}

bool KermitSender::RefillFile() {
  if (fileEof_ || readError_) return false;
  if (buf_.empty()) buf_.resize(kReadSize);
  const long got = ReadAt(readPos_, buf_.data(), buf_.size());
  if (got < 0) {
    readError_ = true;
    return false;
  }
  bufLen_ = static_cast<std::size_t>(got);
  bufPos_ = 0;
  readPos_ += got;
  if (bufLen_ == 0) fileEof_ = true;
  return bufLen_ > 0;
}

std::int64_t KermitSender::FillData(std::string& out) {
  std::int64_t taken = 0;
  const std::size_t limit = static_cast<std::size_t>(maxData_);
  out.reserve(limit);
  for (;;) {
    if (bufPos_ == bufLen_ && !RefillFile()) break;
    const std::uint8_t* p = buf_.data();
    const std::uint8_t b = p[bufPos_];
    const std::size_t el = encLen_[b];
    std::size_t run = 1;
    if (rept_) {
      const std::size_t most = std::min<std::size_t>(94, bufLen_ - bufPos_);
      while (run < most && p[bufPos_ + run] == b) ++run;
    }
    if (run > 1 && 2 + el < run * el) {
      if (out.size() + 2 + el > limit) break;
      out += static_cast<char>(rept_);
      out += ToChar(static_cast<int>(run));
      out.append(enc_[b].data(), el);
    } else {
      run = 1;
      if (out.size() + el > limit) break;
      out.append(enc_[b].data(), el);
    }
    bufPos_ += run;
    taken += static_cast<std::int64_t>(run);
  }
  return readError_ ? -1 : taken;
}

std::string KermitSender::Attributes() const {
  // Attribute data is not prefixed: each is a tag, tochar(length), value.
  std::string a;
  auto add = [&a](char tag, const std::string& value) {
    a += tag;
    a += ToChar(static_cast<int>(value.size()));
    a += value;
  };
  add('"', "B8");  // binary, 8-bit bytes: the receiver stores them as they are
  add('1', std::to_string(FileSize()));
  add('!', std::to_string((FileSize() + 1023) / 1024));
  {
    std::time_t t = static_cast<std::time_t>(FileMtime());
    std::tm tm{};
    if (localtime_r(&t, &tm)) {
      char s[80];
      std::snprintf(s, sizeof s, "%04d%02d%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                    tm.tm_hour, tm.tm_min, tm.tm_sec);
      add('#', s);
    }
  }
  return a;
}

// ----------------------------------------------------------------- window

void KermitSender::Queue(char type, std::string_view data, std::int64_t fileBytes) {
  // Never more packets in flight than the receiver agreed to, and nothing
  // after the end of the batch.
  assert(Outstanding() < window_);
  assert(slots_[(nextSeq_ + 63) % 64].type != 'B');
  const int seq = nextSeq_;
  Slot& s = slots_[seq];
  s.frame = Frame(type, seq, data);
  s.sentAt = clock_.Now();
  s.retries = 0;
  s.fileBytes = fileBytes;
  s.acked = false;
  s.type = type;
  s.ackData.clear();
  nextSeq_ = (seq + 1) % 64;
  port_.PutString(s.frame);
}

void KermitSender::Resend(int seq) {
  Slot& s = slots_[seq];
  s.sentAt = clock_.Now();
  // Never block on a line that takes nothing: the resend then counts as
  // lost, and the retry limit ends the transfer.
  if (port_.OutBufferFree() >= s.frame.size()) port_.PutString(s.frame);
}

void KermitSender::Slide() {
  while (Outstanding() > 0 && slots_[low_].acked) {
    SetPosition(BytesTransferred() + slots_[low_].fileBytes);
    low_ = (low_ + 1) % 64;
  }
}

std::optional<TransferStatus> KermitSender::HandlePacket(const Packet& p) {
  switch (p.type) {
    case 'E':
      peerMessage_ = DecodeText(p.data);
      return TransferStatus::CancelledByPeer;
    case 'Y': {
      if (!InWindow(p.seq)) return std::nullopt;
      Slot& s = slots_[p.seq];
      if (!s.acked) {
        s.acked = true;
        s.ackData = p.data;
        // The receiver asks to stop this file (X) or the batch (Z).
        if (s.type == 'D' && !p.data.empty() && (p.data[0] == 'X' || p.data[0] == 'Z')) peerInterrupt_ = true;
      }
      if (p.seq == low_) {
        Slide();
      } else if (slots_[low_].retries == 0) {
        // ACKs come in order: a later one means the oldest one's ACK was
        // lost, so resend it now rather than wait for the timeout (once).
        ++slots_[low_].retries;
        CountError();
        Resend(low_);
      }
      return std::nullopt;
    }
    case 'N': {
      if (InWindow(p.seq)) {
        Slot& s = slots_[p.seq];
        if (s.acked) return std::nullopt;
        // A windowed receiver repeats its NAK for a gap with every later
        // packet it gets; those sent before our resend reached it ask for the
        // same thing again and must not use up the retries.
        if (s.retries > 0 && clock_.Now() - s.sentAt < Timeout() / 8) return std::nullopt;
        CountError();
        if (++s.retries > (started_ ? retryCap_ : startRetries_)) return TransferStatus::TooManyErrors;
        Resend(p.seq);
      } else if (window_ == 1 && p.seq == nextSeq_ && Outstanding() > 0) {
        // Stop-and-wait: a NAK for the packet after the one sent says that
        // it has arrived. A windowed receiver NAKs packets ahead of what it
        // has (it asks for each gap), so there a NAK outside the window
        // means nothing.
        for (int i = low_; i != nextSeq_; i = (i + 1) % 64) slots_[i].acked = true;
        Slide();
      }
      return std::nullopt;
    }
    default:
      return std::nullopt;
  }
}

std::optional<TransferStatus> KermitSender::HandleInput() {
  Packet p;
  while (port_.CharReady()) {
    const int c = port_.GetChar();
    if (c < 0) break;
    if (ParseByte(static_cast<std::uint8_t>(c), p)) {
      const auto r = HandlePacket(p);
      if (r) return r;
    }
  }
  return std::nullopt;
}

std::optional<TransferStatus> KermitSender::CheckTimers() {
  // Carrier, the abort hook and the status window at most once a clock
  // tick: often enough for all three, and no system calls per packet.
  if (Stopped()) return StopStatus();
  Progress();
  const Clock::time_point now = clock_.Now();
  if (Outstanding() == 0) return std::nullopt;
  Slot& s = slots_[low_];
  if (now - s.sentAt < Timeout()) return std::nullopt;
  // While our own output queue is still draining the packets have not all
  // left: a slow line is no reason to time out. A queue that stood still
  // since the last look (nobody reads the line) is, or the transfer would
  // hang.
  const std::size_t used = port_.OutBufferUsed();
  if (used > 0 && used != lastOutUsed_) {
    lastOutUsed_ = used;
    s.sentAt = now;
    return std::nullopt;
  }
  lastOutUsed_ = used;
  CountError();
  if (++s.retries > (started_ ? retryCap_ : startRetries_)) return TransferStatus::Timeout;
  Resend(low_);
  lastOutUsed_ = port_.OutBufferUsed();  // our own resend is no sign of the line moving
  return std::nullopt;
}

void KermitSender::WaitForWork(std::size_t room) {
  // Short slices, so that the abort hook and the status window keep being
  // served while the line is quiet.
  port_.WaitEvent(std::chrono::milliseconds(100), room);
}

std::optional<TransferStatus> KermitSender::SendAndWait(char type, std::string_view data) {
  // Room for the packet first: a line that takes nothing for a whole
  // timeout has stopped.
  const std::size_t need = data.size() + static_cast<std::size_t>(npad_) + 16;
  const Clock::time_point until = clock_.Now() + Timeout();
  while (port_.OutBufferFree() < need) {
    if (Stopped()) return StopStatus();
    if (clock_.Now() >= until) return TransferStatus::Timeout;
    // WaitEvent returns at once while input waits: read it (an error packet
    // ends the wait) so that the next wait sleeps.
    const auto r = HandleInput();
    if (r) return r;
    port_.WaitEvent(std::chrono::milliseconds(100), need);
  }
  Queue(type, data, 0);
  for (;;) {
    port_.Poll();
    auto r = HandleInput();
    if (r) return r;
    if (Outstanding() == 0) return std::nullopt;
    r = CheckTimers();
    if (r) return r;
    WaitForWork(0);
  }
}

// --------------------------------------------------------------- protocol

std::optional<TransferStatus> KermitSender::SendInit() {
  const bool longPackets = opt_.maxPacketLength > kMaxNormalLen;
  // The receiver is asked to wait for us as long as we wait for it.
  const double ourSeconds = std::chrono::duration<double>(ResponseTimeout()).count();
  const int ourTime = std::clamp(static_cast<int>(std::lround(ourSeconds)), 1, 94);
  std::string d;
  d += ToChar(kMaxNormalLen);                    // MAXL
  d += ToChar(ourTime);                          // TIME
  d += ToChar(0);                                // NPAD
  d += static_cast<char>(Ctl(0));                // PADC
  d += ToChar('\r');                             // EOL
  d += static_cast<char>(qctl_);                 // QCTL
  d += opt_.eightBitLine ? 'Y' : '&';            // QBIN: on request / wanted
  d += '3';                                      // CHKT
  d += '~';                                      // REPT
  int capas = kCapaAttributes;
  if (opt_.windowSize > 1) capas |= kCapaWindows;
  if (longPackets) capas |= kCapaLongPackets;
  d += ToChar(capas);                            // CAPAS
  d += ToChar(opt_.windowSize);                  // WINDO
  const int lx = longPackets ? opt_.maxPacketLength : 500;
  d += ToChar(lx / 95);                          // MAXLX1
  d += ToChar(lx % 95);                          // MAXLX2
  const int seq = nextSeq_;
  const auto r = SendAndWait('S', d);
  if (r) return r;
  ApplyPeerInit(slots_[seq].ackData);
  started_ = true;
  return std::nullopt;
}

void KermitSender::ApplyPeerInit(std::string_view d) {
  auto at = [&d](std::size_t i) -> int { return i < d.size() ? static_cast<std::uint8_t>(d[i]) : -1; };
  const int maxl = at(0) > 32 ? std::clamp(UnChar(static_cast<std::uint8_t>(at(0))), 10, kMaxNormalLen) : 80;
  peerTime_ = std::chrono::seconds(at(1) > 32 ? UnChar(static_cast<std::uint8_t>(at(1))) : 0);
  npad_ = at(2) > 32 ? std::min(UnChar(static_cast<std::uint8_t>(at(2))), 94) : 0;
  padc_ = at(3) >= 0 ? Ctl(static_cast<std::uint8_t>(at(3))) : 0;
  eol_ = at(4) > 32 ? static_cast<std::uint8_t>(UnChar(static_cast<std::uint8_t>(at(4)))) : '\r';
  if (eol_ >= 32) eol_ = '\r';
  peerQctl_ = ValidPrefix(static_cast<std::uint8_t>(at(5) > 0 ? at(5) : 0)) ? static_cast<std::uint8_t>(at(5)) : '#';

  const int qb = at(6);
  if (opt_.eightBitLine) {
    qbin_ = qb > 0 && ValidPrefix(static_cast<std::uint8_t>(qb)) ? static_cast<std::uint8_t>(qb) : 0;
  } else {
    qbin_ = (qb == 'Y' || qb == '&') ? '&' : 0;
  }
  if (qbin_ == qctl_) qbin_ = 0;
  checkType_ = at(7) == '3' ? 3 : 1;
  rept_ = at(8) == '~' ? '~' : 0;
  if (rept_ == qbin_) qbin_ = 0;

  std::size_t i = 9;
  int capas = 0;
  if (at(i) > 32) {
    capas = UnChar(static_cast<std::uint8_t>(at(i)));
    while (at(i) > 0 && (UnChar(static_cast<std::uint8_t>(at(i))) & kCapaContinue)) ++i;
    ++i;
  }
  const int peerWindow = at(i) > 32 ? UnChar(static_cast<std::uint8_t>(at(i))) : 1;
  int peerLx = 500;  // the manual's value when MAXLX is missing
  if (at(i + 1) >= 32 && at(i + 2) >= 32) {
    peerLx = UnChar(static_cast<std::uint8_t>(at(i + 1))) * 95 + UnChar(static_cast<std::uint8_t>(at(i + 2)));
    if (peerLx == 0) peerLx = 500;
  }

  attributes_ = (capas & kCapaAttributes) != 0;
  window_ = (capas & kCapaWindows) && opt_.windowSize > 1 ? std::clamp(std::min(peerWindow, opt_.windowSize), 1, 31) : 1;
  if ((capas & kCapaLongPackets) && opt_.maxPacketLength > kMaxNormalLen && peerLx > kMaxNormalLen) {
    maxPacket_ = std::min(opt_.maxPacketLength, peerLx);
    maxData_ = maxPacket_ - checkType_;
  } else {
    maxPacket_ = std::min(maxl, opt_.maxPacketLength);
    maxData_ = maxPacket_ - 2 - checkType_;
  }
}

void KermitSender::SendError(std::string_view text) {
  std::string data;
  for (char c : text) data += c;  // plain printable text needs no prefixing
  // A stop-and-wait receiver takes only the sequence number it expects next
  // and may discard what arrives right behind a packet: let the packets in
  // flight be acknowledged first (a moment at most), then send the error as
  // the next packet.
  const Clock::time_point until = clock_.Now() + std::chrono::seconds(1);
  while (Outstanding() > 0 && port_.Carrier() && clock_.Now() < until) {
    port_.Poll();
    if (HandleInput()) return;  // the receiver gave up on its own
    if (Outstanding() > 0) port_.WaitEvent(std::chrono::milliseconds(50));
  }
  const std::string frame = Frame('E', Outstanding() > 0 ? low_ : nextSeq_, data);
  if (port_.OutBufferFree() >= frame.size()) port_.PutString(frame);
  port_.Drain(std::chrono::seconds(2));
}

void KermitSender::AbandonTransfer(TransferStatus result) {
  assert(result != TransferStatus::Ok);
  // The receiver ended the others itself, cannot hear us, or was told
  // already; a timeout means it stopped answering or the line stopped
  // taking bytes.
  if (!port_.Carrier()) return;
  switch (result) {
    case TransferStatus::CancelledByUs:
      SendError("Transfer cancelled by the sender");
      break;
    case TransferStatus::TooManyErrors:
      SendError("Too many errors");
      break;
    case TransferStatus::FileError:
      SendError("File read error");
      break;
    default:
      break;
  }
}

std::optional<TransferStatus> KermitSender::SendFileData() {
  const std::size_t frameRoom = static_cast<std::size_t>(maxData_ + npad_ + 16);
  bool done = false;
  for (;;) {
    auto r = HandleInput();
    if (r) return r;
    if (peerInterrupt_) return std::nullopt;  // Run tells this end by the flag
    std::size_t room = 0;
    std::size_t free = Outstanding() < window_ ? port_.OutBufferFree() : 0;
    while (!done && Outstanding() < window_) {
      if (free < frameRoom) {
        room = frameRoom;
        break;
      }
      free -= frameRoom;
      std::string d;
      const std::int64_t n = FillData(d);
      if (n < 0) return TransferStatus::FileError;
      if (n == 0) {
        done = true;
        break;
      }
      Queue('D', d, n);
    }
    if (done && Outstanding() == 0) return std::nullopt;
    r = CheckTimers();
    if (r) return r;
    WaitForWork(room);
  }
}

TransferStatus KermitSender::Run() {
  assert(!started_ && nextSeq_ == 0);  // Transmit once: one object, one file
  retryCap_ = RetryLimit();
  startRetries_ = static_cast<int>(std::max<Clock::rep>(1, StartTimeout() / StartWait() - 1));
  const std::string name = SendName();
  if (name.empty()) return TransferStatus::FileError;

  std::optional<TransferStatus> r = SendInit();
  if (r) return *r;
  BuildEncodeTable();
  if (!opt_.eightBitLine && !qbin_) {
    SendError("8th-bit prefixing is needed on this line");
    return TransferStatus::NegotiationFailed;
  }

  r = SendAndWait('F', EncodeText(name));
  if (r) return *r;

  if (attributes_) {
    const int seq = nextSeq_;
    r = SendAndWait('A', Attributes());
    if (r) return *r;
    const std::string& ack = slots_[seq].ackData;
    if (!ack.empty() && ack[0] == 'N') {
      // Refused (too big, an existing file it keeps ...): close politely.
      if (!SendAndWait('Z', "D")) SendAndWait('B', "");
      return TransferStatus::SkippedByPeer;
    }
  }

  r = SendFileData();
  if (!r && peerInterrupt_) {
    // The receiver interrupted: give up what is in flight, tell it the file
    // is discarded and end the batch, without waiting long for either.
    low_ = nextSeq_;
    retryCap_ = std::min(retryCap_, 2);
    if (!SendAndWait('Z', "D")) SendAndWait('B', "");
    return TransferStatus::CancelledByPeer;
  }
  if (r) return *r;

  r = SendAndWait('Z', "");
  if (r) return *r;
  // The receiver acknowledges Z only once it has closed the file: the file
  // is delivered. The end of the batch is a courtesy that may be lost.
  SetPosition(FileSize());
  retryCap_ = std::min(retryCap_, 3);
  SendAndWait('B', "");
  return TransferStatus::Ok;
}

}  // namespace mx
