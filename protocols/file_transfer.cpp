#include "protocols/file_transfer.h"

namespace mx {

// The texts the download status window shows on its "Status msgs" line and
// that the door may log; at most 50 characters so they fit that line.
std::string FileTransfer::StatusText(TransferStatus status) {
  switch (status) {
    case TransferStatus::Ok: return "OK";
    case TransferStatus::CancelledByUs: return "Transfer aborted by user";
    case TransferStatus::CancelledByPeer: return "Transfer cancelled by receiver";
    case TransferStatus::Timeout: return "Timeout: receiver not responding";
    case TransferStatus::TooManyErrors: return "Too many errors";
    case TransferStatus::CarrierLost: return "Carrier lost";
    case TransferStatus::FileError: return "Unable to read file";
    case TransferStatus::NegotiationFailed: return "Receiver did not start or refused the file";
    case TransferStatus::SkippedByPeer: return "File skipped by receiver";
  }
  return "Unknown status " + std::to_string(static_cast<int>(status));
}

}  // namespace mx
