// The ZMODEM sender against a scripted receiver that decodes every byte it
// is sent: the receiver's abilities decide how the sender streams, and what
// it escapes. The scripted receiver answers in the forms real ones use
// (lower-case hex headers ending in CR, 0x8A and XON).
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/crc.h"
#include "protocols/zmodem.h"
#include "support/fake_line.h"
#include "support/manual_clock.h"
#include "support/temp_dir.h"
#include "support/zmodem_header.h"

namespace mx {
using namespace std::chrono_literals;
namespace {

constexpr std::uint8_t kZdle = 0x18;
enum { kZrqinit = 0, kZrinit = 1, kZack = 3, kZfile = 4, kZfin = 8, kZrpos = 9, kZdata = 10, kZeof = 11 };

struct ReceiverScript {
  std::uint8_t flags = 0x23;  // CANFDX | CANOVIO | CANFC32
  std::uint16_t bufferSize = 0;
  bool announce = true;        // ZRINIT at once, before any ZRQINIT
  std::uint32_t resumeAt = 0;  // crash recovery: the bytes it already holds
  bool ackQueries = true;      // answer ZCRCQ with ZACK
  bool holdQueryAcks = false;  // ... but only when the next ZCRCW comes in
  bool silentFirstWait = false;  // the first ZCRCW gets no ZACK (its ZACK was lost)
  // The first data headers for this position (while holding it) are taken
  // as damaged: each is answered with a ZRPOS for it, as rz does.
  std::uint32_t refuseZdataAt = UINT32_MAX;
  int refuseZdataCount = 0;
};

// A receiver on the far end of its own FakeLine: it decodes every byte the
// sender sends and answers at once.
class ScriptedReceiver {
 public:
  ScriptedReceiver(test::ManualClock& clock, ReceiverScript s) : line(clock), script_(s) {
    line.takesAtOnce = true;
    line.onSent = [this](std::string_view bytes) {
      for (char c : bytes) Feed(static_cast<std::uint8_t>(c));
    };
    if (script_.announce) SendHex(kZrinit, {0, 0, 0, 0}, true);
  }
  ScriptedReceiver(const ScriptedReceiver&) = delete;
  ScriptedReceiver& operator=(const ScriptedReceiver&) = delete;

  test::FakeLine line;  // the sender's end

  std::string data;                 // the file as received
  std::vector<std::uint8_t> ends;   // data subpacket ends in order
  int zfiles = 0;
  int zrinits = 0;
  std::vector<std::uint32_t> zdataAt;  // positions of the ZDATA headers in order
  // Most data held beyond the last ZACK sent, when a subpacket came in.
  std::size_t maxUnacknowledged = 0;
  bool sawOO = false;
  bool finished = false;
  std::vector<std::string> problems;
  // Raw control characters seen inside binary frames (escaping failures).
  int rawControls = 0;

 private:
  enum class State { Hunt, Pad, Format, Hex, Binary, Data, Fin };

  void SendHex(int type, std::array<std::uint8_t, 4> p, bool init = false) {
    // A ZRPOS also tells the sender what the receiver holds.
    if (type == kZack || type == kZrpos) lastAck_ = std::max<std::uint32_t>(lastAck_, p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24);
    if (init) {
      p = {static_cast<std::uint8_t>(script_.bufferSize), static_cast<std::uint8_t>(script_.bufferSize >> 8), 0,
           script_.flags};
      ++zrinits;
    }
    line.Type(test::ZmodemHexHeader(type, p));
  }
  static std::array<std::uint8_t, 4> Pos(std::uint32_t v) {
    return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
            static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
  }

  // One byte of a binary frame, ZDLE-decoded; returns false while escaping.
  bool Unescape(std::uint8_t c, int& out, bool& end) {
    end = false;
    if (escaped_) {
      escaped_ = false;
      if (c >= 'h' && c <= 'k') {
        end = true;
        out = c;
      } else if (c == 'l') {
        out = 0x7F;
      } else if (c == 'm') {
        out = 0xFF;
      } else {
        out = c ^ 0x40;
      }
      return true;
    }
    if (c == kZdle) {
      escaped_ = true;
      return false;
    }
    if (c == 0x11 || c == 0x13 || c == 0x91 || c == 0x93) return false;  // flow control
    if ((c & 0x60) == 0 && escCtl()) ++rawControls;
    if (c == 0x10 || c == 0x90 || c == 0x98 || ((c & 0x7F) == '\r' && (prev_ & 0x7F) == '@'))
      ++rawControls;
    out = c;
    return true;
  }
  bool escCtl() const { return script_.flags & 0x40; }

