#include "door/records/user_record.h"
#include "shared/exit_status.h"

namespace mx {

void UpdateDoorExitProc(const CallerInfo& caller) {
  const Result<UserRecordUpdate> updated = UpdateUserRecord(caller.startDir, caller);
  if (!updated) SetExitStatus(updated.error().message());
}

}  // namespace mx
