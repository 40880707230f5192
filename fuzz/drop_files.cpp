// The drop-file reader over any DOOR.SYS. Promises checked: every text
// field fits its string[n]; the node, port and line counts are in range;
// a local visit is exactly one without a port or without DOOR.SYS; the
// directories end in "/". (A genPath from the file may name any directory;
// MAKEWILD.DAT is only ever read there.)
#include <cstdint>
#include <filesystem>
#include <string>

#include "door/records/drop_files.h"
#include "fuzz_support.h"
#include "shared/exit_status.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace mx;
  static const std::string node = [] {
    const std::string d = fuzz::ScratchDir() + "/node";
    std::filesystem::create_directories(d);
    return d;
  }();
  fuzz::WriteScratch("node/DOOR.SYS", data, size);
  const Result<CallerInfo> read = ReadDropFiles(node);
  if (!read) return 0;  // a damaged MAKEWILD.DAT where genPath points: a fault by design
  const CallerInfo& c = *read;
  MX_FUZZ_CHECK(c.userName.size() <= 30 && c.location.size() <= 30, "names fit string[30]");
  MX_FUZZ_CHECK(c.securityName.size() <= 12, "the security name fits string[12]");
  MX_FUZZ_CHECK(c.extras.password.size() <= 20 && c.extras.homePhone.size() <= 12 &&
                    c.extras.dataPhone.size() <= 12 && c.extras.conferences.size() <= 255 &&
                    c.extras.sysopName.size() <= 30 && c.extras.comment.size() <= 30 &&
                    c.extras.eventTime.size() <= 5 && c.extras.lastDate.size() <= 8,
                "the other text lines fit their fields");
  MX_FUZZ_CHECK(c.doorSysLines >= 0 && c.doorSysLines <= kDoorSysLines, "at most 52 lines are read");
  MX_FUZZ_CHECK(c.localMode == (c.comPort == 0 || !c.haveDoorSys), "local exactly without a port");
  MX_FUZZ_CHECK(!c.genPath.empty() && c.genPath.back() == '/', "genPath ends in /");
  MX_FUZZ_CHECK(!c.startDir.empty() && c.startDir.back() == '/', "startDir ends in /");
  MX_FUZZ_CHECK(!c.profileIndex || *c.profileIndex >= 0, "a profile index counts from 0");
  return 0;
}
