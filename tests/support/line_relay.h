#pragma once
// A faulty wire for protocol tests: a thread that copies bytes between two
// descriptors and, at set rates with a fixed seed, drops, corrupts or
// duplicates them, so a run can be repeated exactly. When one side hangs up
// (end of input, EIO from a pty master, a reset socket) the relay closes the
// other side too, so the hang-up reaches both ends as it would on a real
// line; CutAfter() makes that hang-up happen at a chosen byte, HangUp() at
// a chosen moment.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <thread>

namespace mx::test {

struct LineFaults {
  double drop = 0;       // chance a byte is lost
  double corrupt = 0;    // chance a byte is replaced by a different one
  double duplicate = 0;  // chance a byte arrives twice
  // Every LF (0x0A) arrives as CR LF, as a BBS that is not 8-bit clean
  // (ENiGMA) passes on what a door sends. Not random: no seed involved.
  bool lfToCrLf = false;
  bool Any() const { return drop > 0 || corrupt > 0 || duplicate > 0; }
};

struct RelayCounts {
  std::uint64_t forwardBytes = 0;  // a -> b, before faults
  std::uint64_t backBytes = 0;     // b -> a
  std::uint64_t faults = 0;        // bytes dropped, corrupted or duplicated
  std::uint64_t rewritten = 0;     // LFs that became CR LF
};

class LineRelay {
 public:
  // Takes ownership of both descriptors. `forward` applies from a to b,
  // `back` from b to a.
  LineRelay(int a, int b, LineFaults forward, LineFaults back, std::uint32_t seed);
  ~LineRelay();
  LineRelay(const LineRelay&) = delete;
  LineRelay& operator=(const LineRelay&) = delete;

  // Hangs up both sides once this many bytes went from a to b (0: never).
  void CutAfter(std::uint64_t forwardBytes) { cutAfter_ = forwardBytes; }
  // Stops passing bytes either way without hanging up (a dead receiver):
  // neither side is read, so what a sends backs up.
  void Freeze(bool on) { frozen_ = on; }
  // Goes on reading both sides but passes nothing on (a receiver fallen
  // silent on a line that still takes bytes).
  void Mute(bool on) { muted_ = on; }
  // Hangs up both sides now, as a caller's modem dropping the call.
  void HangUp();
  // When b goes (a receiver program that exits), only b is closed and a
  // stays up, as a caller's line stays up when the receiver program ends.
  // Set before the first byte.
  void KeepAWhenBGoes() { keepA_ = true; }
  // Passes at most this many bytes a second from a to b (0: as fast as the
  // descriptors go), so that what happens after a chosen byte does so while
  // the rest of a transfer is still to come, however fast the machine.
  // Set before the first byte.
  void PaceForward(std::uint64_t bytesPerSecond) { pace_ = bytesPerSecond; }
  // Runs `action` on the relay's thread once this many bytes went from a
  // to b, before any byte after them is passed on. Set before the first byte.
  void WhenForwarded(std::uint64_t forwardBytes, std::function<void()> action) {
    whenAt_ = forwardBytes;
    when_ = std::move(action);
  }

  // Delivers bytes to side a as if b had sent them (b to a), ahead of what
  // b sends next: a receiver's cancel typed in its terminal.
  void InjectBack(const std::string& bytes);
  // Rewrites what b sends, after the faults, before it is passed on to a
  // (on the relay's thread): a stand-in for the far end's own answers.
  // Set before the first byte.
  void RewriteBack(std::function<void(std::string& bytes)> rewrite) { rewriteBack_ = std::move(rewrite); }

  RelayCounts Counts() const;
  // The last bytes that went from a to b and from b to a, for a failure's
  // message.
  std::string ForwardTail() const;
  std::string BackTail() const;
  bool HungUp() const { return hungUp_; }

 private:
  void Loop();
  // The steps of one round of the loop.
  bool WaitForWork();
  void TakeInjected();
  void ReadSide(int d);
  bool PassOn(int d, const char* bytes, std::size_t n);
  void RunWhenForwarded();
  void WriteSide(int d);
  // Bytes a -> b the pace allows by now (all of them when unpaced).
  std::size_t ForwardAllowance() const;
  void Wake();
  void CloseBoth(bool linger);
  void SideGone(int d);

  int a_;
  int b_;
  LineFaults forward_;
  LineFaults back_;
  std::atomic<std::uint64_t> cutAfter_{0};
  std::uint64_t pace_ = 0;
  std::uint64_t whenAt_ = 0;
  std::function<void()> when_;
  std::atomic<bool> frozen_{false};
  std::atomic<bool> muted_{false};
  std::atomic<bool> hangUpAsked_{false};
  bool keepA_ = false;
  std::function<void(std::string&)> rewriteBack_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> hungUp_{false};
  std::atomic<std::uint64_t> forwardBytes_{0};
  std::atomic<std::uint64_t> backBytes_{0};
  std::atomic<std::uint64_t> faults_{0};
  std::atomic<std::uint64_t> rewritten_{0};
  std::mutex injectMutex_;
  std::string inject_;
  mutable std::mutex tailMutex_;
  std::string tail_[2];
  int wake_[2] = {-1, -1};
  // The relay thread's own: bytes read and not yet written, per direction
  // (0: a to b), the fault dice, when pacing began.
  std::string pending_[2];
  std::mt19937 rng_;
  std::chrono::steady_clock::time_point started_;
  std::thread thread_;
};

}  // namespace mx::test
