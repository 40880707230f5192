#pragma once
// The text of a file, line by line, through a LineIndexedFile.
#include <memory>
#include <string>

#include "door/viewers/line_indexed_file.h"
#include "door/viewers/line_source.h"

namespace mx {

class TextLineSource final : public LineSource {
 public:
  // Builds the file's index. The source always exists; a file that cannot
  // be opened or indexed is at its end from the start.
  TextLineSource(const std::string& name, std::size_t bufferSize);

  void GotoLine(std::int64_t line) override;
  std::int64_t LineCount() override;
  void ReadLine(std::string& line) override;
  bool AtEnd() override;

  LineIndexedFile* File() { return file_.get(); }

 private:
  std::unique_ptr<LineIndexedFile> file_;
};

}  // namespace mx
