#include "door/viewers/compression_graph.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

#include "door/records/prompt_numbers.h"
#include "door/services/graph_bar.h"
#include "door/services/shown_text.h"
#include "platform/owned_fd.h"
#include "shared/exit_status.h"
#include "shared/safe_file.h"
#include "shared/text_utils.h"

namespace mx {

namespace {

constexpr int kGraphWidth = 70;

}  // namespace

void WriteGraphData(ArchiveView& view, std::string_view mask) {
  std::string m = mask.empty() ? std::string("*.*") : std::string(mask);
  std::uint32_t scale = 0;
  view.ForEachEntry([&](std::int32_t, const ArchiveEntry& e) {
    scale = std::max(scale, e.origSize);
    return true;
  });
  GraphBar bar(kGraphWidth, scale);
  std::string path = view.WorkPath(kGraphFileName);
  ::unlink(path.c_str());  // a link of that name is replaced, never followed
  OwnedFd f(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  if (!f.valid()) throw RuntimeFault(FaultCode::WriteError, "cannot create " + path);
  std::string text;
  const std::string namePrompt = view.Prompt(kGraphNamePrompt);
  const std::string linePrompt = view.Prompt(kGraphLinePrompt);
  const std::string barPrompt = view.Prompt(kGraphBarPrompt);
  view.ForEachEntry([&](std::int32_t n, const ArchiveEntry& e) {
    const std::string whole = view.StoredName(n);
    if (!ArchiveView::EntryMatches(e, whole, m)) return true;
    text += "\r\n";
    text += namePrompt + NoDoorCodes(whole.empty() ? e.name : whole) + "\r\n";
    text += linePrompt + "Compress " + barPrompt + bar.Bar(e.compSize) + "\r\n";
    text += linePrompt + "Original " + barPrompt + bar.Bar(e.origSize) + "\r\n";
    return true;
  });
  const bool written = WriteFull(f.get(), text);
  if (f.Close() != 0 || !written) throw RuntimeFault(FaultCode::WriteError, "write error on " + path);
}

}  // namespace mx
