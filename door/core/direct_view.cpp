#include "door/core/direct_view.h"

#include "door/core/command_contexts.h"
#include "door/core/visit.h"
#include "door/formats/archive_detector.h"
#include "door/viewers/gif_info.h"

namespace mx {

void DirectView(Visit& v) {
  // "File not found" has been shown by the listing when the file is missing;
  // the reader then finds nothing to show.
  if (IsGifName(v.targetFile)) {
    GifSettings s;
    s.homeDir = v.paths.homeDir;
    s.localMode = v.caller.localMode;
    s.run = v.run;
    ShowGif(v.io(), [&v](int n) { return v.prompts->GetPrompt(n); }, s, v.targetFile);
    return;
  }
  ViewFile(ReaderOf(v), v.targetFile);
}

}  // namespace mx
