#include "door/viewers/text_line_source.h"

namespace mx {

TextLineSource::TextLineSource(const std::string& name, std::size_t bufferSize)
    : file_(LineIndexedFile::Init(name, bufferSize)) {}

void TextLineSource::GotoLine(std::int64_t line) {
  if (file_) file_->GotoLine(line);
}

std::int64_t TextLineSource::LineCount() { return file_ ? file_->LineCount() : 0; }

void TextLineSource::ReadLine(std::string& line) {
  if (!file_) {
    line.clear();
    return;
  }
  file_->ReadLine(line);
}

bool TextLineSource::AtEnd() { return !file_ || file_->Status() != BlockReader::kOk; }

}  // namespace mx
