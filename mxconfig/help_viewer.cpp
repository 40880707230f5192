// The help viewer: one topic of the help file in a pick list.
#include "mxconfig/widgets.h"

#include <sstream>

#include "shared/safe_file.h"

namespace mx {

void ShowHelp(Ui& ui) {
  // Read whole without blocking: a pipe in the help file's place must not
  // hang the program.
  const std::optional<std::string> text = ReadRegularFile(ui.HelpPath());
  if (!text) {
    MessageBox(ui, "Cannot find help file: " + ui.helpFile);
    return;
  }
  ui.helpShowing = true;
  struct Clear {
    Ui& ui;
    ~Clear() { ui.helpShowing = false; }
  } clear{ui};
  PickList list(ui, {{.row = 4, .col = 1}, {.row = ui.screen().Rows(), .col = 80}}, 0x5E, 0x5F, " HELP ");
  bool showing = ui.helpTopic.empty();
  std::istringstream in(*text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > 255) line.resize(255);
    if (!showing && line.find(ui.helpTopic) != std::string::npos) showing = true;
    if (!showing) continue;
    if (!line.empty() && line.front() == '$') break;
    list.Add(line);
  }
  list.Run(false);
}

}  // namespace mx
