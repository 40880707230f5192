#include "door/core/direct_view.h"

#include "door/core/simple_pager.h"
#include "door/core/visit.h"

namespace mx {
namespace {

// The up to three characters after the last "." of the name, upper case.
std::string Extension(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  std::string ext = path.substr(dot + 1, 3);
  for (char& c : ext)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return ext;
}

// The picture display is not part of the door yet; a picture is never sent
// through the text display.
void ShowPicture(Visit&) {}

}  // namespace

void DirectView(Visit& v) {
  // "File not found" has been shown by the listing when the file is missing;
  // the display then finds nothing to show.
  if (Extension(v.targetFile) == "GIF") {
    ShowPicture(v);
    return;
  }
  ShowFilePaged(v.io(), v.targetFile, *v.prompts);
}

}  // namespace mx
