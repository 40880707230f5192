// SECLEVEL.DAT and MAKEWILD.DAT over any bytes. The input is split by its
// first two bytes into a MAKEWILD.DAT and a SECLEVEL.DAT, and the rest
// names the profile looked for. Promises checked: a record decoded and
// encoded again keeps every byte it can hold (the bytes the system does not
// know survive); a profile found lies within the file and carries the name
// looked for, cut to 10 characters.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <span>
#include <string>

#include "fuzz_support.h"
#include "shared/bbs_config.h"
#include "shared/exit_status.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace mx;
  if (size < 3) return 0;
  const std::size_t split = std::min<std::size_t>(size - 2, (static_cast<std::size_t>(data[0]) << 8 | data[1]) * 4);
  const std::uint8_t* makewild = data + 2;
  const std::uint8_t* seclevel = makewild + split;
  const std::size_t seclevelSize = std::min<std::size_t>(size - 2 - split, 8192);
  const std::string name(reinterpret_cast<const char*>(seclevel + seclevelSize), size - 2 - split - seclevelSize);

  // Record round trips, on the bytes padded to the record's size.
  std::array<std::uint8_t, kMakewildBytes> mw{};
  std::memcpy(mw.data(), makewild, std::min(split, mw.size()));
  const MakewildRecord m = MakewildRecord::Decode(mw);
  MX_FUZZ_CHECK(m.Encode() == mw, "MAKEWILD.DAT decoded and encoded keeps every byte");
  std::array<std::uint8_t, kSecurityProfileBytes> sp{};
  std::memcpy(sp.data(), seclevel, std::min(seclevelSize, sp.size()));
  const SecurityProfile p = SecurityProfile::Decode(sp);
  MX_FUZZ_CHECK(p.name.size() <= kProfileNameMax, "profile names fit string[10]");
  const SecurityProfile again = SecurityProfile::Decode(p.Encode());
  MX_FUZZ_CHECK(again.name == p.name && again.ratioEnforcement == p.ratioEnforcement &&
                    again.fileRatio == p.fileRatio && again.dailyFileLimit == p.dailyFileLimit &&
                    again.dailyKLimit == p.dailyKLimit && again.kRatio == p.kRatio,
                "a profile encoded and decoded again is the same");
  if (sp[0] <= kProfileNameMax) {
    MX_FUZZ_CHECK(p.Encode() == sp, "a profile whose name fits keeps every byte");
  }

  // The lookup through the files.
  static const std::string dir = [] {
    const std::string d = fuzz::ScratchDir() + "/bbs/";
    std::filesystem::create_directories(d);
    return d;
  }();
  fuzz::WriteScratch("bbs/MAKEWILD.DAT", makewild, split);
  fuzz::WriteScratch("bbs/SECLEVEL.DAT", seclevel, seclevelSize);
  const Result<ProfileLookup> lookup = FindProfile(dir, name);
  if (lookup) {
    const ProfileLookup& found = *lookup;
    if (found.index) {
      const auto loaded = LoadMakewild(dir);
      MX_FUZZ_CHECK(loaded.has_value(), "a profile needs MAKEWILD.DAT");
      const std::size_t length = SecLevelRecordLength(*loaded);
      MX_FUZZ_CHECK((static_cast<std::size_t>(*found.index) + 1) * length <= seclevelSize,
                    "a profile found lies whole within the file");
      MX_FUZZ_CHECK(!name.empty() && found.profile.name == name.substr(0, kProfileNameMax),
                    "the profile found carries the name looked for");
    } else {
      MX_FUZZ_CHECK(found.profile.name.empty(), "no profile: all zero");
    }
  } else {
    MX_FUZZ_CHECK(lookup.error().fault() && split < kMakewildBytes, "only a short MAKEWILD.DAT is a fault");
  }
  return 0;
}
