#pragma once
// A GIF picture that the door was started on: shown by the sysop's viewer
// script when there is one, otherwise as its header facts (size, colours,
// signature) in prompt 50.
#include <cstdint>
#include <string>

#include "door/archivers/run_command.h"
#include "door/services/door_io.h"
#include "door/viewers/text_viewer.h"

namespace mx {

// The viewer scripts in the door's directory: one for the sysop's own
// screen (local mode), one for a caller on line. POSIX shell scripts that
// get the picture's path as their first argument.
inline constexpr const char* kLocalGifViewer = "VIEWGIFL.BAT";
inline constexpr const char* kRemoteGifViewer = "VIEWGIFR.BAT";

struct GifHeader {
  std::string signature;  // the first 6 bytes, as far as there are any
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::uint32_t colours = 0;  // 2 ^ ((flags & 7) + 1); 0 when the flags are missing
};

// The header of a GIF file; all 0 and empty when it cannot be read, the
// fields a short file lacks stay 0.
GifHeader ReadGifHeader(const std::string& fileName);

struct GifSettings {
  std::string homeDir;  // where the viewer scripts are
  bool localMode = false;
  CommandHook run;      // RunCommand with the visit's settings
};

void ShowGif(DoorIo& io, const PromptText& prompt, const GifSettings& settings, const std::string& fileName);

}  // namespace mx
