#include "door/core/command_contexts.h"

#include "door/core/visit.h"

namespace mx {
namespace {

constexpr std::uint8_t kCtrlX = 24;

DownloadLine LineOf(Visit& v) {
  DownloadLine line;
  DoorServices& s = *v.services;
  line.port = s.LocalMode() ? nullptr : s.Line();
  line.clock = &s.Timer().clock();
  line.escapeControls = v.env.escapeControls;
  line.screen = &v.console->GetScreen();
  Console& console = *v.console;
  line.sysopCancel = [&console] {
    while (console.KeyPressed()) {
      auto key = console.ReadKey();
      if (key && key->ch == kCtrlX) return true;
    }
    return false;
  };
  line.timeLeft = [&s] { return s.Timer().TimeLeft(); };
  line.showScreen = [&s](bool force) { s.RefreshLocal(force); };
  return line;
}

}  // namespace

ReaderContext ReaderOf(Visit& v) {
  return ReaderContext{v.io(), [&v](int n) { return v.prompts->GetPrompt(n); }, v.caller.screenLines,
                       v.config.maxReadLines > 0 ? v.config.maxReadLines : 0};
}

ViewContext ViewOf(Visit& v) { return ViewContext{*v.archive, v.expertMode}; }

ReadContext ReadOf(Visit& v) { return ReadContext{*v.archive, ReaderOf(v), v.isSysop}; }

ScanContext ScanOf(Visit& v) {
  return ScanContext{*v.archive, ReaderOf(v), v.config, v.paths.workDir, v.run, *v.console};
}

ArchiveView& MarksOf(Visit& v) { return *v.archive; }

TransferContext TransferOf(Visit& v) {
  return TransferContext{v.io(), v.mayDownload,
                         DownloadContext{*v.archive, v.caller, v.config, v.downloadCounter, v.chain, LineOf(v)}};
}

LoopContext LoopOf(Visit& v) { return LoopContext{v.expertMode, v.config.doorDir, ReaderOf(v)}; }

}  // namespace mx
