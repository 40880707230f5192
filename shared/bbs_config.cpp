#include "shared/bbs_config.h"

#include <vector>

#include "shared/bbs_file_lookup.h"
#include "shared/home_dir.h"
#include "shared/le_fields.h"
#include "shared/safe_file.h"

namespace mx {

namespace {

// Each record's one field list (le_fields.h): Decode reads it, Encode writes it.
template <typename Record, typename Io>
void MakewildFields(Record& r, const Io& io) {
  io.PString(MakewildRecord::kBbsDirOffset, 255, r.bbsDirectory);
  io.U16(MakewildRecord::kCountBOffset, r.countB);
  io.U16(MakewildRecord::kCountAOffset, r.countA);
}

template <typename Profile, typename Io>
void SecurityProfileFields(Profile& p, const Io& io) {
  io.PString(SecurityProfile::kNameOffset, kProfileNameMax, p.name);
  io.U8(SecurityProfile::kRatioEnforcementOffset, p.ratioEnforcement);
  io.U8(SecurityProfile::kFileRatioOffset, p.fileRatio);
  io.U16(SecurityProfile::kDailyFileLimitOffset, p.dailyFileLimit);
  io.U16(SecurityProfile::kDailyKLimitOffset, p.dailyKLimit);
  io.U16(SecurityProfile::kKRatioOffset, p.kRatio);
}

}  // namespace

MakewildRecord MakewildRecord::Decode(std::span<const std::uint8_t, kMakewildBytes> bytes) {
  MakewildRecord r;
  std::copy(bytes.begin(), bytes.end(), r.raw.begin());
  MakewildFields(r, le::Reader(bytes));
  return r;
}

std::array<std::uint8_t, kMakewildBytes> MakewildRecord::Encode() const {
  auto out = raw;
  MakewildFields(*this, le::Writer(out));
  return out;
}

Result<MakewildRecord> LoadMakewild(std::string_view dir) {
  const Error missing = Error::Status("Unable to open " + JoinPath(dir, "MAKEWILD.DAT"));
  auto path = LocateBbsFile(dir, "MAKEWILD.DAT");
  if (!path) return missing;
  OwnedFd fd = OpenForReading(*path);
  if (!fd.valid()) return missing;
  std::array<std::uint8_t, kMakewildBytes> block{};
  const std::int64_t got = ReadFull(fd.get(), block);
  if (got < 0) return missing;  // a directory of that name, an unreadable disk
  if (got < static_cast<std::int64_t>(kMakewildBytes))
    return Error::Fault(FaultCode::ReadError, "MAKEWILD.DAT is shorter than its configuration block");
  return MakewildRecord::Decode(block);
}

int AccessBitBytes(int items) { return (3 * items - 1) / 8 + 1; }

std::size_t SecLevelRecordLength(const MakewildRecord& makewild) {
  return kSecurityProfileBytes + static_cast<std::size_t>(AccessBitBytes(makewild.countA)) +
         static_cast<std::size_t>(AccessBitBytes(makewild.countB));
}

SecurityProfile SecurityProfile::Decode(std::span<const std::uint8_t, kSecurityProfileBytes> bytes) {
  SecurityProfile p;
  std::copy(bytes.begin(), bytes.end(), p.raw.begin());
  SecurityProfileFields(p, le::Reader(bytes));
  return p;
}

std::array<std::uint8_t, kSecurityProfileBytes> SecurityProfile::Encode() const {
  auto out = raw;
  SecurityProfileFields(*this, le::Writer(out));
  return out;
}

Result<ProfileLookup> FindProfile(std::string_view dir, std::string_view name) {
  ProfileLookup none;
  const Result<MakewildRecord> makewild = LoadMakewild(dir);
  if (!makewild) {
    if (makewild.error().fault()) return makewild.error();
    return none;
  }
  const std::string target(name.substr(0, kProfileNameMax));
  if (target.empty()) return none;

  auto path = LocateBbsFile(dir, "SECLEVEL.DAT");
  if (!path) return none;
  OwnedFd fd = OpenForReading(*path);
  if (!fd.valid()) return none;

  const auto recordLength = static_cast<std::int64_t>(SecLevelRecordLength(*makewild));
  std::array<std::uint8_t, kSecurityProfileBytes> buf{};
  // profileIndex is a 16-bit number; a longer file is not a profile list.
  constexpr int kMaxRecords = 65536;
  for (int index = 0; index < kMaxRecords; ++index) {
    const std::int64_t got = ReadFull(fd.get(), buf, index * recordLength);
    if (got != static_cast<std::int64_t>(buf.size())) break;  // end, a cut record, or an error
    SecurityProfile p = SecurityProfile::Decode(buf);
    if (p.name == target) return ProfileLookup{std::move(p), index};
  }
  return none;
}

}  // namespace mx
