#include "door/core/direct_view.h"

#include "door/core/simple_pager.h"
#include "door/core/visit.h"
#include "door/formats/archive_detector.h"

namespace mx {
namespace {

// The picture display is not part of the door yet; a picture is never sent
// through the text display.
void ShowPicture(Visit&) {}

}  // namespace

void DirectView(Visit& v) {
  // "File not found" has been shown by the listing when the file is missing;
  // the display then finds nothing to show.
  if (IsGifName(v.targetFile)) {
    ShowPicture(v);
    return;
  }
  ShowFilePaged(v.io(), v.targetFile, *v.prompts);
}

}  // namespace mx
