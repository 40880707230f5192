// One file to the caller (Transmit) or to a directory (CopyToDirectory).
#include "door/transfer/download_transfer.h"

#include <cassert>
#include <new>

#include "door/records/prompt_numbers.h"
#include "door/services/shown_text.h"
#include "shared/file_utils.h"
#include "shared/home_dir.h"
#include "shared/text_utils.h"

namespace mx {
namespace {

constexpr std::size_t kFileNameMax = 70;
constexpr std::size_t kCopyDirMax = 67;

// Before the send the caller needs a moment to start the receiver; after it
// the receiver's last bytes settle before the door talks again.
constexpr std::chrono::milliseconds kBeforeSend(1000);
constexpr std::chrono::milliseconds kAfterSend(1500);

}  // namespace

TransferTexts TransferTexts::Load(const std::function<std::string(int)>& prompt) {
  TransferTexts t;
  if (prompt) t.select = prompt(kProtocolSelectPrompt);
  if (t.select.empty()) {
    t.select = "@0E@Select a protocol? [@0F@Z@0E@]modem, [@0F@Y@0E@]modem, [@0F@X@0E@]modem, [@0F@Q@0E@]uit? ";
    t.start = "@0E@Start your download of [@0F@#FILENAME#@0E@] now. (CTRL-X aborts) ...";
    t.success = "@0B@File transfer successful.";
    t.failure = "@0C@File transfer failed.";
    t.again = "@0E@Would you like to attempt the transfer again? ";
    t.estimate = "@0E@Estimated transfer time [@0F@#TIME#@0E@]";
    return t;
  }
  t.start = prompt(kTransferStartPrompt);
  t.success = prompt(kTransferSuccessPrompt);
  t.failure = prompt(kTransferFailurePrompt);
  t.again = prompt(kTransferRetryPrompt);
  t.estimate = prompt(kTransferEstimatePrompt);
  return t;
}

std::int32_t EstimateRate(std::uint32_t connectRate) {
  return CharsPerSecond(connectRate > INT32_MAX ? 0 : static_cast<std::int32_t>(connectRate));
}

DownloadTransfer::DownloadTransfer(DoorIo& io, const DownloadLine& line, const CallerInfo& caller, std::string path,
                                   TransferTexts texts)
    : io_(io), line_(line), caller_(caller), path_(std::move(path)), texts_(std::move(texts)) {
  fileName_ = BaseName(path_).substr(0, kFileNameMax);
}

DownloadTransfer::~DownloadTransfer() { Done(); }

void DownloadTransfer::Done() { protocol_.reset(); }

void DownloadTransfer::Run() {
  if (io_.LocalMode() || line_.port == nullptr || line_.clock == nullptr) {
    CopyToDirectory();
  } else {
    Transmit();
  }
}

bool DownloadTransfer::AbortCheck() {
  if (line_.sysopCancel && line_.sysopCancel()) return true;
  return !io_.CheckCarrier(false);
}

void DownloadTransfer::Transmit() {
  assert(!protocol_);  // the engine exists only around one send
  succeeded_ = false;
  io_.DoorWrite("@N@" + texts_.select);
  protocolKey_ = io_.AskKey("XYZKQ", 'Z');
  if (protocolKey_ == 'Q') return;

  // The whole seconds the file takes at the caller's connect rate.
  const std::chrono::seconds needed(FileSizeOf(path_) / EstimateRate(caller_.baudRate));
  std::string estimate = texts_.estimate;
  ReplaceMacro(estimate, "#TIME#", SecondsToClock(needed));
  io_.DoorWrite("@N@" + estimate);

  const std::chrono::seconds left = line_.timeLeft ? line_.timeLeft() : std::chrono::seconds(0);
  if (left <= needed) {
    io_.ShowError("Sorry, you do not have enough time to download this file.");
    return;
  }

  try {
    protocol_ = MakeProtocol(protocolKey_, *line_.port, *line_.clock, line_.escapeControls);
  } catch (const std::bad_alloc&) {
    protocol_.reset();
  }
  if (!protocol_) {
    io_.DoorWrite("@N@@0C@Not enough memory for protocol.");
    return;
  }

  io_.DoorWrite("@N@@N@");
  WriteWithValues(io_, texts_.start + "@N@", {{"#FILENAME#", fileName_}});

  protocol_->SetAbortCheck([this] { return AbortCheck(); });
  if (line_.screen) {
    auto window = std::make_shared<TransferStatusWindow>(
        *line_.screen, [this](std::chrono::milliseconds pause) { io_.Delay(pause); }, line_.showScreen);
    protocol_->SetStatusProc(
        [window](const FileTransfer& t, bool starting, bool ending) { (*window)(t, starting, ending); });
  }
  protocol_->SetActualRate(caller_.baudRate / 10);
  protocol_->SetFileName(path_);
  io_.Delay(kBeforeSend);
  status_ = protocol_->Transmit();
  succeeded_ = status_ == TransferStatus::Ok;
  protocol_.reset();
  io_.Delay(kAfterSend);
  // What the caller's program sent after its last answer is no key for
  // the door's next question.
  if (line_.port && line_.port->Carrier()) line_.port->FlushInput();

  io_.DoorWrite("@N@" + (succeeded_ ? texts_.success : texts_.failure));
}

void DownloadTransfer::CopyToDirectory() {
  succeeded_ = false;
  io_.DoorWrite("@N@@0E@Enter directory to copy this file to? @N@");
  io_.ShowInputField(static_cast<int>(kCopyDirMax));
  // A path of the sysop's file system: kept in the case it was typed.
  const std::string dir = io_.InputLine(static_cast<int>(kCopyDirMax), "", false);
  if (dir.empty()) return;
  const Result<void> copied = CopyFile(path_, dir);
  succeeded_ = copied.has_value();
  io_.DoorWrite("@N@");
  io_.SendText(PlainShown(copied ? std::string(CopyMessage(kCopyOk)) : copied.error().message()), true);
}

}  // namespace mx
