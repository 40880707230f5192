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

namespace {

// The marks step: the argument's entries marked, else the question, then
// the edit menu. The number of marked entries to send; 0 when the caller
// left the menu with Q or marked nothing.
Result<std::int16_t> MarksToSend(ArchiveView& view, std::string& argument) {
  if (!argument.empty()) {
    if (Result<void> marked = MarkFiles(view, argument); !marked) return marked.error();
  }
  const Result<std::int16_t> before = MarkedCount(view);
  if (!before) return before;
  if (*before == 0) {
    argument.clear();  // MarkFiles used it up; now it asks
    if (Result<void> marked = MarkFiles(view, argument); !marked) return marked.error();
  }
  const Result<bool> edited = EditMarks(view, argument, true);
  if (!edited.has_value()) return edited.error();
  if (!*edited) return std::int16_t{0};
  return MarkedCount(view);
}

// The file to send for the format key: the one marked entry as it is
// (N), or the marked entries packed into a new archive; nothing when that
// failed (the reason shown).
Result<std::optional<std::string>> FileToSend(DownloadContext& ctx, char key) {
  ArchiveView& view = ctx.view;
  if (key == 'N') {
    // The first marked entry, looked for from the top whatever an earlier
    // selection walked; it goes under its whole final name.
    std::int32_t first = 0;
    const Result<void> walked = view.ForEachEntry([&first](std::int32_t n, const ArchiveEntry& e) {
      if (e.other == EntryNote::Mark) first = n;
      return first == 0;
    });
    if (!walked) return walked.error();
    if (first == 0) return std::optional<std::string>();
    return ExtractNumber(view, first);
  }
  std::string archive;
  for (const PackChoice& c : kPackChoices) {
    if (c.key == key) archive = DownloadArchiveName(ctx.config.bbsIdName, ctx.downloadCounter, c.extension);
  }
  if (archive.empty()) return std::optional<std::string>();
  const Result<bool> packed = PackMarked(view, archive);
  if (!packed.has_value()) return packed.error();
  if (!*packed) return std::optional<std::string>();
  return std::optional(view.WorkPath(archive));
}

}  // namespace

Result<void> DownloadCommand(DownloadContext& ctx, std::string argument) {
  ArchiveView& view = ctx.view;
  DoorIo& io = view.Io();
  if (!MayDownload(ctx.caller)) {
    io.DoorWrite("@N@Sorry, you have either gone over your download ratio or have exceeded the");
    io.DoorWrite("@N@maximum number of daily downloads.@N@");
    return {};
  }
  const Result<std::int16_t> marked = MarksToSend(view, argument);
  if (!marked) return marked.error();
  if (*marked == 0) return {};

  const std::string keys = ShowFormatMenu(view, ctx.config, *marked);
  const char key = io.AskKey(keys, keys.front());
  if (key == 'Q') return {};

  const Result<std::optional<std::string>> file = FileToSend(ctx, key);
  if (!file) return file.error();
  if (!*file) return {};
  const std::string path = **file;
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
    return {};
  }
  transfer->Run();

  if (transfer->Succeeded()) {
    if (ctx.caller.downloadCount < UINT16_MAX) ++ctx.caller.downloadCount;
    const std::int64_t size = FileSizeOf(path);
    ctx.caller.downloadBytes += static_cast<std::uint32_t>(size);
    ++ctx.downloadCounter;
    view.LogActivity("File downloaded " + PlainShown(fileName));
    if (Result<void> unmarked = UnmarkFiles(view, "M"); !unmarked) return unmarked;
  }
  transfer->Done();
  step.Remove();
  return {};
}

}  // namespace mx
