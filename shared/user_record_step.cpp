#include "shared/exit_status.h"
#include "shared/user_record.h"

namespace mx {

UserRecordUpdate UpdateDoorExitProc(const CallerInfo& caller) {
  const UserRecordOutcome outcome = UpdateUserRecord(caller.startDir, caller);
  if (auto text = UserRecordStatusText(outcome.result); !text.empty()) SetExitStatus(text);
  return outcome.result;
}

}  // namespace mx
