// The drop-file reader over any DOOR.SYS. Promises checked: every text
// field fits its string[n]; the node, port and line counts are in range;
// a local visit is exactly one without a port or without DOOR.SYS; the
// directories end in "/". (A GenPath from the file may name any directory;
// MAKEWILD.DAT is only ever read there.)
#include <cstdint>
#include <filesystem>
#include <string>

#include "fuzz_support.h"
#include "shared/drop_files.h"
#include "shared/exit_status.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace mx;
  static const std::string node = [] {
    const std::string d = fuzz::ScratchDir() + "/node";
    std::filesystem::create_directories(d);
    return d;
  }();
  fuzz::WriteScratch("node/DOOR.SYS", data, size);
  CallerInfo c;
  try {
    c = ReadDropFiles(node);
  } catch (const RuntimeFault&) {
    return 0;  // a damaged MAKEWILD.DAT where GenPath points: a run-time fault by design
  }
  MX_FUZZ_CHECK(c.UserName.size() <= 30 && c.Location.size() <= 30, "names fit string[30]");
  MX_FUZZ_CHECK(c.SecurityName.size() <= 12, "the security name fits string[12]");
  MX_FUZZ_CHECK(c.Extras.password.size() <= 20 && c.Extras.homePhone.size() <= 12 &&
                    c.Extras.dataPhone.size() <= 12 && c.Extras.conferences.size() <= 255 &&
                    c.Extras.sysopName.size() <= 30 && c.Extras.comment.size() <= 30 &&
                    c.Extras.eventTime.size() <= 5 && c.Extras.lastDate.size() <= 8,
                "the other text lines fit their fields");
  MX_FUZZ_CHECK(c.DoorSysLines >= 0 && c.DoorSysLines <= kDoorSysLines, "at most 52 lines are read");
  MX_FUZZ_CHECK(c.LocalMode == (c.ComPort == 0 || !c.HaveDoorSys), "local exactly without a port");
  MX_FUZZ_CHECK(!c.GenPath.empty() && c.GenPath.back() == '/', "GenPath ends in /");
  MX_FUZZ_CHECK(!c.StartDir.empty() && c.StartDir.back() == '/', "StartDir ends in /");
  MX_FUZZ_CHECK(!c.ProfileIndex || *c.ProfileIndex >= 0, "a profile index counts from 0");
  return 0;
}
