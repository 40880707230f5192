#include "door/core/prompt_text_forms.h"

#include "shared/exit_status.h"

namespace mx {

// The prompt store's own export and import are wired in here once it is
// part of the build; until then the run says so in its status.
void ExportPromptText() { SetExitStatus("EXPORT: the prompt store is not part of this build"); }

void ImportPromptText() { SetExitStatus("IMPORT: the prompt store is not part of this build"); }

}  // namespace mx
