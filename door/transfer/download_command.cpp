// D: the marked files to the caller.
#include <cstdio>

#include "door/archive/archive_operations.h"
#include "door/archivers/archiver_lines.h"
#include "door/records/drop_files.h"
#include "door/records/prompt_numbers.h"
#include "door/services/shown_text.h"
#include "door/transfer/download.h"
#include "door/transfer/download_transfer.h"
#include "door/transfer/mark_list.h"
#include "shared/file_utils.h"
#include "shared/home_dir.h"

namespace mx {
namespace {

constexpr std::size_t kArchiveNameMax = 12;
constexpr std::size_t kBbsIdMax = 5;

struct PackChoice {
  char key;
  int prompt;
  const char* extension;
};
constexpr PackChoice kPackChoices[] = {
    {'Z', kFormatZipPrompt, "ZIP"},
    {'A', kFormatArjPrompt, "ARJ"},
    {'L', kFormatLzhPrompt, "LZH"},
    {'U', kFormatUc2Prompt, "UC2"},
};

// A pack line the sysop's configuration can run: its program was found.
bool PackLineReady(const DoorConfig& config, const char* extension) {
  const std::string line = PackLineFor(config, std::string("X.") + extension);
  return !line.empty() && line.front() != '!';
}

// The format menu: the offered keys, in order, Q always last.
std::string ShowFormatMenu(ArchiveView& view, const DoorConfig& config, std::int16_t marked) {
  DoorIo& io = view.Io();
  io.DoorWrite(view.Prompt(kFormatMenuPrompt));
  std::string keys;
  for (const PackChoice& c : kPackChoices) {
    if (!PackLineReady(config, c.extension)) continue;
    io.DoorWrite(view.Prompt(c.prompt));
    keys += c.key;
  }
  if (marked == 1) {
    io.DoorWrite(view.Prompt(kFormatUnpackedPrompt));
    keys += 'N';
  }
  io.DoorWrite(view.Prompt(kFormatQuitPrompt));
  keys += 'Q';
  return keys;
}

}  // namespace

std::string DownloadArchiveName(const std::string& bbsIdName, std::uint16_t counter, std::string_view extension) {
  // The sysop's id becomes part of a file name in the work directory: no
  // separator or control character may make it a path.
  std::string id = bbsIdName.substr(0, kBbsIdMax);
  for (char& c : id) {
    if (c == '/' || static_cast<unsigned char>(c) < 32 || c == 127) c = '_';
  }
  char number[16];
  std::snprintf(number, sizeof number, "%03u", static_cast<unsigned>(static_cast<std::uint16_t>(counter + 1)));
  // Past 999 the number needs a fourth digit: the id gives way, never the
  // extension, which picks the archiver's pack line.
  const std::string tail = std::string(number) + "." + std::string(extension);
  if (id.size() + tail.size() > kArchiveNameMax) id.resize(kArchiveNameMax > tail.size() ? kArchiveNameMax - tail.size() : 0);
  return id + tail;
}

void DownloadCommand(DownloadContext& ctx, std::string argument) {
  ArchiveView& view = ctx.view;
  DoorIo& io = view.Io();
  if (!MayDownload(ctx.caller)) {
    io.DoorWrite("@N@Sorry, you have either gone over your download ratio or have exceeded the");
    io.DoorWrite("@N@maximum number of daily downloads.@N@");
    return;
  }
  if (!argument.empty()) MarkFiles(view, argument);
  if (MarkedCount(view) == 0) {
    argument.clear();  // MarkFiles used it up; now it asks
    MarkFiles(view, argument);
  }
  if (!EditMarks(view, argument, true)) return;
  const std::int16_t marked = MarkedCount(view);
  if (marked == 0) return;

  const std::string keys = ShowFormatMenu(view, ctx.config, marked);
  const char key = io.AskKey(keys, keys.front());
  if (key == 'Q') return;

  std::string path;
  if (key == 'N') {
    // The first marked entry, looked for from the top whatever an earlier
    // selection walked; it goes under its whole final name.
    std::int32_t first = 0;
    view.ForEachEntry([&first](std::int32_t n, const ArchiveEntry& e) {
      if (e.other == EntryNote::Mark) first = n;
      return first == 0;
    });
    auto extracted = first != 0 ? ExtractNumber(view, first) : std::nullopt;
    if (!extracted) return;
    path = *extracted;
  } else {
    std::string archive;
    for (const PackChoice& c : kPackChoices) {
      if (c.key == key) archive = DownloadArchiveName(ctx.config.bbsIdName, ctx.downloadCounter, c.extension);
    }
    if (archive.empty() || !PackMarked(view, archive)) return;
    path = view.WorkPath(archive);
  }
  const std::string fileName = BaseName(path);

  std::unique_ptr<DownloadTransfer> transfer;
  // A visit that ends during the send disposes the transfer, and with it the
  // protocol engine, before the line and the work directory go.
  ExitStep step = ctx.chain.Add("download transfer", [&transfer] {
    if (transfer) transfer->Done();
  });
  try {
    transfer = std::make_unique<DownloadTransfer>(io, ctx.line, ctx.caller, path,
                                                  TransferTexts::Load([&view](int n) { return view.Prompt(n); }));
  } catch (const std::bad_alloc&) {
    step.Remove();
    return;
  }
  transfer->Run();

  if (transfer->Succeeded()) {
    if (ctx.caller.downloadCount < UINT16_MAX) ++ctx.caller.downloadCount;
    const std::int64_t size = FileSizeOf(path);
    ctx.caller.downloadBytes += static_cast<std::uint32_t>(size);
    ++ctx.downloadCounter;
    view.LogActivity("File downloaded " + PlainShown(fileName));
    UnmarkFiles(view, "M");
  }
  transfer->Done();
  step.Remove();
}

}  // namespace mx
