#pragma once
// One transfer of one file: the protocol question, the time estimate and
// the send itself (caller on line), or the copy to a directory (local mode).
// Created for each D command and disposed at its end; the protocol engine
// exists only around the send.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "door/services/door_io.h"
#include "door/transfer/download.h"
#include "platform/screen.h"
#include "protocols/file_transfer.h"

namespace mx {

struct TransferTexts {
  std::string select;    // prompt 45
  std::string start;     // prompt 46, with #FILENAME#
  std::string success;   // prompt 47
  std::string failure;   // prompt 48
  std::string again;     // prompt 49 (loaded, never asked)
  std::string estimate;  // prompt 57, with #TIME#

  // From the prompt store; all the built-in texts when prompt 45 is empty.
  static TransferTexts Load(const std::function<std::string(int)>& prompt);
};

// The sender for a protocol key (X, Y, Z or K) with the door's options:
// a block wait of 182 ticks for XMODEM and YMODEM, Kermit with long packets
// of up to 1024 bytes and up to 15 windows, ZMODEM as it comes. With
// `escapeControls` (a line that rewrites control bytes) ZMODEM escapes every
// control character and Kermit prefixes every C1 control too (it always
// prefixes C0 and DEL); XMODEM and YMODEM have no way to. Empty for any other
// key, or when it cannot be made.
std::unique_ptr<FileTransfer> MakeProtocol(char key, Port& port, Clock& clock, bool escapeControls = false);

// Characters a second the caller's connect rate stands for (the estimate).
std::int32_t EstimateRate(std::uint32_t connectRate);

class DownloadTransfer {
 public:
  // `path` is the file in the work directory; its name without the
  // directory is what the caller is told (cut to 70 characters).
  DownloadTransfer(DoorIo& io, const DownloadLine& line, const CallerInfo& caller, std::string path,
                   TransferTexts texts);
  ~DownloadTransfer();
  DownloadTransfer(const DownloadTransfer&) = delete;
  DownloadTransfer& operator=(const DownloadTransfer&) = delete;

  // CopyToDirectory in local mode, else Transmit.
  void Run();
  // Disposes the protocol engine if one is left (a visit ending mid-send).
  void Done();

  bool Succeeded() const { return succeeded_; }
  char ProtocolKey() const { return protocolKey_; }
  const std::string& FileName() const { return fileName_; }
  // The engine's last status (Ok when nothing was sent).
  TransferStatus Status() const { return status_; }

 private:
  void Transmit();
  void CopyToDirectory();
  bool AbortCheck();

  DoorIo& io_;
  DownloadLine line_;
  const CallerInfo& caller_;
  std::string path_;
  std::string fileName_;
  TransferTexts texts_;
  std::unique_ptr<FileTransfer> protocol_;
  char protocolKey_ = 'Q';
  bool succeeded_ = false;
  TransferStatus status_ = TransferStatus::Ok;
};

// The status procedure: the download window on the sysop's screen only,
// drawn on the starting call, filled on every call, and the screen as it
// was put back on the ending call.
class TransferStatusWindow {
 public:
  explicit TransferStatusWindow(Screen& screen, std::function<void(std::chrono::milliseconds)> delay = {},
                                std::function<void(bool force)> show = {});
  void operator()(const FileTransfer& transfer, bool starting, bool ending);

  // The window's place on the screen.
  static constexpr ScreenRect kPlace{{.row = 6, .col = 5}, {.row = 18, .col = 75}};

 private:
  void Draw(const FileTransfer& transfer);
  void Values(const FileTransfer& transfer);

  Screen& screen_;
  std::function<void(std::chrono::milliseconds)> delay_;
  std::function<void(bool)> show_;
  std::unique_ptr<Screen::Block> saved_;
  ScreenPos cursor_;
  bool cursorVisible_ = true;
  bool open_ = false;
};

}  // namespace mx
