// The prompt store's import and export over any bytes: the first byte
// chooses whether the rest is an MXTEXT.ASC to import or an MXTEXT.DAT to
// export. Promises checked: every prompt read back fits 255 characters and
// its blank; export then import keeps the number of prompts and every
// exported text (export is stable once a text went through it once).
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "door/records/prompt_store.h"
#include "fuzz_support.h"
#include "shared/exit_status.h"

namespace {

using namespace mx;

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::int64_t CheckStore(const std::string& dir) {
  auto store = PromptStore::Open(dir);
  MX_FUZZ_CHECK(store != nullptr, "the store opens");
  const std::int64_t n = store->RecordCount();
  for (std::int64_t k = 1; k <= n + 1; ++k) {
    const Result<std::string> prompt = store->GetPrompt(static_cast<int>(k));
    MX_FUZZ_CHECK(prompt && prompt->size() <= kPromptTextMax + 1, "a prompt fits 255 and its blank");
  }
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || size > 64 * 1024) return 0;
  static const std::string dir = [] {
    const std::string d = fuzz::ScratchDir() + "/prompts";
    std::filesystem::create_directories(d);
    return d;
  }();
  static std::FILE* console = std::fopen("/dev/null", "w");
  const std::string dat = dir + "/MXTEXT.DAT";
  const std::string asc = dir + "/MXTEXT.ASC";
  std::filesystem::remove(dat);
  std::filesystem::remove(asc);
  if (data[0] & 1) {
    fuzz::WriteScratch("prompts/MXTEXT.ASC", data + 1, size - 1);
    MX_FUZZ_CHECK(ImportPrompts(console, dir), "an MXTEXT.ASC imports");
  } else {
    fuzz::WriteScratch("prompts/MXTEXT.DAT", data + 1, size - 1);
  }
  const std::int64_t first = CheckStore(dir);
  MX_FUZZ_CHECK(ExportPrompts(console, dir), "the store exports");
  const std::string exported = Read(asc);
  MX_FUZZ_CHECK(ImportPrompts(console, dir), "the export imports");
  MX_FUZZ_CHECK(CheckStore(dir) == first, "export then import keeps the number of prompts");
  MX_FUZZ_CHECK(ExportPrompts(console, dir), "the store exports again");
  MX_FUZZ_CHECK(Read(asc) == exported, "export then import keeps every text");
  return 0;
}
