#include "door/core/direct_view.h"

#include "door/core/command_contexts.h"
#include "door/core/visit.h"
#include "door/formats/archive_detector.h"
#include "door/viewers/gif_info.h"

namespace mx {

void DirectView(Visit& v) {
  // "File not found" has been shown by the listing when the file is missing;
  // the reader then finds nothing to show.
  if (IsGifName(v.TargetFile())) {
    GifSettings s;
    s.homeDir = v.Paths().homeDir;
    s.localMode = v.Caller().localMode;
    s.run = v.ProgramHook();
    ShowGif(v.Io(), [&v](int n) { return v.Prompts().GetPrompt(n); }, s, v.TargetFile());
    return;
  }
  ViewFile(ReaderOf(v), v.TargetFile());
}

}  // namespace mx
