// Reading files: the text reader on any one file (help, the direct view,
// the scan report, the graph), and the R and T commands on archive entries.
#include "door/archive/archive_operations.h"
#include "door/core/commands.h"
#include "door/formats/archive_detector.h"
#include "door/records/prompt_numbers.h"
#include "door/services/shown_text.h"
#include "door/viewers/text_viewer.h"
#include "shared/exit_status.h"
#include "shared/file_utils.h"

namespace mx {
namespace {


constexpr int kSearchTextMax = 50;

bool IsTextKind(ArchiveKind k) {
  return k == ArchiveKind::Text || k == ArchiveKind::AnsiText || k == ArchiveKind::ColourText;
}

bool IsText(const std::string& path) {
  auto detector = ArchiveDetector::Open(path);
  return detector && IsTextKind(ValueOrEndRun(detector->Detect()));
}

}  // namespace

void ViewFile(const ReaderContext& r, const std::string& path) {
  TextViewer viewer(r.io, r.prompt, r.screenLines, path, r.lineLimit);
  viewer.Run();
}

void ReadFilesCommand(ReadContext& c, const CommandLine& command) {
  ArchiveView& view = c.view;
  DoorIo& io = c.reader.io;
  std::string selection = command.argument;
  if (!ValueOrEndRun(view.AskSelection(selection, kReadSelectionPrompt))) return;
  std::string name;
  std::int32_t n = 0;
  bool first = true;
  while (ValueOrEndRun(view.SelectNext(selection, name, n))) {
    if (!first) {
      WriteWithValues(io, "@N@" + c.reader.prompt(kReadNextQuestionPrompt), {{"#FILENAME#", name}});
      const char key = io.AskKey("YNQ", 'Y');
      if (key == 'N') continue;
      if (key == 'Q') break;
    }
    first = false;
    if (auto path = ValueOrEndRun(ExtractNumber(view, n))) {
      // Sysops read without the line limit.
      TextViewer viewer(io, c.reader.prompt, c.reader.screenLines, *path, c.isSysop ? 0 : c.reader.lineLimit);
      viewer.SetTitle(name);
      viewer.Run();
      ValueOrEndRun(view.SetOtherAt(n, EntryNote::Read));
    }
    view.LogActivity("Read file \"" + PlainShown(name) + "\"");
  }
}

void SearchFilesCommand(ReadContext& c, const CommandLine& command) {
  ArchiveView& view = c.view;
  DoorIo& io = c.reader.io;
  std::string selection = command.argument;
  if (!ValueOrEndRun(view.AskSelection(selection, kSearchSelectionPrompt))) return;
  if (selection == "A") selection = "*.*";
  io.DoorWrite("@N@" + c.reader.prompt(kSearchTextPrompt));
  io.ShowInputField(kSearchTextMax);
  const std::string text = io.InputLine(kSearchTextMax, "", true);

  char answer = 0;
  bool first = true;
  std::string name;
  std::int32_t n = 0;
  while (ValueOrEndRun(view.SelectNext(selection, name, n))) {
    // The first file, and every file after "A", is searched without a
    // question, until the caller presses the space bar.
    if (!((first || answer == 'A') && !io.AbortRequested())) {
      WriteWithValues(io, "@N@" + c.reader.prompt(kSearchNextQuestionPrompt), {{"#FILENAME#", name}});
      answer = io.AskKey("YSQA", 'Y');
      if (answer == 'S') continue;
      if (answer == 'Q') break;
    }
    first = false;
    const std::string logLine = "Text Searched & Read file \"" + PlainShown(name) + "\"";
    const auto extracted = ValueOrEndRun(ExtractNumber(view, n));
    if (!extracted) {
      view.LogActivity(logLine);
      continue;
    }
    const std::string& path = *extracted;
    if (!IsText(path)) {
      io.DoorWrite("@N@" + c.reader.prompt(kNotPlainTextPrompt) + "@N@");
      continue;
    }
    const std::int64_t line = FindTextLine(path, text);
    if (line == 0) {
      io.DoorWrite("@N@" + c.reader.prompt(kSearchNotFoundPrompt) + "@N@");
      continue;
    }
    TextViewer viewer(io, c.reader.prompt, c.reader.screenLines, path, c.reader.lineLimit);
    viewer.SetSearch(text, line);
    viewer.SetTitle(name);
    viewer.Run();
    ValueOrEndRun(view.SetOtherAt(n, EntryNote::Read));
    view.LogActivity(logLine);
  }
}

}  // namespace mx
