#include "door/viewers/compression_graph.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <optional>

#include "door/records/prompt_numbers.h"
#include "door/services/graph_bar.h"
#include "door/services/shown_text.h"
#include "platform/owned_fd.h"
#include "shared/safe_file.h"
#include "shared/text_utils.h"

namespace mx {

namespace {

constexpr int kGraphWidth = 70;

}  // namespace

Result<void> WriteGraphData(ArchiveView& view, std::string_view mask) {
  std::string m = mask.empty() ? std::string("*.*") : std::string(mask);
  std::uint32_t scale = 0;
  Result<void> walked = view.ForEachEntry([&](std::int32_t, const ArchiveEntry& e) {
    scale = std::max(scale, e.origSize);
    return true;
  });
  if (!walked) return walked;
  GraphBar bar(kGraphWidth, scale);
  std::string path = view.WorkPath(kGraphFileName);
  ::unlink(path.c_str());  // a link of that name is replaced, never followed
  OwnedFd f(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  if (!f.valid()) return Error::Fault(FaultCode::WriteError, "cannot create " + path);
  std::string text;
  const std::string namePrompt = view.Prompt(kGraphNamePrompt);
  const std::string linePrompt = view.Prompt(kGraphLinePrompt);
  const std::string barPrompt = view.Prompt(kGraphBarPrompt);
  // A name that cannot be read stops the walk; its error is the graph's.
  std::optional<Error> unread;
  walked = view.ForEachEntry([&](std::int32_t n, const ArchiveEntry& e) {
    Result<std::string> stored = view.StoredName(n);
    if (!stored) {
      unread = stored.error();
      return false;
    }
    const std::string& whole = *stored;
    if (!ArchiveView::EntryMatches(e, whole, m)) return true;
    text += "\r\n";
    text += namePrompt + NoDoorCodes(whole.empty() ? e.name : whole) + "\r\n";
    text += linePrompt + "Compress " + barPrompt + bar.Bar(e.compSize) + "\r\n";
    text += linePrompt + "Original " + barPrompt + bar.Bar(e.origSize) + "\r\n";
    return true;
  });
  if (!walked) return walked;
  if (unread) return *unread;
  const bool written = WriteFull(f.get(), text);
  if (f.Close() != 0 || !written) return Error::Fault(FaultCode::WriteError, "write error on " + path);
  return {};
}

}  // namespace mx
