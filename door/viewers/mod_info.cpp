// MOD header, as far as it is read (1084 bytes):
//
//   0     20  song name
//   20    30  sample 1: name (22), then length, fine tune, volume, loop (not read)
//   ...       samples 2 to 31, 30 bytes each
//   950    1  song length: entries of the order table in use
//   951    1  (restart position, not read)
//   952  128  order table: a pattern number per position
//   1080   4  signature: "M.K.", "FLT4", "FLT8", "6CHN" or "8CHN"
#include "door/viewers/mod_info.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>

#include "door/records/prompt_numbers.h"
#include "platform/owned_fd.h"
#include "shared/text_utils.h"

namespace mx {
namespace {

constexpr std::size_t kSongNameSize = 20;
constexpr std::size_t kSampleRecord = 30;
constexpr std::size_t kSampleNameSize = 22;
constexpr int kSamples = 31;
constexpr std::size_t kSongLengthAt = 950;
constexpr std::size_t kOrderTableAt = 952;
constexpr std::size_t kOrderEntries = 128;
constexpr std::size_t kSignatureAt = 1080;
constexpr std::int64_t kPatternSize = 1024;  // a 4-channel pattern, taken for every type
constexpr std::array<std::string_view, 5> kSignatures = {"M.K.", "FLT4", "FLT8", "6CHN", "8CHN"};

// Bytes from the module shown as plain characters: a zero byte as a blank,
// other control bytes as "?"; an "@" is never read as a colour code.
void SendPlain(DoorIo& io, std::string_view bytes) {
  std::string s(bytes);
  for (char& c : s) {
    const auto b = static_cast<unsigned char>(c);
    if (b == 0) {
      c = ' ';
    } else if (b < 32 || b == 127) {
      c = '?';
    }
  }
  io.SendText(s, true);
}

std::string Filled(std::string s, std::size_t width) {
  if (s.size() < width) s.append(width - s.size(), ' ');
  return s;
}

}  // namespace

bool ShowModInfo(DoorIo& io, const PromptText& prompt, const std::string& fileName) {
  OwnedFd fd(open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  struct stat st{};
  if (!fd.valid() || fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  std::array<char, kModHeaderSize> h{};
  std::size_t got = 0;
  while (got < h.size()) {
    const ssize_t n = pread(fd.get(), h.data() + got, h.size() - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got < kModHeaderSize) return false;
  const std::string_view signature(h.data() + kSignatureAt, 4);
  if (std::find(kSignatures.begin(), kSignatures.end(), signature) == kSignatures.end()) return false;

  const int songLength = static_cast<unsigned char>(h[kSongLengthAt]);
  int highest = -1;
  for (std::size_t i = 0; i < std::min<std::size_t>(static_cast<std::size_t>(songLength), kOrderEntries); ++i)
    highest = std::max(highest, static_cast<int>(static_cast<unsigned char>(h[kOrderTableAt + i])));
  const int patterns = highest + 1 > 0 ? highest + 1 : 1;
  const std::int64_t total = st.st_size;
  const std::int64_t patternSize = patterns * kPatternSize;
  // A cut or damaged module would give a negative size: none is left.
  const std::int64_t samplesSize = std::max<std::int64_t>(0, total - patternSize - static_cast<std::int64_t>(kModHeaderSize));

  auto sampleName = [&](int n) {
    const char* p = h.data() + kSongNameSize + kSampleRecord * static_cast<std::size_t>(n - 1);
    const std::string_view name(p, kSampleNameSize);
    return std::string(name.substr(0, name.find('\0')));
  };

  io.DoorWrite("@C@");
  io.DoorWrite("@0E@Song name    : @0B@");
  SendPlain(io, std::string_view(h.data(), kSongNameSize));
  io.DoorWrite("@N@");
  io.DoorWrite("@0E@MOD type     : @0B@" + Filled(std::string(signature), 20) + "@0E@Num Patterns : @0B@" +
               std::to_string(patterns) + "@N@");
  io.DoorWrite("@0E@Song length  : @0B@" + Filled(std::to_string(songLength), 20) +
               "@0E@Pattern size : @0B@" + std::to_string(patternSize) + "@N@");
  io.DoorWrite("@0E@Total size   : @0B@" + Filled(std::to_string(total), 20) + "@0E@Samples size : @0B@" +
               std::to_string(samplesSize) + "@N@");
  io.DoorWrite("@0F@" + std::string(75, '\xC4') + "@N@");
  // The sample names in two columns: 1 to 16 on the left, 17 to 31 beside them.
  constexpr int kLeftColumn = (kSamples + 1) / 2;
  for (int n = 1; n <= kLeftColumn; ++n) {
    io.DoorWrite("@0F@" + std::string(n < 10 ? " " : "") + std::to_string(n) + ":@0B@ ");
    SendPlain(io, Filled(sampleName(n), 31));
    if (n + kLeftColumn <= kSamples) {
      io.DoorWrite("@0F@" + std::to_string(n + kLeftColumn) + ": @0B@");
      SendPlain(io, sampleName(n + kLeftColumn));
    }
    io.DoorWrite("@N@");
  }
  io.DoorWrite("@N@");
  io.PressEnter(prompt(kWaitAtEndPrompt));
  return true;
}

}  // namespace mx
