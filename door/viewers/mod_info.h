#pragma once
// The information screen of a MOD music module: song name, type, sizes and
// the names of its 31 samples. A module is known by its content (one of the
// signatures at offset 1080), whatever the file is called.
#include <string>

#include "door/services/door_io.h"
#include "door/viewers/text_viewer.h"

namespace mx {

inline constexpr std::size_t kModHeaderSize = 1084;

// True when the file is a MOD module and its screen has been shown (ending
// with prompt 12 and a wait for Enter); false, with nothing shown, for any
// other file.
bool ShowModInfo(DoorIo& io, const PromptText& prompt, const std::string& fileName);

}  // namespace mx