  void Feed(std::uint8_t c) {
    prev_ = last_;
    last_ = c;
    switch (state_) {
      case State::Fin:
        if (c == 'O' && ++os_ == 2) sawOO = true;
        return;
      case State::Hunt:
        if (c == '*') state_ = State::Pad;
        return;
      case State::Pad:
        if (c == '*') return;
        state_ = c == kZdle ? State::Format : State::Hunt;
        return;
      case State::Format:
        StartHeader(c);
        return;
      case State::Hex:
        HexHeaderByte(c);
        return;
      case State::Binary:
        BinaryHeaderByte(c);
        return;
      case State::Data:
        DataByte(c);
        return;
    }
  }

  // The byte after ZPAD ZDLE: which kind of header follows.
  void StartHeader(std::uint8_t c) {
    buf_.clear();
    escaped_ = false;
    if (c == 'B') {
      state_ = State::Hex;
      crc32_ = false;  // a frame under a hex header has CRC-16 subpackets
    } else if (c == 'A' || c == 'C') {
      crc32_ = c == 'C';
      state_ = State::Binary;
    } else {
      state_ = State::Hunt;
    }
  }

  void HexHeaderByte(std::uint8_t c) {
    buf_.push_back(static_cast<char>(c));
    if (buf_.size() < 14) return;
    std::uint8_t raw[7];
    for (int i = 0; i < 7; ++i) raw[i] = static_cast<std::uint8_t>(std::stoi(buf_.substr(2 * i, 2), nullptr, 16));
    if (Crc16Xmodem(raw, 5) != (raw[5] << 8 | raw[6])) problems.push_back("hex header CRC");
    state_ = State::Hunt;
    Header(raw[0], {raw[1], raw[2], raw[3], raw[4]});
    skipLineEnd_ = 2;  // the CR and LF after a hex header are no data
  }

  void BinaryHeaderByte(std::uint8_t c) {
    skipLineEnd_ = 0;
    int b;
    bool end;
    if (!Unescape(c, b, end)) return;
    buf_.push_back(static_cast<char>(b));
    if (buf_.size() < (crc32_ ? 9u : 7u)) return;
    const auto* raw = reinterpret_cast<const std::uint8_t*>(buf_.data());
    bool ok;
    if (crc32_) {
      const std::uint32_t got = raw[5] | raw[6] << 8 | raw[7] << 16 | static_cast<std::uint32_t>(raw[8]) << 24;
      ok = Crc32(raw, 5) == got;
    } else {
      ok = Crc16Xmodem(raw, 5) == (raw[5] << 8 | raw[6]);
    }
    if (!ok) problems.push_back("binary header CRC");
    state_ = State::Hunt;
    Header(raw[0], {raw[1], raw[2], raw[3], raw[4]});
  }

  // A byte of a data subpacket, its frame end or its CRC.
  void DataByte(std::uint8_t c) {
    if (skipLineEnd_ > 0) {
      --skipLineEnd_;
      if ((c & 0x7F) == '\r' || (c & 0x7F) == '\n') return;
      skipLineEnd_ = 0;
    }
    int b;
    bool end;
    if (!Unescape(c, b, end)) return;
    if (crcLeft_ > 0) {
      crcBytes_.push_back(static_cast<char>(b));
      if (--crcLeft_ == 0) Subpacket();
      return;
    }
    if (end) {
      frameEnd_ = static_cast<std::uint8_t>(b);
      crcLeft_ = crc32_ ? 4 : 2;
      crcBytes_.clear();
      return;
    }
    packet_.push_back(static_cast<char>(b));
  }

