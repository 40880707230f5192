// The rights screen: the two levels of MXRIGHTS.TXT, which decide who is a
// sysop and who may download on a board without SECLEVEL.DAT.
#include "mxconfig/screen_window.h"
#include "mxconfig/screens.h"
#include "mxconfig/widgets.h"
#include "mxconfig/widgets_text.h"
#include "shared/text_utils.h"

namespace mx {

namespace {

constexpr std::uint8_t kWindowAttr = 0x7F;
constexpr std::uint8_t kEditAttr = 0x1E;
constexpr std::uint8_t kRestAttr = 0x7E;
constexpr int kFieldColumn = 24;
constexpr int kLevelDigits = 5;

std::string Shown(const std::optional<long>& level) { return level ? std::to_string(*level) : std::string(); }
std::optional<long> Stored(const std::string& text) {
  return text.empty() ? std::nullopt : std::optional<long>(StrToLong(text));
}

}  // namespace

void RightsScreen(Ui& ui, RightsFile& rights) {
  Screen& s = ui.screen();
  ScreenWindow window(s, {{.row = 7, .col = 5}, {.row = 18, .col = 75}}, kWindowAttr, " Rights by security level ");
  s.WriteString({.row = 9, .col = 7}, "   Sysop level", kWindowAttr);
  s.WriteString({.row = 10, .col = 7}, "Download level", kWindowAttr);
  s.WriteString({.row = 12, .col = 7}, "For boards without Wildcat's SECLEVEL.DAT: the security level", kWindowAttr);
  s.WriteString({.row = 13, .col = 7}, "of the drop file (DOOR.SYS line 15, DOOR32.SYS line 8) decides.", kWindowAttr);
  s.WriteString({.row = 14, .col = 7}, "A caller at or above a level has the right; an empty level gives", kWindowAttr);
  s.WriteString({.row = 15, .col = 7}, "it to nobody. Saved in MXRIGHTS.TXT with the configuration.", kWindowAttr);
  if (!rights.error.empty()) s.WriteString({.row = 17, .col = 7}, Fit(rights.error, 67), 0x74);

  std::string fields[2] = {Shown(rights.levels.sysop), Shown(rights.levels.download)};
  const LevelThresholds before = rights.levels;
  RunFields(ui, 2, [&](int field) {
    ui.helpTopic = "RIGHTS BY SECURITY LEVEL";
    EditNumberField(ui, {.row = 9 + field, .col = kFieldColumn}, kLevelDigits, fields[field], kEditAttr, kRestAttr);
  });
  rights.levels.sysop = Stored(fields[0]);
  rights.levels.download = Stored(fields[1]);
  if (rights.levels.sysop != before.sysop || rights.levels.download != before.download) rights.changed = true;
}

}  // namespace mx
