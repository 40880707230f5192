// The help viewer: one topic of the help file in a pick list.
#include "mxconfig/widgets.h"

#include <fstream>

namespace mx {

void ShowHelp(Ui& ui) {
  std::ifstream in(ui.HelpPath(), std::ios::binary);
  if (!in) {
    MessageBox(ui, "Cannot find help file: " + ui.helpFile);
    return;
  }
  ui.helpShowing = true;
  struct Clear {
    Ui& ui;
    ~Clear() { ui.helpShowing = false; }
  } clear{ui};
  PickList list(ui, 1, 4, 80, 25, 0x5E, 0x5F, " HELP ");
  bool showing = ui.helpTopic.empty();
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > 255) line.resize(255);
    if (!showing && line.find(ui.helpTopic) != std::string::npos) showing = true;
    if (!showing) continue;
    if (!line.empty() && line.front() == '$') break;
    list.Add(line);
  }
  in.close();
  list.Run(false);
}

}  // namespace mx
