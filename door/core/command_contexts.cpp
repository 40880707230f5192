#include "door/core/command_contexts.h"

#include "door/core/visit.h"

namespace mx {
namespace {

constexpr std::uint8_t kCtrlX = 24;

DownloadLine LineOf(Visit& v) {
  DownloadLine line;
  DoorServices& s = v.Services();
  line.port = s.LocalMode() ? nullptr : s.Line();
  line.clock = &s.Timer().clock();
  line.escapeControls = v.Env().escapeControls;
  line.screen = &v.LocalConsole().GetScreen();
  Console& console = v.LocalConsole();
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
  return ReaderContext{v.Io(), [&v](int n) { return v.Prompts().GetPrompt(n); }, v.Caller().screenLines,
                       v.Config().maxReadLines > 0 ? v.Config().maxReadLines : 0};
}

ViewContext ViewOf(Visit& v) { return ViewContext{v.loop.Archive(), v.loop.expertMode}; }

ReadContext ReadOf(Visit& v) { return ReadContext{v.loop.Archive(), ReaderOf(v), v.loop.isSysop}; }

ScanContext ScanOf(Visit& v) {
  return ScanContext{v.loop.Archive(), ReaderOf(v), v.Config(), v.Paths().workDir, v.ProgramHook(), v.LocalConsole()};
}

ArchiveView& MarksOf(Visit& v) { return v.loop.Archive(); }

TransferContext TransferOf(Visit& v) {
  return TransferContext{v.Io(), v.loop.mayDownload,
                         DownloadContext{v.loop.Archive(), v.Caller(), v.Config(), v.loop.downloadCounter, v.Chain(), LineOf(v)}};
}

LoopContext LoopOf(Visit& v) { return LoopContext{v.loop.expertMode, v.Config().doorDir, ReaderOf(v)}; }

}  // namespace mx
