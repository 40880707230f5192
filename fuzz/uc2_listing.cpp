// The UC2 listing parser over any text. Promises checked: the walk ends
// (an entry takes at least one "FILE" line); entries fit their record and
// come back unchanged from the record bytes; a finished walk stays finished.
#include <cstdint>
#include <string>

#include "door/formats/uc2_listing.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace mx;
  const std::string path = fuzz::WriteScratch("UC2$TEMP.MX", data, size);
  auto reader = Uc2ListingReader::Open(path);
  MX_FUZZ_CHECK(reader != nullptr, "a readable text opens");
  ArchiveEntry e;
  std::size_t count = 0;
  NextResult r;
  while ((r = reader->Next(e)) == NextResult::Entry) {
    ++count;
    MX_FUZZ_CHECK(count <= size / 4 + 1, "the walk ends");
    MX_FUZZ_CHECK(e.name.size() <= 12, "names fit their 12 characters");
    MX_FUZZ_CHECK(e.methodIndex < kMethodCount, "the method is one of the names");
    MX_FUZZ_CHECK(e.date == -1 || (e.date >= 0 && e.date <= DayNumber(31, 12, 3999)), "dates are valid or -1");
    MX_FUZZ_CHECK(e.time == -1 || (e.time >= 0 && e.time < 86400), "times lie within a day");
    MX_FUZZ_CHECK(ArchiveEntry::Decode(e.Encode()) == e, "the record round trip keeps the entry");
  }
  MX_FUZZ_CHECK(reader->Next(e) == r, "a finished walk stays finished");
  return 0;
}
