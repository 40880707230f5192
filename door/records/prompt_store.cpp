/*
 * Reads single prompts out of the fixed-size record store and converts the whole store to and from
 * its text form. DecodePromptRecord and EncodePromptRecord are the one place that knows the record
 * layout; GetPrompt and ExportPrompts go through the first, ImportPrompts through the second. An
 * open PromptStore keeps its descriptor and seeks by prompt number, while export and import build
 * their complete output in memory and hand it to ReplaceFileWhole as the last step that can fail.
 */
#include "door/records/prompt_store.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <vector>

#include "shared/bbs_file_lookup.h"
#include "shared/home_dir.h"

namespace mx {

namespace {


// Opens a regular file for reading; an invalid handle for anything else.
OwnedFd OpenRegular(const std::string& path) {
  OwnedFd fd = OpenForReading(path);
  struct stat st {};
  // The check is made on the open descriptor, not on the path, so the file examined is the very
  // one that gets read.
  if (fd.valid() && (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))) return OwnedFd();
  return fd;
}

// Collects the file in chunks until one comes back short, which marks the end. A file of exactly
// 65536 bytes therefore takes a second round that reads 0.
Result<std::string> ReadAll(int fd, const std::string& path) {
  std::string out;
  std::array<std::uint8_t, 65536> chunk{};
  for (;;) {
    const std::int64_t got = ReadFull(fd, chunk);
    if (got < 0) return Error::Fault(FaultCode::ReadError, "cannot read " + path + ": " + std::strerror(errno));
    out.append(reinterpret_cast<const char*>(chunk.data()), static_cast<std::size_t>(got));
    if (got < static_cast<std::int64_t>(chunk.size())) return out;
  }
}

// The text form's source is missing: said on the console, and the error.
Error Missing(std::FILE* console, std::string_view name) {
  const std::string text = "Unable to find " + std::string(name) + " in current directory.";
  std::fprintf(console, "%s\n", text.c_str());
  return Error::Status(text);
}

}  // namespace

std::string DecodePromptRecord(std::span<const std::uint8_t, kPromptRecordBytes> record) {
  // A length byte cannot exceed 255, so the loop below stays inside the 256-byte record whatever
  // the file holds.
  const std::size_t length = record[0];
  std::string text(length, '\0');
  // XOR with the same position undoes itself: "A" (0x41) at position 1 is stored as 0x40, and 0x40
  // XOR 1 is 0x41 again.
  for (std::size_t i = 1; i <= length; ++i)
    text[i - 1] = static_cast<char>(record[i] ^ static_cast<std::uint8_t>(i));
  return text;
}

void EncodePromptRecord(std::string_view text, std::span<std::uint8_t, kPromptRecordBytes> record) {
  // Without the cut, a text of 256 characters would get the length byte 0 and the loop would write
  // past the record.
  if (text.size() > kPromptTextMax) text = text.substr(0, kPromptTextMax);
  record[0] = static_cast<std::uint8_t>(text.size());
  for (std::size_t i = 1; i <= text.size(); ++i)
    record[i] = static_cast<std::uint8_t>(static_cast<std::uint8_t>(text[i - 1]) ^ static_cast<std::uint8_t>(i));
}

std::string MissingPromptText(int n) {
  return "@0C@(WARNING: Cannot read prompt index " + std::to_string(n) + ")";
}

std::unique_ptr<PromptStore> PromptStore::Open(std::string_view dir) {
  OwnedFd fd = OpenRegular(JoinPath(dir, kPromptStoreName));
  if (!fd.valid()) return nullptr;
  return std::make_unique<PromptStore>(std::move(fd));
}

Result<std::unique_ptr<PromptStore>> OpenPromptStore(std::string_view dir) {
  auto store = PromptStore::Open(dir);
  if (!store) return Error::Status("Unable to open MXTEXT.DAT to load prompts.");
  return store;
}

std::int64_t PromptStore::RecordCount() const {
  struct stat st {};
  if (::fstat(fd_.get(), &st) != 0) return 0;
  // Whole division leaves out a partial record at the end: 600 bytes count as 2. A failed fstat
  // also gives 0.
  return st.st_size / static_cast<std::int64_t>(kPromptRecordBytes);
}

