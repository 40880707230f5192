// The commands that run the sysop's programs over the archive: the virus
// scan of its programs (V) and the archiver's integrity test (I); and the
// compression graph (G).
#include <array>

#include "door/archive/archive_operations.h"
#include "door/archive/entry_names.h"
#include "door/archivers/archiver_commands.h"
#include "door/core/commands.h"
#include "door/formats/archive_detector.h"
#include "door/formats/format_table.h"
#include "door/records/prompt_numbers.h"
#include "door/viewers/compression_graph.h"
#include "shared/exit_status.h"
#include "shared/file_utils.h"
#include "shared/text_utils.h"

namespace mx {
namespace {


constexpr const char* kReportFile = "REPORT.TXT";

// Extensions of the files the virus scan looks at.
constexpr std::array<std::string_view, 12> kProgramExtensions = {"EXE", "COM", "OVR", "OVL", "SYS", "XTP",
                                                                 "APP", "BIN", "PGM", "PIF", "PRG", "DLL"};

bool IsProgramName(const std::string& name) {
  const std::size_t dot = name.find_last_of('.');
  if (dot == std::string::npos) return false;
  const std::string ext = UpperAscii(std::string_view(name).substr(dot + 1, 3));
  if (name.size() - dot - 1 > 3) return false;
  for (std::string_view e : kProgramExtensions)
    if (ext == e) return true;
  return false;
}

}  // namespace

void VirusScanCommand(ScanContext& c, const CommandLine&) {
  DoorIo& io = c.reader.io;
  ArchiveView& view = c.view;
  if (c.config.virusScanCommand.empty()) {
    io.ShowError("Virus scan is currently disabled");
    return;
  }
  io.DoorWrite("@N@" + c.reader.prompt(kVirusScanQuestionPrompt));
  if (io.AskKey("YN", 'Y') == 'N') return;
  for (std::int32_t n = 1;; ++n) {
    ArchiveEntry e;
    if (!ValueOrEndRun(view.FindEntry(std::to_string(n), e))) break;
    // The extension of the whole final name: the listed name may be cut.
    if (IsProgramName(std::string(FinalNamePart(ValueOrEndRun(view.ShownName(n, e)))))) {
      ValueOrEndRun(ExtractNumber(view, n));
    }
  }
  const auto line = FillVirusScanLine(c.config.virusScanCommand, c.workDir);
  io.DoorWrite("@N@" + c.reader.prompt(kVirusScanningPrompt));
  // The scanner writes on the sysop's screen: it is not saved and restored.
  auto batch = line ? ValueOrEndRun(BatchFile::Create(c.workDir, kBatchFileName, false)) : nullptr;
  if (batch) ValueOrEndRun(batch->AddLine(*line));
  if (!batch || !ValueOrEndRun(batch->Run(c.run))) {
    io.ShowError("Unable to execute virus scanner");
    return;
  }
  const int level = batch->ExitLevel();
  batch.reset();
  c.console.GetScreen().ClearWindow();
  c.console.Refresh();
  const std::string report = view.WorkPath(kReportFile);
  // A scanner that ends with an error and leaves no findings did not scan
  // (no signature database, a wrong path): the archive is not "clean".
  // ("> REPORT.TXT" in the line leaves an empty file even then.)
  if (level != 0 && FileSizeOf(report) <= 0) {
    DeleteFileQuiet(report);
    io.ShowError("The virus scanner failed (exit level " + std::to_string(level) + ") and wrote no report");
    view.LogActivity("Virus scan failed: exit level " + std::to_string(level) + ", no " + kReportFile);
    return;
  }
  ViewFile(c.reader, report);
  DeleteFileQuiet(report);
  view.LogActivity("Virus scan performed");
}

void IntegrityTestCommand(ScanContext& c, const CommandLine&) {
  DoorIo& io = c.reader.io;
  ArchiveView& view = c.view;
  const ArchiveKind kind = view.CurrentKind();
  const FormatDescriptor* format = FindFormat(kind);
  if (format != nullptr && format->test != nullptr) {
    // Read in-process: every entry's data read through, its checksum checked.
    io.DoorWrite("@N@" + c.reader.prompt(kTestingPrompt));
    io.Flush();
    const bool passed = format->test(view.TargetFile(), view.StartOffset(), view.ExtractRoom()) == TestOutcome::Passed;
    io.DoorWrite("@N@" + c.reader.prompt(passed ? kTestPassedPrompt : kTestFailedPrompt) + "@N@");
    view.LogActivity("Integrity scan performed");
    return;
  }
  if (format == nullptr || format->slots == nullptr || format->slots->test < 0) {
    io.ShowError("Sorry, integrity scanning not available for this archive type.");
    return;
  }
  const std::string& test = c.config.archiverCommands[static_cast<std::size_t>(format->slots->test)];
  // A line MXCONFIG marked with "!" names a program it did not find: run,
  // it would only fail and read as a damaged archive.
  const auto line = test.empty() || test.front() == '!' ? std::nullopt : FillTestLine(test, view.TargetFile());
  io.DoorWrite("@N@" + c.reader.prompt(kTestingPrompt));
  auto batch = line ? ValueOrEndRun(BatchFile::Create(c.workDir, kBatchFileName, true)) : nullptr;
  if (batch) ValueOrEndRun(batch->AddLine(*line));
  if (!batch || !ValueOrEndRun(batch->Run(c.run))) {
    io.ShowError("Unable to execute integrity scanner");
    return;
  }
  const int level = batch->ExitLevel();
  batch.reset();
  io.DoorWrite("@N@" + c.reader.prompt(level == 0 ? kTestPassedPrompt : kTestFailedPrompt) + "@N@");
  view.LogActivity("Integrity scan performed");
}

void GraphCommand(ScanContext& c, const CommandLine& command) {
  ArchiveView& view = c.view;
  c.reader.io.DoorWrite("@N@" + c.reader.prompt(kGraphBuildingPrompt));
  c.reader.io.Flush();
  ValueOrEndRun(WriteGraphData(view, command.argument));
  view.AddExtractedFile(kGraphFileName);
  ViewFile(c.reader, view.WorkPath(kGraphFileName));
}

}  // namespace mx
