#include "door/core/prompt_text_forms.h"

#include "shared/console.h"
#include "shared/prompt_store.h"

namespace mx {

void ExportPromptText() { ExportPrompts(Console(), "."); }

void ImportPromptText() { ImportPrompts(Console(), "."); }

}  // namespace mx
