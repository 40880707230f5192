#include "shared/exit_status.h"
#include "shared/user_record.h"

namespace mx {

void UpdateDoorExitProc(const CallerInfo& caller) {
  const UserRecordOutcome outcome = UpdateUserRecord(caller.StartDir, caller);
  if (auto text = UserRecordStatusText(outcome.result); !text.empty()) SetExitStatus(text);
}

}  // namespace mx
