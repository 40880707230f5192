// Detection, then every directory reader walked to the end of its
// directory, over one file of any bytes. Promises checked: the detector's
// start offset lies in the file (but for ARC self-extractors' fixed stub); a walk ends (every entry takes bytes of the
// file, so a file of n bytes lists fewer than n / 20 + 2 entries, which a
// walk that returned to a position it passed would break); a finished walk
// stays finished; every entry fits its record (name and note lengths,
// method, date, time) and is named by the final part of its stored name;
// entries come back unchanged from the record bytes and from the listing
// cache file.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "door/archive/listing_cache.h"
#include "door/formats/archive_detector.h"
#include "door/formats/archive_reader.h"
#include "door/formats/format_table.h"
#include "fuzz_support.h"

namespace {

using namespace mx;

constexpr std::size_t kMinEntryBytes = 20;

void CheckEntry(ArchiveKind kind, const ArchiveEntry& e, const std::string& stored) {
  MX_FUZZ_CHECK(e.name.size() <= 12, "names fit their 12 characters");
  MX_FUZZ_CHECK(e.methodIndex < kMethodCount, "the method is one of the names");
  MX_FUZZ_CHECK(e.date == -1 || (e.date >= 0 && e.date <= DayNumber(31, 12, 3999)), "dates are valid or -1");
  MX_FUZZ_CHECK(e.time == -1 || (e.time >= 0 && e.time < 86400), "times lie within a day");
  const std::size_t cut = stored.find_last_of("/:");
  const std::string final = stored.substr(cut == std::string::npos ? 0 : cut + 1);
  // ZIP and ARJ take "/" and "\\" as folder separators; in LZH and ARC
  // names "/" is a plain character; the formats libarchive reads give "/"
  // alone (a stored "\\" is turned into it).
  const FormatDescriptor* format = FindFormat(kind);
  if (format != nullptr && format->extract != nullptr) {
    const std::size_t slash = stored.rfind('/');
    MX_FUZZ_CHECK(e.name == stored.substr(slash == std::string::npos ? 0 : slash + 1).substr(0, 12),
                  "the name is the stored name's final part");
  } else if (kind == ArchiveKind::Zip || kind == ArchiveKind::Arj) {
    MX_FUZZ_CHECK(e.name == final.substr(0, 12), "the name is the stored name's final part");
  } else {
    std::string name = e.name;
    std::replace(name.begin(), name.end(), '\\', '/');
    MX_FUZZ_CHECK(stored.find(name) != std::string::npos, "the name is part of the stored name");
  }
  MX_FUZZ_CHECK(stored.size() <= 12 || e.other == EntryNote::Path || e.other == EntryNote::Invalid,
                "a name longer than 12 is noted");
  MX_FUZZ_CHECK(ArchiveEntry::Decode(e.Encode()) == e, "the record round trip keeps the entry");
}

// Every entry takes bytes of the file; a compressed tar's 512-byte headers
// may shrink a thousandfold, so its walk is bounded by that.
std::size_t MaxEntries(ArchiveKind kind, std::size_t size) {
  const bool compressible = kind == ArchiveKind::Tar || kind == ArchiveKind::Compressed;
  return compressible ? size * 1024 + 2 : size / kMinEntryBytes + 2;
}

void Walk(ArchiveKind kind, const std::string& path, std::uint32_t offset, std::size_t size) {
  OpenedReader opened = OpenArchiveReader(kind, path, offset);
  if (!opened) return;
  ArchiveReader& reader = **opened;
  std::vector<ArchiveEntry> entries;
  std::vector<std::string> wholeNames;
  ArchiveEntry e;
  NextResult r;
  while ((r = reader.Next(e)) == NextResult::Entry) {
    CheckEntry(kind, e, reader.StoredName());
    entries.push_back(e);
    wholeNames.push_back(reader.StoredName());
    MX_FUZZ_CHECK(entries.size() < MaxEntries(kind, size), "the walk never returns to a place it passed");
  }
  MX_FUZZ_CHECK(reader.Next(e) == r && reader.Next(e) == r, "a finished walk stays finished");

  ListingCache cache;
  MX_FUZZ_CHECK(cache.Create(fuzz::ScratchDir() + "/MOSSLYNX.TMP").has_value(), "the cache is made");
  for (std::size_t i = 0; i < entries.size(); ++i) {
    MX_FUZZ_CHECK(cache.Append(entries[i], wholeNames[i]).has_value(), "every entry is cached");
  }
  MX_FUZZ_CHECK(cache.Flush().has_value(), "the cache is written");
  MX_FUZZ_CHECK(cache.Count() == static_cast<std::int32_t>(entries.size()), "the cache counts every entry");
  for (std::size_t i = 0; i < entries.size(); ++i) {
    ArchiveEntry back;
    const Result<bool> read = cache.Read(static_cast<std::int32_t>(i + 1), back);
    MX_FUZZ_CHECK(read.has_value() && *read && back == entries[i], "entries survive the cache round trip");
  }
  // The whole names, from the last back to the first (every lookup starts
  // again from a remembered offset).
  for (std::size_t i = entries.size(); i-- > 0;) {
    const std::string& whole = wholeNames[i];
    const Result<std::string> back = cache.StoredName(static_cast<std::int32_t>(i + 1));
    MX_FUZZ_CHECK(back && *back == (whole.size() > kStoredNameMax ? "" : whole),
                  "whole names survive the cache round trip");
  }
  cache.CloseAndDelete();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = fuzz::WriteScratch("ARCHIVE", data, size);
  ArchiveKind kind = ArchiveKind::Unrecognised;
  std::uint32_t offset = 0;
  if (auto detector = ArchiveDetector::Open(path)) {
    const Result<ArchiveKind> detected = detector->Detect();
    MX_FUZZ_CHECK(detected.has_value(), "a scratch file reads");
    kind = *detected;
    offset = detector->StartOffset();
    // A found signature lies in the file; only the fixed stub of an ARC
    // self-extractor may claim more than a short file holds.
    MX_FUZZ_CHECK(offset <= size || (kind == ArchiveKind::Arc && offset == 99), "the start offset lies in the file");
  }
  if (IsArchiveKind(kind)) Walk(kind, path, offset, size);
  // Every reader, whatever the detector said: a damaged file may reach any.
  for (const FormatDescriptor* f : Formats()) {
    if (f->open != nullptr) Walk(f->kind, path, 0, size);
  }
  return 0;
}