  void Subpacket() {
    std::string body = packet_ + static_cast<char>(frameEnd_);
    const auto* cb = reinterpret_cast<const std::uint8_t*>(crcBytes_.data());
    bool ok;
    if (crc32_) {
      ok = Crc32(body.data(), body.size()) ==
           (cb[0] | cb[1] << 8 | cb[2] << 16 | static_cast<std::uint32_t>(cb[3]) << 24);
    } else {
      ok = Crc16Xmodem(body.data(), body.size()) == (cb[0] << 8 | cb[1]);
    }
    if (!ok) problems.push_back("subpacket CRC");
    const bool frameOver = frameEnd_ == 'h' || frameEnd_ == 'k';
    if (inFile_) {
      inFile_ = false;
      SendHex(kZrpos, Pos(script_.resumeAt));
      data.assign(script_.resumeAt, '?');
    } else {
      data += packet_;
      ends.push_back(frameEnd_);
      const auto at = static_cast<std::uint32_t>(data.size());
      maxUnacknowledged = std::max<std::size_t>(maxUnacknowledged, at - lastAck_);
      if (frameEnd_ == 'j' && script_.ackQueries) {
        if (script_.holdQueryAcks) {
          held_.push_back(at);
        } else {
          SendHex(kZack, Pos(at));
        }
      }
      if (frameEnd_ == 'k') {
        for (std::uint32_t h : held_) SendHex(kZack, Pos(h));
        held_.clear();
        if (script_.silentFirstWait && !skippedWait_) {
          skippedWait_ = true;
        } else {
          SendHex(kZack, Pos(at));
        }
      }
    }
    packet_.clear();
    if (frameOver) state_ = State::Hunt;
  }

  void Header(int type, std::array<std::uint8_t, 4> p) {
    const std::uint32_t pos = p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
    switch (type) {
      case kZrqinit:
        SendHex(kZrinit, {}, true);
        break;
      case kZfile:
        ++zfiles;
        inFile_ = true;
        packet_.clear();
        state_ = State::Data;
        break;
      case kZdata:
        zdataAt.push_back(pos);
        if (pos == script_.refuseZdataAt && pos == data.size() && script_.refuseZdataCount > 0) {
          --script_.refuseZdataCount;
          SendHex(kZrpos, Pos(pos));
          break;
        }
        if (pos != data.size()) {
          problems.push_back("ZDATA at " + std::to_string(pos) + " while holding " + std::to_string(data.size()));
          SendHex(kZrpos, Pos(static_cast<std::uint32_t>(data.size())));
          break;
        }
        packet_.clear();
        state_ = State::Data;
        break;
      case kZeof:
        if (pos == data.size()) SendHex(kZrinit, {}, true);
        break;
      case kZfin:
        finished = true;
        SendHex(kZfin, {});
        state_ = State::Fin;
        break;
      default:
        problems.push_back("unexpected header " + std::to_string(type));
    }
  }

  ReceiverScript script_;
  State state_ = State::Hunt;
  std::string buf_;
  std::string packet_;
  std::string crcBytes_;
  int crcLeft_ = 0;
  std::uint8_t frameEnd_ = 0;
  bool escaped_ = false;
  bool crc32_ = true;
  bool inFile_ = false;
  std::uint8_t last_ = 0;  // the byte on the line now, and the one before
  std::uint8_t prev_ = 0;
  int os_ = 0;
  std::vector<std::uint32_t> held_;
  std::uint32_t lastAck_ = 0;
  int skipLineEnd_ = 0;
  bool skippedWait_ = false;
};

class ZmodemScripted : public ::testing::Test {
 protected:
  void SetUp() override {
    content_.resize(40 * 1024 + 333);
    std::mt19937 rng(5);
    for (auto& c : content_) c = static_cast<char>(rng());
    // The runs receivers care about, early in the file.
    const std::string tricky = std::string("@\r@\x8d\x18\x10\x11\x13\x90\x91\x93\x98\x01\x7f\xff", 15);
    content_.replace(0, tricky.size(), tricky);
    test::WriteFile(path_, content_);
  }

  TransferStatus Send(ScriptedReceiver& rx, std::uint32_t window = 0) {
    ZmodemSender z(rx.line, clock_);
    z.SetFileName(path_.string());
    z.SetWindow(window);
    z.SetStatusProc([this](const FileTransfer& t, bool starting, bool ending) {
      calls_.push_back(starting ? 'S' : ending ? 'E' : '.');
      if (ending) endStatus_ = t.Status();
    });
    z.SetResponseTimeout(1s);
    z.SetRetryLimit(3);
    const TransferStatus st = z.Transmit();
    errors_ = z.TotalErrors();
    return st;
  }