Result<std::string> PromptStore::GetPrompt(int n) {
  // Numbers below 1 would turn into a negative file offset.
  if (n < 1) return MissingPromptText(n);
  // Prompt 3 is read at offset 512. Each call overwrites buffer_, so two threads must not call
  // GetPrompt on one store at the same time.
  const std::int64_t got =
      ReadFull(fd_.get(), buffer_, static_cast<std::int64_t>(n - 1) * static_cast<std::int64_t>(kPromptRecordBytes));
  if (got < 0) return Error::Status("Invalid prompt file, unable to load prompt: " + std::to_string(n));
  // Beyond the last record, or a record cut short at the end of the file.
  if (got < static_cast<std::int64_t>(kPromptRecordBytes)) return MissingPromptText(n);
  std::string text = DecodePromptRecord(buffer_);
  // The empty test has to come first, since back() needs at least one character. An empty prompt
  // comes out as a single blank.
  if ((text.empty() || text.back() != '@') && text.size() < kPromptTextMax) text += ' ';
  return text;
}

Result<void> ExportPrompts(std::FILE* console, std::string_view dir) {
  std::fprintf(console, "Exporting prompts to %s\n", kPromptTextName.data());
  const std::string source = JoinPath(dir, kPromptStoreName);
  OwnedFd in = OpenRegular(source);
  if (!in.valid()) return Missing(console, kPromptStoreName);
  Result<std::string> read = ReadAll(in.get(), source);
  if (!read) return read.error();
  const std::string& store = *read;
  const std::size_t records = store.size() / kPromptRecordBytes;

  std::string text;
  text.reserve(records * 64);
  std::array<std::uint8_t, kPromptRecordBytes> record{};
  for (std::size_t k = 0; k < records; ++k) {
    // Copied into an array because DecodePromptRecord takes a span of fixed size.
    std::memcpy(record.data(), store.data() + k * kPromptRecordBytes, kPromptRecordBytes);
    std::string line = DecodePromptRecord(record);
    // A line break inside a text would split it into two prompts on import
    // and shift every later number; a CR at its end would be taken for a
    // CR LF line end. Both become blanks.
    for (char& c : line)
      if (c == '\n') c = ' ';
    if (!line.empty() && line.back() == '\r') line.back() = ' ';
    text += line;
    text += '\n';
  }
  if (store.size() % kPromptRecordBytes != 0)
    std::fprintf(console, "Ignored %zu bytes after the last whole prompt record\n",
                 store.size() % kPromptRecordBytes);

  // Reached only once every record is converted, so an earlier error leaves the existing text file
  // as it was.
  if (Result<void> replaced = ReplaceFileWhole(JoinPath(dir, kPromptTextName), text); !replaced) return replaced;
  std::fprintf(console, "Prompts successfully exported\n");
  std::fflush(console);
  return {};
}

Result<void> ImportPrompts(std::FILE* console, std::string_view dir) {
  // The bytes after each text mean nothing; a fixed seed keeps the store a
  // build produces the same from one build to the next.
  std::minstd_rand random(0x4D58u);
  std::array<std::uint8_t, kPromptRecordBytes> record{};

  std::fprintf(console, "Importing prompts from %s\n\n", kPromptTextName.data());
  const std::string source = JoinPath(dir, kPromptTextName);
  OwnedFd in = OpenRegular(source);
  if (!in.valid()) return Missing(console, kPromptTextName);
  Result<std::string> read = ReadAll(in.get(), source);
  if (!read) return read.error();
  std::string text = std::move(read).value();
  // A DOS editor's end-of-file mark: a Ctrl-Z alone at the very end.
  if (!text.empty() && text.back() == '\x1a' && (text.size() == 1 || text[text.size() - 2] == '\n'))
    text.pop_back();

  std::string store;
  std::size_t count = 0;
  std::size_t pos = 0;
  // Each line becomes one record, blank ones included, so that later prompts keep their numbers:
  // "a", an empty line and "b" make three. A final LF adds no prompt, and a last line without one
  // still counts.
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    const std::size_t next = end == std::string::npos ? text.size() : end + 1;
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    pos = next;

    // The filler goes in before the text, because EncodePromptRecord leaves the bytes after the
    // text alone and the previous line's would otherwise remain. Every record draws 255 numbers
    // whatever its text length, so rewording one prompt does not change the filler drawn for the
    // others.
    for (std::size_t i = 1; i < record.size(); ++i) record[i] = static_cast<std::uint8_t>(random() % 255);
    EncodePromptRecord(line, record);
    store.append(reinterpret_cast<const char*>(record.data()), record.size());
    ++count;
    std::fprintf(console, "Prompt: %zu\r\r", count);
  }

  if (Result<void> replaced = ReplaceFileWhole(JoinPath(dir, kPromptStoreName), store); !replaced) return replaced;
  std::fprintf(console, "\nprompts successfully imported\n");
  std::fflush(console);
  return {};
}

}  // namespace mx
