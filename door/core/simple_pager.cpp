#include "door/core/simple_pager.h"

#include <fstream>

#include "door/services/door_io.h"
#include "shared/prompt_numbers.h"
#include "shared/prompt_store.h"

namespace mx {
namespace {

constexpr std::size_t kLineMax = 255;
constexpr std::size_t kScreenWidth = 79;

}  // namespace

std::string PagerLine(std::string line) {
  std::string out;
  out.reserve(line.size());
  for (char c : line) {
    if (c == '\t') {
      do out += ' ';
      while ((out.size() + 1) % 8 != 0 && out.size() < kLineMax);
    } else {
      out += (c == '\f' || c == '\a') ? ' ' : c;
    }
    if (out.size() >= kLineMax) break;
  }
  if (out.size() > kLineMax) out.resize(kLineMax);
  // Codes take no screen columns: a line holding them is left whole.
  const bool hasCodes = out.find('@') != std::string::npos || out.find("\x1b[") != std::string::npos;
  if (!hasCodes && out.size() > kScreenWidth) out.resize(kScreenWidth);
  return out;
}

bool ShowFilePaged(DoorIo& io, const std::string& path, PromptStore& prompts) {
  std::ifstream in(path, std::ios::binary);
  if (!in.is_open()) return false;
  if (in.peek() == std::ifstream::traits_type::eof()) return true;

  io.ResetPageCount();
  io.DoorWrite("@C@@0B@");
  const std::string pause = prompts.GetPrompt(kPagePausePrompt);
  std::string line;
  bool stopped = false;
  while (!stopped && std::getline(in, line)) {
    // A Ctrl-Z ends a DOS text file.
    const std::size_t eof = line.find('\x1a');
    const bool last = eof != std::string::npos;
    if (last) line.resize(eof);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (last && line.empty()) break;
    io.DoorWrite(PagerLine(std::move(line)));
    io.DoorWrite("@N@");
    char key = 'C';
    if (io.PagePause(pause, "CSN", key) && key == 'S') stopped = true;
    if (last) break;
  }
  if (!stopped) io.PressEnter(prompts.GetPrompt(kWaitAtEndPrompt));
  return true;
}

}  // namespace mx
