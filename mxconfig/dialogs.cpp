// The status line, the message box and the choice dialog.
#include "mxconfig/widgets.h"

#include <algorithm>

#include "mxconfig/widgets_text.h"

namespace mx {

void StatusLine(Ui& ui, std::string_view text) {
  ui.screen().WriteString({.row = ui.screen().Rows(), .col = 1}, Fit(text, 80), 0x74);
}

void MessageBox(Ui& ui, std::string_view text) {
  Screen& s = ui.screen();
  // The window is text + 4 columns wide and starts half the spare room in.
  const std::size_t fits = static_cast<std::size_t>(std::max(0, s.Cols() - 6));
  text = text.substr(0, std::min<std::size_t>(fits, 80));
  const int len = static_cast<int>(text.size());
  const int left = std::max(1, (s.Cols() - len) / 2);
  const int top = s.Rows() / 2;
  ScreenWindow box(s, {{.row = top, .col = left}, {.row = top + 2, .col = left + len + 3}}, 0x31, " Press any key ");
  s.WriteString({.row = top + 1, .col = left + 2}, text, 0x3F);
  if (auto k = ui.WaitKeyFor(kMessageBoxWait)) {
    // A painting pass steers by the last key; a key that only closes a box
    // must not change it.
    if (!ui.painting) ui.lastKey = *k;
  }
}

int ChoiceDialog(Ui& ui, std::string_view question, std::string_view first, std::string_view second) {
  PickList list(ui, {{.row = 5, .col = 2}, {.row = 8, .col = static_cast<int>(question.size()) + 6}}, 0x1F, 0x3F,
                " " + std::string(question) + " ");
  list.Add(std::string(first.substr(0, 40)));
  list.Add(std::string(second.substr(0, 40)));
  return list.Run(false);
}

}  // namespace mx
