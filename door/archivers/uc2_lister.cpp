#include "door/archivers/uc2_lister.h"

#include <fcntl.h>
#include <unistd.h>

#include "door/archivers/archiver_commands.h"
#include "door/formats/uc2_listing.h"
#include "platform/owned_fd.h"
#include "shared/home_dir.h"

namespace mx {

namespace {

// The listing reader, and the lister's files deleted when it goes.
class Uc2ListedReader final : public ArchiveReader {
 public:
  Uc2ListedReader(std::unique_ptr<Uc2ListingReader> listing, std::string workDir)
      : listing_(std::move(listing)), workDir_(std::move(workDir)) {}
  ~Uc2ListedReader() override {
    listing_.reset();
    ::unlink(JoinPath(workDir_, kUc2TempName).c_str());
    ::unlink(JoinPath(workDir_, kUc2ResultName).c_str());
  }
  NextResult Next(ArchiveEntry& entry) override { return listing_->Next(entry); }

 private:
  std::unique_ptr<Uc2ListingReader> listing_;
  std::string workDir_;
};

}  // namespace

Result<std::unique_ptr<ArchiveReader>> ListUc2Archive(const std::string& path, const Uc2ListSettings& settings) {
  const auto noListing = [&path] { return Error::Because(Uc2Failure::NoListing, "No UC2 listing of " + path); };
  if (!OwnedFd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)).valid()) return noListing();

  if (!settings.listLine.empty() && settings.listLine.front() == '!') {
    return Error::Because(Uc2Failure::NotInstalled, "UC2 archives not installed in MXCONFIG");
  }
  if (settings.listLine.empty() || !settings.run) return noListing();
  auto line = FillUc2ListLine(settings.listLine, path, kUc2TempName);
  if (!line) return noListing();

  // A listing left from an earlier run must never pass for this one.
  const std::string textPath = JoinPath(settings.workDir, kUc2TempName);
  ::unlink(textPath.c_str());
  ProcessResult run = settings.run(*line, false);
  if (!run.Ran() || run.status == ProcessResult::Status::Stopped) {
    ::unlink(textPath.c_str());
    return noListing();
  }
  auto listing = Uc2ListingReader::Open(textPath);
  if (!listing) return noListing();
  return std::unique_ptr<ArchiveReader>(std::make_unique<Uc2ListedReader>(std::move(listing), settings.workDir));
}

}  // namespace mx
