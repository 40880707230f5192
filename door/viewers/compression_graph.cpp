#include "door/viewers/compression_graph.h"

#include <algorithm>
#include <cstdio>
#include <unistd.h>

#include "door/services/shown_text.h"
#include "door/viewers/graph_bar.h"
#include "shared/exit_status.h"
#include "shared/prompt_numbers.h"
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
  std::FILE* f = std::fopen(path.c_str(), "wxe");
  if (f == nullptr) throw RuntimeFault(FaultCode::WriteError, "cannot create " + path);
  std::string text;
  const std::string namePrompt = view.Prompt(kGraphNamePrompt);
  const std::string linePrompt = view.Prompt(kGraphLinePrompt);
  const std::string barPrompt = view.Prompt(kGraphBarPrompt);
  view.ForEachEntry([&](std::int32_t, const ArchiveEntry& e) {
    if (!WildcardMatch(e.name, m)) return true;
    text += "\r\n";
    text += namePrompt + NoDoorCodes(e.name) + "\r\n";
    text += linePrompt + "Compress " + barPrompt + bar.Bar(e.compSize) + "\r\n";
    text += linePrompt + "Original " + barPrompt + bar.Bar(e.origSize) + "\r\n";
    return true;
  });
  bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  ok = std::fclose(f) == 0 && ok;
  if (!ok) throw RuntimeFault(FaultCode::WriteError, "write error on " + path);
}

}  // namespace mx
