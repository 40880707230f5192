#include "platform/protocols/file_transfer.h"

namespace mx {

// The texts the download status window shows on its "Status msgs" line and
// that the door may log; at most 50 characters so they fit that line.
std::string FileTransfer::StatusText(int status) {
  switch (status) {
    case kTransferOk: return "OK";
    case kTransferCancelledByUs: return "Transfer aborted by user";
    case kTransferCancelledByPeer: return "Transfer cancelled by receiver";
    case kTransferTimeout: return "Timeout: receiver not responding";
    case kTransferTooManyErrors: return "Too many errors";
    case kTransferCarrierLost: return "Carrier lost";
    case kTransferFileError: return "Unable to read file";
    case kTransferNegotiationFailed: return "Receiver did not start or refused the file";
    case kTransferSkippedByPeer: return "File skipped by receiver";
  }
  return "Unknown status " + std::to_string(status);
}

}  // namespace mx
