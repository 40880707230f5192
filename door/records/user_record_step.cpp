#include "door/records/user_record.h"
#include "shared/exit_status.h"

namespace mx {

UserRecordUpdate UpdateDoorExitProc(const CallerInfo& caller) {
  const UserRecordOutcome outcome = UpdateUserRecord(caller.startDir, caller);
  if (auto text = UserRecordStatusText(outcome.result); !text.empty()) SetExitStatus(text);
  return outcome.result;
}

}  // namespace mx
