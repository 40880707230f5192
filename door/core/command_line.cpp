#include "door/core/command_line.h"

namespace mx {

CommandLineForm ClassifyCommandLine(const std::vector<std::string>& args) {
  if (args.empty()) return CommandLineForm::Banner;
  std::string word = args.front().substr(0, 12);
  for (char& c : word) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  if (word == "EXPORT") return CommandLineForm::Export;
  if (word == "IMPORT") return CommandLineForm::Import;
  return CommandLineForm::Target;
}

void PrintBanner(std::FILE* console) {
  std::fprintf(console, "%.*s\n", static_cast<int>(kDoorTitle.size()), kDoorTitle.data());
  std::fputs("Please read MOSSLYNX.DOC for information on how to configure Mosslynx.\n\n", console);
  std::fflush(console);
}

}  // namespace mx
