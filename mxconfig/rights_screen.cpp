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
  ScreenWindow window(s, 5, 7, 75, 18, kWindowAttr, " Rights by security level ");
  s.WriteString(9, 7, "   Sysop level", kWindowAttr);
  s.WriteString(10, 7, "Download level", kWindowAttr);
  s.WriteString(12, 7, "For boards without Wildcat's SECLEVEL.DAT: the security level", kWindowAttr);
  s.WriteString(13, 7, "of the drop file (DOOR.SYS line 15, DOOR32.SYS line 8) decides.", kWindowAttr);
  s.WriteString(14, 7, "A caller at or above a level has the right; an empty level gives", kWindowAttr);
  s.WriteString(15, 7, "it to nobody. Saved in MXRIGHTS.TXT with the configuration.", kWindowAttr);
  if (!rights.error.empty()) s.WriteString(17, 7, Fit(rights.error, 67), 0x74);

  std::string fields[2] = {Shown(rights.levels.sysop), Shown(rights.levels.download)};
  const LevelThresholds before = rights.levels;
  RunFields(ui, 2, [&](int field) {
    ui.helpTopic = "RIGHTS BY SECURITY LEVEL";
    EditNumberField(ui, kFieldColumn, 9 + field, kLevelDigits, fields[field], kEditAttr, kRestAttr);
  });
  rights.levels.sysop = Stored(fields[0]);
  rights.levels.download = Stored(fields[1]);
  if (rights.levels.sysop != before.sysop || rights.levels.download != before.download) rights.changed = true;
}

}  // namespace mx
