#pragma once
// The EXPORT and IMPORT command-line forms: the prompt store and its text
// form, both in the current directory.

namespace mx {

void ExportPromptText();  // MXTEXT.DAT -> MXTEXT.ASC
void ImportPromptText();  // MXTEXT.ASC -> MXTEXT.DAT

}  // namespace mx
