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
    : a_(a), b_(b), forward_(forward), back_(back), seed_(seed) {
  SetNonBlocking(a_);
  SetNonBlocking(b_);
  if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) wake_[0] = wake_[1] = -1;
  thread_ = std::thread([this] { Loop(); });
}

LineRelay::~LineRelay() {
  stop_ = true;
  if (wake_[1] >= 0) {
    const char x = 0;
    (void)!write(wake_[1], &x, 1);
  }
  if (thread_.joinable()) thread_.join();
  for (int fd : {a_, b_, wake_[0], wake_[1]})
    if (fd >= 0) close(fd);
}

void LineRelay::InjectBack(const std::string& bytes) {
  {
    std::lock_guard<std::mutex> lock(injectMutex_);
    inject_ += bytes;
  }
  if (wake_[1] >= 0) {
    const char x = 0;
    (void)!write(wake_[1], &x, 1);
  }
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
  std::mt19937 rng(seed_);
  std::uniform_real_distribution<double> chance(0.0, 1.0);
  std::uniform_int_distribution<int> flip(1, 255);
  // Bytes read and not yet written, per direction.
  std::string pending[2];
  const int from[2] = {a_, b_};
  const int to[2] = {b_, a_};
  const LineFaults* faults[2] = {&forward_, &back_};
  std::atomic<std::uint64_t>* counts[2] = {&forwardBytes_, &backBytes_};

  // A pty drops what its slave has not read yet when the master closes, so
  // a hang-up that follows the far side's last bytes waits a moment, as a
  // modem's carrier drops a little after the last character.
  auto hangUp = [&](bool linger) {
    if (linger) std::this_thread::sleep_for(std::chrono::milliseconds(300));
    hungUp_ = true;
    close(a_);
    close(b_);
    a_ = b_ = -1;
  };

  // Bytes a -> b the pace allows by now (all of them when unpaced).
  const auto started = std::chrono::steady_clock::now();
  auto forwardAllowance = [&]() -> std::size_t {
    if (pace_ == 0) return SIZE_MAX;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const auto allowed = static_cast<std::uint64_t>(seconds * static_cast<double>(pace_)) + 1024;
    return allowed > forwardBytes_ ? static_cast<std::size_t>(allowed - forwardBytes_) : 0;
  };

  char buf[8192];
  while (!stop_ && !hungUp_) {
    pollfd p[3];
    const std::size_t allowance = forwardAllowance();
    for (int d = 0; d < 2; ++d) {
      short ev = 0;
      if (!frozen_ && pending[d].size() < 65536 && (d != 0 || allowance > 0)) ev |= POLLIN;
      p[d] = {from[d], ev, 0};
    }
    // Writes are tried after each read; poll for room only when stuck.
    int n = 2;
    pollfd wp[2];
    int wcount = 0;
    for (int d = 0; d < 2; ++d)
      if (!pending[d].empty() && !frozen_) wp[wcount++] = {to[d], POLLOUT, 0};
    for (int i = 0; i < wcount; ++i) p[n++] = wp[i];
    pollfd all[5];
    int count = 0;
    for (int i = 0; i < n; ++i) all[count++] = p[i];
    all[count++] = {wake_[0], POLLIN, 0};
    const int waitMs = frozen_ ? 50 : (allowance == 0 ? 5 : 200);
    if (poll(all, static_cast<nfds_t>(count), waitMs) < 0 && errno != EINTR) break;
    if (stop_) break;
    char drain[64];
    while (read(wake_[0], drain, sizeof drain) > 0) {
    }
    if (frozen_) continue;
    {
      std::lock_guard<std::mutex> lock(injectMutex_);
      pending[1] += inject_;
      inject_.clear();
    }

    for (int d = 0; d < 2 && !hungUp_; ++d) {
      std::size_t want = sizeof buf;
      if (d == 0) {
        want = std::min(want, forwardAllowance());
        // The chosen byte ends a read, so that its action comes before
        // anything after it is passed on.
        if (whenAt_ > forwardBytes_) want = std::min<std::uint64_t>(want, whenAt_ - forwardBytes_);
        if (want == 0) continue;
      }
      const ssize_t got = read(from[d], buf, want);
      if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) {
        // One side is gone: what it still owed the other side is delivered
        // best effort, then the line drops for both.
        if (!pending[1 - d].empty()) (void)!write(to[1 - d], pending[1 - d].data(), pending[1 - d].size());
        hangUp(true);
        break;
      }
      for (ssize_t i = 0; i < got; ++i) {
        std::uint64_t index = ++*counts[d];
        if (d == 0 && cutAfter_ && index > cutAfter_) {
          (void)!write(to[0], pending[0].data(), pending[0].size());
          hangUp(false);
          break;
        }
        char c = buf[i];
        const LineFaults& f = *faults[d];
        if (f.Any()) {
          const double r = chance(rng);
          if (r < f.drop) {
            ++faults_;
            continue;
          }
          if (r < f.drop + f.corrupt) {
            ++faults_;
            c = static_cast<char>(static_cast<unsigned char>(c) ^ flip(rng));
          } else if (r < f.drop + f.corrupt + f.duplicate) {
            ++faults_;
            pending[d].push_back(c);
          }
        }
        if (f.lfToCrLf && c == '\n') {
          ++rewritten_;
          pending[d].push_back('\r');
        }
        pending[d].push_back(c);
      }
      if (d == 0 && when_ && whenAt_ > 0 && *counts[0] >= whenAt_) {
        auto action = std::move(when_);
        when_ = nullptr;
        action();
      }
    }
    for (int d = 0; d < 2 && !hungUp_; ++d) {
      while (!pending[d].empty()) {
        const ssize_t put = write(to[d], pending[d].data(), pending[d].size());
        if (put > 0) {
          std::lock_guard<std::mutex> lock(tailMutex_);
          tail_[d].append(pending[d], 0, static_cast<std::size_t>(put));
          if (tail_[d].size() > 256) tail_[d].erase(0, tail_[d].size() - 256);
          pending[d].erase(0, static_cast<std::size_t>(put));
          continue;
        }
        if (put < 0 && (errno == EAGAIN || errno == EINTR)) break;
        hangUp(true);
        break;
      }
    }
  }
}

}  // namespace mx::test
