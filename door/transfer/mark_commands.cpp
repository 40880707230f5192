// M, U, C and E: marking entries of the listing for download.
#include "door/records/prompt_numbers.h"
#include "door/services/shown_text.h"
#include "door/transfer/mark_list.h"

namespace mx {
namespace {

// One pass over a specification, or, when none was given, questions until
// the caller answers with an empty line.
template <typename EachName>
void ForEachSelected(ArchiveView& view, std::string selection, int promptNumber, EachName each) {
  const bool oneShot = !selection.empty();
  for (;;) {
    if (!view.AskSelection(selection, promptNumber)) return;
    std::string name;
    std::int32_t n = 0;
    while (view.SelectNext(selection, name, n)) each(n, name);
    if (oneShot) return;
    selection.clear();
  }
}

}  // namespace

std::int16_t MarkedCount(ArchiveView& view) {
  std::int16_t count = 0;
  view.ForEachEntry([&count](std::int32_t, const ArchiveEntry& e) {
    if (e.other == EntryNote::Mark) ++count;
    return count < INT16_MAX;
  });
  return count;
}

void MarkFiles(ArchiveView& view, std::string selection) {
  DoorIo& io = view.Io();
  ForEachSelected(view, std::move(selection), kMarkSelectionPrompt, [&](std::int32_t n, const std::string& name) {
    ArchiveEntry e;
    if (!view.FindEntry(std::to_string(n), e)) return;
    if (e.other == EntryNote::Mark) {
      io.ShowError("Already marked.");
      return;
    }
    // An empty file ("Invalid") has nothing to send. A cut or foldered name
    // ("Path") is extracted by its whole stored name like any other.
    if (e.other == EntryNote::Invalid) return;
    view.SetOtherAt(n, EntryNote::Mark);
    WriteWithValues(io, "@N@" + view.Prompt(kMarkedPrompt), {{"#FILENAME#", name}});
  });
}

void UnmarkFiles(ArchiveView& view, std::string selection) {
  DoorIo& io = view.Io();
  ForEachSelected(view, std::move(selection), kUnmarkSelectionPrompt, [&](std::int32_t n, const std::string& name) {
    ArchiveEntry e;
    if (!view.FindEntry(std::to_string(n), e)) {
      io.ShowError("Invalid filename or number");
      return;
    }
    if (e.other != EntryNote::Mark) return;
    view.SetOtherAt(n, EntryNote::None);
    WriteWithValues(io, "@N@" + view.Prompt(kUnmarkedPrompt), {{"#FILENAME#", name}});
  });
}

void ClearMarks(ArchiveView& view, std::string_view argument) {
  if (argument != "Y") {
    view.Io().DoorWrite("@N@" + view.Prompt(kClearMarksQuestionPrompt));
    if (view.Io().AskKey("YN", 'N') != 'Y') return;
  }
  UnmarkFiles(view, "M");
}

bool EditMarks(ArchiveView& view, std::string& argument, bool forDownload) {
  DoorIo& io = view.Io();
  argument.clear();
  for (;;) {
    io.DoorWrite("@N@@N@" + view.Prompt(kMarkListHeaderPrompt));
    view.ListArchive("M", false);
    io.DoorWrite("@N@" + view.Prompt(forDownload ? kMarkMenuForDownloadPrompt : kMarkMenuPrompt));
    switch (io.AskKey("ARQCD", forDownload ? 'D' : 'Q')) {
      case 'A': MarkFiles(view, argument); break;
      case 'R': UnmarkFiles(view, argument); break;
      case 'C': ClearMarks(view, argument); break;
      case 'D': return true;
      default: return false;
    }
  }
}

}  // namespace mx
