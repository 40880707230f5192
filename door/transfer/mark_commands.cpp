// M, U, C and E: marking entries of the listing for download.
#include "door/records/prompt_numbers.h"
#include "door/services/shown_text.h"
#include "door/transfer/mark_list.h"

namespace mx {
namespace {

// One pass over a selection, or, when none was given, questions until the
// caller answers with an empty line. `each` is called with the number and
// shown name of every entry selected.
template <typename EachName>
Result<void> ForEachSelected(ArchiveView& view, std::string selection, int promptNumber, EachName each) {
  // Settled before the loop, since an empty selection is filled by the caller's answer and would
  // then look like one given at the start.
  const bool oneShot = !selection.empty();
  for (;;) {
    const Result<bool> asked = view.AskSelection(selection, promptNumber);
    if (!asked.has_value()) return asked.error();
    if (!*asked) return {};
    std::string name;
    std::int32_t n = 0;
    for (;;) {
      const Result<bool> selected = view.SelectNext(selection, name, n);
      if (!selected.has_value()) return selected.error();
      if (!*selected) break;
      // An error ends the whole walk, but entries already handled keep their new note.
      if (Result<void> done = each(n, name); !done) return done;
    }
    if (oneShot) return {};
    selection.clear();
  }
}

}  // namespace

Result<std::int16_t> MarkedCount(ArchiveView& view) {
  std::int16_t count = 0;
  const Result<void> walked = view.ForEachEntry([&count](std::int32_t, const ArchiveEntry& e) {
    if (e.other == EntryNote::Mark) ++count;
    // Returning false stops the walk at 32767, before another increment could overflow; with 40000
    // marks the result is 32767.
    return count < INT16_MAX;
  });
  if (!walked) return walked.error();
  return count;
}

Result<void> MarkFiles(ArchiveView& view, std::string selection) {
  DoorIo& io = view.Io();
  return ForEachSelected(view, std::move(selection), kMarkSelectionPrompt,
                         [&](std::int32_t n, const std::string& name) -> Result<void> {
    ArchiveEntry e;
    const Result<bool> found = view.FindEntry(std::to_string(n), e);
    // A number that is no longer found is passed over silently here, whereas UnmarkFiles reports
    // it.
    if (!found.has_value() || !*found) return found.has_value() ? Result<void>() : found.error();
    if (e.other == EntryNote::Mark) {
      io.ShowError("Already marked.");
      return {};
    }
    // An empty file ("Invalid") has nothing to send. A cut or foldered name
    // ("Path") is extracted by its whole stored name like any other.
    if (e.other == EntryNote::Invalid) return {};
    // An entry holds one note, so the mark replaces a "Path" note. It is stored before the
    // message, so the caller is not told of a mark that failed.
    if (Result<void> noted = view.SetOtherAt(n, EntryNote::Mark); !noted) return noted;
    WriteWithValues(io, "@N@" + view.Prompt(kMarkedPrompt), {{"#FILENAME#", name}});
    return {};
  });
}

Result<void> UnmarkFiles(ArchiveView& view, std::string selection) {
  DoorIo& io = view.Io();
  return ForEachSelected(view, std::move(selection), kUnmarkSelectionPrompt,
                         [&](std::int32_t n, const std::string& name) -> Result<void> {
    ArchiveEntry e;
    const Result<bool> found = view.FindEntry(std::to_string(n), e);
    if (!found.has_value()) return found.error();
    if (!*found) {
      io.ShowError("Invalid filename or number");
      return {};
    }
    // Leaves other notes alone: without this check, a wide selection would wipe "Invalid" and let
    // MarkFiles accept an empty file.
    if (e.other != EntryNote::Mark) return {};
    // The note becomes None; a "Path" note that the mark replaced does not come back.
    if (Result<void> noted = view.SetOtherAt(n, EntryNote::None); !noted) return noted;
    WriteWithValues(io, "@N@" + view.Prompt(kUnmarkedPrompt), {{"#FILENAME#", name}});
    return {};
  });
}

Result<void> ClearMarks(ArchiveView& view, std::string_view argument) {
  if (argument != "Y") {
    view.Io().DoorWrite("@N@" + view.Prompt(kClearMarksQuestionPrompt));
    if (view.Io().AskKey("YN", 'N') != 'Y') return {};
  }
  // "M" selects the marked entries and, not being empty, makes UnmarkFiles do a single pass
  // without a question.
  return UnmarkFiles(view, "M");
}

Result<bool> EditMarks(ArchiveView& view, std::string& argument, bool forDownload) {
  DoorIo& io = view.Io();
  // Stays empty through the loop, so A and R ask for their files and C asks for confirmation.
  argument.clear();
  for (;;) {
    io.DoorWrite("@N@@N@" + view.Prompt(kMarkListHeaderPrompt));
    if (const Result<bool> listed = view.ListArchive("M", false); !listed.has_value()) return listed.error();
    io.DoorWrite("@N@" + view.Prompt(forDownload ? kMarkMenuForDownloadPrompt : kMarkMenuPrompt));
    Result<void> done;
    switch (io.AskKey("ARQCD", forDownload ? 'D' : 'Q')) {
      case 'A': done = MarkFiles(view, argument); break;
      case 'R': done = UnmarkFiles(view, argument); break;
      case 'C': done = ClearMarks(view, argument); break;
      // D is accepted even with nothing marked; MarksToSend counts again afterwards and
      // DownloadCommand stops at 0.
      case 'D': return true;
      default: return false;
    }
    // After A, R or C without an error the loop lists the marks again, so the caller sees the
    // change before choosing further.
    if (!done) return done.error();
  }
}

}  // namespace mx
