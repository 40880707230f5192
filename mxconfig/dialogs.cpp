// The status line, the message box and the choice dialog.
#include "mxconfig/widgets.h"

#include <algorithm>

#include "mxconfig/widgets_text.h"

namespace mx {

void StatusLine(Ui& ui, std::string_view text) {
  ui.screen().WriteString(ui.screen().Rows(), 1, Fit(text, 80), 0x74);
}

void MessageBox(Ui& ui, std::string_view text) {
  Screen& s = ui.screen();
  // The window is text + 4 columns wide and starts half the spare room in.
  const std::size_t fits = static_cast<std::size_t>(std::max(0, s.Cols() - 6));
  text = text.substr(0, std::min<std::size_t>(fits, 80));
  const int len = static_cast<int>(text.size());
  const int left = std::max(1, (s.Cols() - len) / 2);
  const int top = s.Rows() / 2;
  ScreenWindow box(s, left, top, left + len + 3, top + 2, 0x31, " Press any key ");
  s.WriteString(top + 1, left + 2, text, 0x3F);
  if (auto k = ui.WaitKeyFor(kMessageBoxWaitMs)) {
    // A painting pass steers by the last key; a key that only closes a box
    // must not change it.
    if (!ui.painting) ui.lastKey = *k;
  }
}

int ChoiceDialog(Ui& ui, std::string_view question, std::string_view first, std::string_view second) {
  PickList list(ui, 2, 5, static_cast<int>(question.size()) + 6, 8, 0x1F, 0x3F,
                " " + std::string(question) + " ");
  list.Add(std::string(first.substr(0, 40)));
  list.Add(std::string(second.substr(0, 40)));
  return list.Run(false);
}

}  // namespace mx
