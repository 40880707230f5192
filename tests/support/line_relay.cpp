#include "line_relay.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <chrono>
#include <random>
#include <string>

namespace mx::test {
namespace {

void SetNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

}  // namespace

LineRelay::LineRelay(int a, int b, LineFaults forward, LineFaults back, std::uint32_t seed)
    : a_(a), b_(b), forward_(forward), back_(back), rng_(seed) {
  SetNonBlocking(a_);
  SetNonBlocking(b_);
  if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) wake_[0] = wake_[1] = -1;
  thread_ = std::thread([this] { Loop(); });
}

LineRelay::~LineRelay() {
  stop_ = true;
  Wake();
  if (thread_.joinable()) thread_.join();
  for (int fd : {a_, b_, wake_[0], wake_[1]})
    if (fd >= 0) close(fd);
}

void LineRelay::Wake() {
  if (wake_[1] >= 0) {
    const char x = 0;
    (void)!write(wake_[1], &x, 1);
  }
}

void LineRelay::InjectBack(const std::string& bytes) {
  {
    std::lock_guard<std::mutex> lock(injectMutex_);
    inject_ += bytes;
  }
  Wake();
}

void LineRelay::HangUp() {
  hangUpAsked_ = true;
  Wake();
}

std::string LineRelay::ForwardTail() const {
  std::lock_guard<std::mutex> lock(tailMutex_);
  return tail_[0];
}

std::string LineRelay::BackTail() const {
  std::lock_guard<std::mutex> lock(tailMutex_);
  return tail_[1];
}

RelayCounts LineRelay::Counts() const { return {forwardBytes_, backBytes_, faults_, rewritten_}; }

void LineRelay::Loop() {
  started_ = std::chrono::steady_clock::now();
  while (!stop_ && !hungUp_) {
    if (!WaitForWork()) break;
    if (stop_) break;
    if (hangUpAsked_) {
      CloseBoth(false);
      break;
    }
    if (frozen_) continue;
    TakeInjected();
    for (int d = 0; d < 2 && !hungUp_; ++d) ReadSide(d);
    for (int d = 0; d < 2 && !hungUp_; ++d) WriteSide(d);
  }
}

// Direction d: 0 from a to b, 1 from b to a.
bool LineRelay::WaitForWork() {
  const int from[2] = {a_, b_};
  const int to[2] = {b_, a_};
  const std::size_t allowance = ForwardAllowance();
  pollfd all[5];
  int count = 0;
  for (int d = 0; d < 2; ++d) {
    short ev = 0;
    if (!frozen_ && pending_[d].size() < 65536 && (d != 0 || allowance > 0)) ev |= POLLIN;
    all[count++] = {from[d], ev, 0};
  }
  // Writes are tried after each read; poll for room only when stuck.
  for (int d = 0; d < 2; ++d)
    if (!pending_[d].empty() && !frozen_) all[count++] = {to[d], POLLOUT, 0};
  all[count++] = {wake_[0], POLLIN, 0};
  const int waitMs = frozen_ ? 50 : (allowance == 0 ? 5 : 200);
  if (poll(all, static_cast<nfds_t>(count), waitMs) < 0 && errno != EINTR) return false;
  char drain[64];
  while (read(wake_[0], drain, sizeof drain) > 0) {
  }
  return true;
}

void LineRelay::TakeInjected() {
  std::lock_guard<std::mutex> lock(injectMutex_);
  pending_[1] += inject_;
  inject_.clear();
}

std::size_t LineRelay::ForwardAllowance() const {
  if (pace_ == 0) return SIZE_MAX;
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
  const auto allowed = static_cast<std::uint64_t>(seconds * static_cast<double>(pace_)) + 1024;
  return allowed > forwardBytes_ ? static_cast<std::size_t>(allowed - forwardBytes_) : 0;
}

