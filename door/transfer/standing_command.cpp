// S: the caller's download standing.
#include <string>

#include "door/services/shown_text.h"
#include "door/transfer/mark_list.h"

namespace mx {

void ShowStanding(DoorIo& io, const CallerInfo& c) {
  // Figures as the drop files and the profile gave them at start-up; the
  // downloads of this visit reach them only through the user record.
  const SecurityProfile& p = c.Profile;
  io.DoorWrite("@N@");
  io.DoorWrite("@N@@0E@Security lev  : @0B@");
  io.SendText(PlainShown(p.name), true);  // the BBS's text, shown as characters only
  io.DoorWrite("@N@@0E@Total Uploads : @0B@" + std::to_string(c.TotalUploads));
  io.DoorWrite("@N@@0E@Total Downlds : @0B@" + std::to_string(c.TotalDownloads));
  io.DoorWrite("@N@@0E@Max Ratio     : @0B@" + std::to_string(p.fileRatio));
  io.DoorWrite("@N@@0E@Todays DLs    : @0B@" + std::to_string(c.FilesToday));
  io.DoorWrite("@N@@0E@Max daily DLs : @0B@" + std::to_string(p.dailyFileLimit));
  io.DoorWrite("@N@@0E@Todays DL K   : @0B@" + std::to_string(c.DownloadKToday));
  io.DoorWrite("@N@@0E@Max DL K      : @0B@" + std::to_string(p.dailyKLimit));
  io.DoorWrite("@N@");
}

}  // namespace mx
