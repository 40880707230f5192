// The pick list: a window of items with a cursor, and marks.
#include "mxconfig/widgets.h"

#include <algorithm>

#include "mxconfig/widgets_text.h"

namespace mx {

PickList::PickList(Ui& ui, ScreenRect place, std::uint8_t windowAttr, std::uint8_t cursorAttr,
                   std::string_view title)
    : ui_(ui), window_(ui.screen(), place, windowAttr, title), cursorAttr_(cursorAttr) {}

void PickList::Add(std::string item) {
  longest_ = std::max(longest_, item.size());
  items_.push_back(std::move(item));
}

void PickList::Draw(bool allowMarks) {
  const int count = static_cast<int>(items_.size());
  const int rows = ShownRows();
  current = count == 0 ? 0 : std::clamp(current, 0, count - 1);
  while (top_ + rows - 1 < current) ++top_;
  while (current < top_) --top_;
  Screen& s = ui_.screen();
  for (int i = 0; i < rows; ++i) {
    const int item = top_ + i;
    std::string line;
    if (item < count) {
      if (allowMarks) line = marks.Contains(item) ? std::string("(\x07) ") : std::string("( ) ");
      const std::string& text = items_[static_cast<std::size_t>(item)];
      if (static_cast<std::size_t>(firstColumn_ - 1) < text.size())
        line += text.substr(static_cast<std::size_t>(firstColumn_ - 1));
    }
    const bool here = item == current && item < count;
    const ScreenRect place = window_.Place();
    s.WriteString({.row = place.Top() + i + 1, .col = place.Left() + 2},
                  Fit(line, static_cast<std::size_t>(ShownWidth())), here ? cursorAttr_ : window_.Attr());
  }
}

int PickList::Run(bool allowMarks) {
  if (current > 0) --current;
  ui_.painting = false;
  firstColumn_ = 1;
  top_ = 0;
  const int count = static_cast<int>(items_.size());
  for (;;) {
    Draw(allowMarks);
    ui_.WaitKey();
    switch (ui_.lastKey.scan) {
      case scan::kUp: --current; break;
      case scan::kDown: ++current; break;
      case scan::kPgUp: current -= ShownRows(); break;
      case scan::kPgDn: current += ShownRows(); break;
      case scan::kHome: current = 0; break;
      case scan::kEnd: current = count; break;
      case scan::kLeft: firstColumn_ = std::max(1, firstColumn_ - 1); break;
      case scan::kRight:
        if (longest_ > static_cast<std::size_t>(firstColumn_)) ++firstColumn_;
        break;
      case scan::kSpace:
        if (allowMarks && count > 0) marks.Set(current, !marks.Contains(current));
        break;
      case scan::kF1:
        if (!ui_.helpShowing) ShowHelp(ui_);
        break;
      case scan::kEnter:
      case scan::kIns:
      case scan::kDel:
        current += 1;
        return current;
      case scan::kEsc:
        current = 0;
        return 0;
      default: break;
    }
  }
}

}  // namespace mx