void LineRelay::ReadSide(int d) {
  const int from = d == 0 ? a_ : b_;
  if (from < 0) return;  // b gone, a kept
  char buf[8192];
  std::size_t want = sizeof buf;
  if (d == 0) {
    want = std::min(want, ForwardAllowance());
    // The chosen byte ends a read, so that its action comes before
    // anything after it is passed on.
    if (whenAt_ > forwardBytes_) want = std::min<std::uint64_t>(want, whenAt_ - forwardBytes_);
    if (want == 0) return;
  }
  const ssize_t got = read(from, buf, want);
  if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) {
    // One side is gone: what it still owed the other side is delivered
    // best effort, then the line drops.
    const int other = d == 0 ? b_ : a_;
    if (!pending_[d].empty() && other >= 0) (void)!write(other, pending_[d].data(), pending_[d].size());
    SideGone(d);
    return;
  }
  if (got > 0 && !muted_ && !PassOn(d, buf, static_cast<std::size_t>(got))) return;
  if (d == 0) RunWhenForwarded();
}

// The faults of direction d on bytes read; false when the line was cut.
bool LineRelay::PassOn(int d, const char* bytes, std::size_t n) {
  std::uniform_real_distribution<double> chance(0.0, 1.0);
  std::uniform_int_distribution<int> flip(1, 255);
  std::atomic<std::uint64_t>& count = d == 0 ? forwardBytes_ : backBytes_;
  const LineFaults& f = d == 0 ? forward_ : back_;
  std::string out;
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint64_t index = ++count;
    if (d == 0 && cutAfter_ && index > cutAfter_) {
      pending_[0] += out;
      (void)!write(b_, pending_[0].data(), pending_[0].size());
      CloseBoth(false);
      return false;
    }
    char c = bytes[i];
    if (f.Any()) {
      const double r = chance(rng_);
      if (r < f.drop) {
        ++faults_;
        continue;
      }
      if (r < f.drop + f.corrupt) {
        ++faults_;
        c = static_cast<char>(static_cast<unsigned char>(c) ^ flip(rng_));
      } else if (r < f.drop + f.corrupt + f.duplicate) {
        ++faults_;
        out.push_back(c);
      }
    }
    if (f.lfToCrLf && c == '\n') {
      ++rewritten_;
      out.push_back('\r');
    }
    out.push_back(c);
  }
  if (d == 1 && rewriteBack_) rewriteBack_(out);
  pending_[d] += out;
  return true;
}

void LineRelay::RunWhenForwarded() {
  if (when_ && whenAt_ > 0 && forwardBytes_ >= whenAt_) {
    auto action = std::move(when_);
    when_ = nullptr;
    action();
  }
}

void LineRelay::WriteSide(int d) {
  const int to = d == 0 ? b_ : a_;
  if (to < 0) {  // b gone, a kept: what a sends goes nowhere
    pending_[d].clear();
    return;
  }
  while (!pending_[d].empty()) {
    const ssize_t put = write(to, pending_[d].data(), pending_[d].size());
    if (put > 0) {
      std::lock_guard<std::mutex> lock(tailMutex_);
      tail_[d].append(pending_[d], 0, static_cast<std::size_t>(put));
      if (tail_[d].size() > 256) tail_[d].erase(0, tail_[d].size() - 256);
      pending_[d].erase(0, static_cast<std::size_t>(put));
      continue;
    }
    if (put < 0 && (errno == EAGAIN || errno == EINTR)) break;
    SideGone(1 - d);
    break;
  }
}

// Side `side` (0: a, 1: b) is gone: the line drops for both, or with
// KeepAWhenBGoes only b's end closes.
void LineRelay::SideGone(int side) {
  if (side == 1 && keepA_) {
    close(b_);
    b_ = -1;
    pending_[0].clear();
    return;
  }
  CloseBoth(true);
}

// A pty drops what its slave has not read yet when the master closes, so
// a hang-up that follows the far side's last bytes waits a moment, as a
// modem's carrier drops a little after the last character.
void LineRelay::CloseBoth(bool linger) {
  if (linger) std::this_thread::sleep_for(std::chrono::milliseconds(300));
  hungUp_ = true;
  for (int* fd : {&a_, &b_}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
}

}  // namespace mx::test
