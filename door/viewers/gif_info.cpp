// GIF header, as far as it is read:
//
//   0   6  signature ("GIF87a", "GIF89a"; not checked)
//   6   2  logical screen width, little-endian
//   8   2  logical screen height, little-endian
//   10  1  packed flags: the low 3 bits give the colour table's size
#include "door/viewers/gif_info.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "door/records/prompt_numbers.h"
#include "door/services/shown_text.h"
#include "platform/owned_fd.h"
#include "platform/process.h"
#include "shared/file_utils.h"
#include "shared/home_dir.h"

namespace mx {
namespace {

constexpr std::size_t kHeaderSize = 11;

}  // namespace

GifHeader ReadGifHeader(const std::string& fileName) {
  GifHeader g;
  OwnedFd fd(open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  struct stat st{};
  if (!fd.valid() || fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return g;
  std::array<unsigned char, kHeaderSize> h{};
  std::size_t got = 0;
  while (got < h.size()) {
    const ssize_t n = pread(fd.get(), h.data() + got, h.size() - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  g.signature.assign(reinterpret_cast<const char*>(h.data()), std::min<std::size_t>(got, 6));
  if (got >= 8) g.width = static_cast<std::uint16_t>(h[6] | h[7] << 8);
  if (got >= 10) g.height = static_cast<std::uint16_t>(h[8] | h[9] << 8);
  if (got >= 11) g.colours = 1u << ((h[10] & 7) + 1);
  return g;
}

void ShowGif(DoorIo& io, const PromptText& prompt, const GifSettings& settings, const std::string& fileName) {
  const std::string script = settings.homeDir + "/" + (settings.localMode ? kLocalGifViewer : kRemoteGifViewer);
  if (settings.run && FileExists(script)) {
    // Both paths are one quoted word each: the picture's name comes from
    // the file area and may hold any character.
    const std::string line = "sh " + ShellQuote(script) + " " + ShellQuote(fileName);
    if (settings.run(line, false).Ran()) return;
  }
  const GifHeader g = ReadGifHeader(fileName);
  const std::string width = std::to_string(g.width);
  const std::string height = std::to_string(g.height);
  const std::string colours = std::to_string(g.colours);
  io.DoorWrite("@N@");
  WriteWithValues(io, prompt(kPictureInfoPrompt),
                  {{"#FILENAME#", BaseName(fileName)},
                   {"#WIDTH#", width},
                   {"#HEIGHT#", height},
                   {"#COLORS#", colours},
                   {"#SIG#", g.signature}});
  io.DoorWrite("@N@");
}

}  // namespace mx