  test::ManualClock clock_;  // line time passes only while the sender waits
  test::TempDir dir_{"zscript"};
  const std::filesystem::path path_ = dir_ / "file.bin";
  std::string content_;
  int errors_ = 0;
  std::string calls_;  // status procedure: S starting, . running, E ending
  std::optional<TransferStatus> endStatus_;
};

// rz's way: ZRINIT at once, again for our ZRQINIT. One ZFILE, full streaming
// (ZCRCG until the closing ZCRCE), ZFIN answered and "OO" sent.
TEST_F(ZmodemScripted, StreamsToFullDuplexReceiver) {
  ScriptedReceiver rx(clock_, {});
  EXPECT_EQ(Send(rx), TransferStatus::Ok);
  EXPECT_TRUE(rx.problems.empty()) << rx.problems.front();
  EXPECT_EQ(rx.data, content_);
  EXPECT_EQ(rx.zfiles, 1);
  ASSERT_FALSE(rx.ends.empty());
  EXPECT_EQ(rx.ends.back(), 'h');
  EXPECT_EQ(std::count(rx.ends.begin(), rx.ends.end(), 'i'), static_cast<long>(rx.ends.size()) - 1);
  EXPECT_EQ(rx.rawControls, 0);
  EXPECT_TRUE(rx.finished);
  EXPECT_TRUE(rx.sawOO);
  EXPECT_EQ(errors_, 0);
  // The status window is opened once, closed once, with the final status.
  ASSERT_GE(calls_.size(), 2u);
  EXPECT_EQ(calls_.front(), 'S');
  EXPECT_EQ(calls_.back(), 'E');
  EXPECT_EQ(std::count(calls_.begin(), calls_.end(), 'S'), 1);
  EXPECT_EQ(std::count(calls_.begin(), calls_.end(), 'E'), 1);
  EXPECT_EQ(endStatus_, TransferStatus::Ok);
}

// With a window the sender asks for ZACKs (ZCRCQ) as it goes, and when
// they do not come it stops at the window with a ZCRCW and waits.
TEST_F(ZmodemScripted, WindowAsksForAcknowledgements) {
  ScriptedReceiver answering(clock_, {});
  EXPECT_EQ(Send(answering, 8192), TransferStatus::Ok);
  EXPECT_EQ(answering.data, content_);
  EXPECT_GE(std::count(answering.ends.begin(), answering.ends.end(), 'j'), 8);
  EXPECT_EQ(std::count(answering.ends.begin(), answering.ends.end(), 'k'), 0);

  ScriptedReceiver silent(clock_, {.ackQueries = false});
  EXPECT_EQ(Send(silent, 8192), TransferStatus::Ok);
  EXPECT_EQ(silent.data, content_);
  EXPECT_GE(std::count(silent.ends.begin(), silent.ends.end(), 'k'), 4);
  EXPECT_EQ(errors_, 0);
}

// With a window, the ZACKs for the queries may only come while the sender
// waits at the window's ZCRCW: they still count, so when the ZCRCW's own
// ZACK is lost, the timeout restarts where the receiver last confirmed, not
// at the start of the file.
TEST_F(ZmodemScripted, WindowTimeoutRestartsFromTheLastAcknowledgement) {
  ScriptedReceiver rx(clock_, {.holdQueryAcks = true, .silentFirstWait = true});
  EXPECT_EQ(Send(rx, 8192), TransferStatus::Ok);
  EXPECT_EQ(rx.data, content_);
  ASSERT_GE(rx.zdataAt.size(), 2u);
  EXPECT_EQ(rx.zdataAt[0], 0u);
  EXPECT_GE(rx.zdataAt[1], 8192u * 3 / 4) << "the restart went back further than the last ZACK";
}

// A restart that arrives damaged is answered by the receiver's next ZRPOS
// for the same position: the sender restarts again at once rather than
// taking it for a stale repeat and waiting out its timeout (which would
// count another error).
TEST_F(ZmodemScripted, LostRestartIsRepeatedWithoutWaiting) {
  ScriptedReceiver rx(clock_, {.refuseZdataAt = 0, .refuseZdataCount = 3});
  EXPECT_EQ(Send(rx), TransferStatus::Ok);
  EXPECT_EQ(rx.data, content_);
  EXPECT_TRUE(rx.problems.empty()) << rx.problems.front();
  EXPECT_EQ(errors_, 1) << "only the first ZRPOS is an error; no timeout came between";
  // The first header, the two refused restarts, the one taken, the stream.
  ASSERT_GE(rx.zdataAt.size(), 4u);
  EXPECT_EQ(rx.zdataAt[3], 0u);
}

// A receiver that speaks only when asked: our ZRQINIT starts it.
TEST_F(ZmodemScripted, ReceiverThatWaitsForZrqinit) {
  ScriptedReceiver rx(clock_, {.announce = false});
  EXPECT_EQ(Send(rx), TransferStatus::Ok);
  EXPECT_EQ(rx.data, content_);
  EXPECT_EQ(rx.zrinits, 2);  // ours, and the one after ZEOF
}

// Without CANFDX the sender may not stream: every subpacket waits for its
// ZACK, which carries the position after that subpacket.
TEST_F(ZmodemScripted, HalfDuplexReceiverGetsAcknowledgedSubpackets) {
  ScriptedReceiver rx(clock_, {.flags = 0x20});
  EXPECT_EQ(Send(rx), TransferStatus::Ok);
  EXPECT_TRUE(rx.problems.empty()) << rx.problems.front();
  EXPECT_EQ(rx.data, content_);
  for (std::size_t i = 0; i + 1 < rx.ends.size(); ++i) EXPECT_EQ(rx.ends[i], 'k') << i;
  EXPECT_EQ(errors_, 0) << "a ZACK was not taken as the answer to its ZCRCW";
}

// A receiver with a 4 KB buffer that cannot write while it receives: a
// ZCRCW at each 4 KB.
TEST_F(ZmodemScripted, ReceiverBufferSizeSegmentsTheStream) {
  ScriptedReceiver rx(clock_, {.flags = 0x21, .bufferSize = 4096});
  EXPECT_EQ(Send(rx), TransferStatus::Ok);
  EXPECT_EQ(rx.data, content_);
  const auto waits = std::count(rx.ends.begin(), rx.ends.end(), 'k');
  EXPECT_EQ(waits, static_cast<long>(content_.size() / 4096));
  EXPECT_LE(rx.maxUnacknowledged, 4096u);
  EXPECT_EQ(errors_, 0);
}

// One that overlaps its disk writes but names a 4 KB buffer: the sender
// keeps going while the ZACKs for its queries come, never holding more than
// the buffer unacknowledged.
TEST_F(ZmodemScripted, OverlappingReceiverBufferIsAWindow) {
  ScriptedReceiver rx(clock_, {.bufferSize = 4096});
  EXPECT_EQ(Send(rx), TransferStatus::Ok);
  EXPECT_EQ(rx.data, content_);
  EXPECT_EQ(std::count(rx.ends.begin(), rx.ends.end(), 'k'), 0);
  EXPECT_GE(std::count(rx.ends.begin(), rx.ends.end(), 'j'), static_cast<long>(content_.size() / 4096));
  EXPECT_LE(rx.maxUnacknowledged, 4096u);
  EXPECT_EQ(errors_, 0);

}

// ESCCTL: no control character crosses the line unescaped; CRC-16 frames
// for a receiver without CANFC32.
TEST_F(ZmodemScripted, EscapesControlsAndFallsBackToCrc16) {
  ScriptedReceiver rx(clock_, {.flags = 0x03 | 0x40});
  EXPECT_EQ(Send(rx), TransferStatus::Ok);
  EXPECT_TRUE(rx.problems.empty()) << rx.problems.front();
  EXPECT_EQ(rx.data, content_);
  EXPECT_EQ(rx.rawControls, 0);
}

// Crash recovery: the receiver holds the first part and asks for the rest.
TEST_F(ZmodemScripted, ResumesAtTheReceiversOffset) {
  ScriptedReceiver rx(clock_, {.resumeAt = 30000});
  EXPECT_EQ(Send(rx), TransferStatus::Ok);
  ASSERT_EQ(rx.data.size(), content_.size());
  EXPECT_EQ(rx.data.substr(30000), content_.substr(30000));
  EXPECT_EQ(rx.data.substr(0, 30000), std::string(30000, '?'));  // nothing sent twice
}

}  // namespace
}  // namespace mx
