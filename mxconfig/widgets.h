#pragma once
// The pieces the screens are built from: the status line, the message box,
// the two one-line field editors, the pick list (with marks), the choice
// dialog and the help viewer.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mxconfig/screen_window.h"
#include "mxconfig/ui.h"
#include "shared/door_config.h"  // LevelSet: the shape of the list's marks

namespace mx {

// The last row from column 1, cut or padded to 80 characters, attribute 0x74.
void StatusLine(Ui& ui, std::string_view text);

// A self-closing box in the middle of the screen: the text (cut to what
// fits in a framed 80-column window) until a key or about 7.6 seconds.
void MessageBox(Ui& ui, std::string_view text);
inline constexpr std::chrono::milliseconds kMessageBoxWait(254 * 30);

// One-line editors on `text`, returning on Esc, Enter, Up or Down (the
// key is ui.lastKey). The fixed editor shows `maxLength` columns; the
// scrolling one `width` columns of a text of up to `maxLength`.
void EditFixedField(Ui& ui, ScreenPos at, int maxLength, std::string& text, std::uint8_t editAttr,
                    std::uint8_t restAttr);
// The fixed editor for a number: keys other than the digits do nothing.
void EditNumberField(Ui& ui, ScreenPos at, int maxLength, std::string& text, std::uint8_t editAttr,
                     std::uint8_t restAttr);
void EditScrollingField(Ui& ui, ScreenPos at, int width, int maxLength, std::string& text, std::uint8_t editAttr,
                        std::uint8_t restAttr);

class PickList {
 public:
  PickList(Ui& ui, ScreenRect place, std::uint8_t windowAttr, std::uint8_t cursorAttr, std::string_view title);

  void Add(std::string item);
  std::size_t Count() const { return items_.size(); }
  // The chosen item, 1 to Count(), or 0 for Esc. With marks, Space marks
  // or unmarks the item under the cursor.
  int Run(bool allowMarks);
  int ShownRows() const { return window_.Place().Height() - 2; }
  int ShownWidth() const { return window_.Place().Width() - 4; }

  LevelSet marks;   // bit n marks item n
  int current = 0;  // after Run: its result

 private:
  void Draw(bool allowMarks);
  Ui& ui_;
  ScreenWindow window_;
  std::uint8_t cursorAttr_;
  std::vector<std::string> items_;
  std::size_t longest_ = 0;
  int top_ = 0;
  int firstColumn_ = 1;
};

// The loop of a screen of fields 0..count-1: a painting pass first calls
// `edit` once for each field with ui.painting set (each draws and cleans
// itself), then the sysop edits, moving with Enter, Down and Up, until Esc.
void RunFields(Ui& ui, int count, const std::function<void(int field)>& edit);

// Two options under a question: 1, 2, or 0 for Esc.
int ChoiceDialog(Ui& ui, std::string_view question, std::string_view first, std::string_view second);

// Shows ui.helpTopic from the help file.
void ShowHelp(Ui& ui);

}  // namespace mx
