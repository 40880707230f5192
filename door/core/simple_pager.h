#pragma once
// A plain paged display of a text file, standing in for the text reader
// where the door shows a whole file (help, a file that is no archive) until
// the reader is part of the door: the lines go through DoorWrite, so
// @-codes and ANSI sequences in the file take effect, with the listing's
// page pause (Continue, Stop, Non-stop) and a wait at the end.
#include <string>

namespace mx {

class DoorIo;
class PromptStore;

// False when the file cannot be opened (nothing shown). An empty file
// shows nothing.
bool ShowFilePaged(DoorIo& io, const std::string& path, PromptStore& prompts);

// One file line made ready to show: tabs to the next multiple of 8, form
// feeds and bells as blanks, a line without codes cut to 79 characters,
// every line to 255.
std::string PagerLine(std::string line);

}  // namespace mx
