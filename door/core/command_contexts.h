#pragma once
// The command groups' contexts, taken from the visit each time a command
// runs (the visit's state changes between commands).
#include "door/core/commands.h"

namespace mx {

class Visit;

ReaderContext ReaderOf(Visit& visit);
ViewContext ViewOf(Visit& visit);
ReadContext ReadOf(Visit& visit);
ScanContext ScanOf(Visit& visit);
ArchiveView& MarksOf(Visit& visit);
TransferContext TransferOf(Visit& visit);
LoopContext LoopOf(Visit& visit);

}  // namespace mx
