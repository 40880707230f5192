/*
 * Reduces a stored path to an entry's short name.
 */
#include "door/formats/entry_name.h"

namespace mx {

void SetEntryName(ArchiveEntry& entry, std::string_view stored) {
  const std::size_t cut = stored.find_last_of("\\:");
  std::string_view final = cut == std::string_view::npos ? stored : stored.substr(cut + 1);
  entry.name.assign(final.substr(0, 12));
  // The whole path counts: `DOCS\A\READ.ME` has 14 characters and is noted.
  if (stored.size() > 12) entry.other = EntryNote::Path;
}

}  // namespace mx
