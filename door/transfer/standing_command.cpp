// S: the caller's download standing.
#include <string>

#include "door/records/drop_files.h"
#include "door/services/shown_text.h"
#include "door/transfer/mark_list.h"

namespace mx {

void ShowStanding(DoorIo& io, const CallerInfo& c) {
  // The drop file's figures at the start of the visit with this visit's
  // downloads added, as the download check counts them. The level and
  // limits are the profile's on a Wildcat board, else the drop file's.
  const SecurityProfile& p = c.profile;
  const DailyLimits limits = DailyLimitsOf(c);
  const std::uint64_t visitK = c.downloadBytes / 1024;
  io.DoorWrite("@N@");
  io.DoorWrite("@N@@0E@Security lev  : @0B@");
  io.SendText(PlainShown(c.profileIndex ? p.name : c.securityName), true);  // the BBS's text, as characters only
  io.DoorWrite("@N@@0E@Total Uploads : @0B@" + std::to_string(c.totalUploads));
  io.DoorWrite("@N@@0E@Total Downlds : @0B@" + std::to_string(std::uint64_t{c.totalDownloads} + c.downloadCount));
  io.DoorWrite("@N@@0E@Max Ratio     : @0B@" + std::to_string(p.fileRatio));
  io.DoorWrite("@N@@0E@Todays DLs    : @0B@" + std::to_string(std::uint64_t{c.filesToday} + c.downloadCount));
  io.DoorWrite("@N@@0E@Max daily DLs : @0B@" + std::to_string(limits.files));
  io.DoorWrite("@N@@0E@Todays DL K   : @0B@" + std::to_string(c.downloadKToday + visitK));
  io.DoorWrite("@N@@0E@Max DL K      : @0B@" + std::to_string(limits.k));
  io.DoorWrite("@N@");
}

}  // namespace mx
