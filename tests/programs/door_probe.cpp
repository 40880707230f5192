// door_probe: the real door's start-up, services and shutdown with a scripted
// step in place of the command loop, so end-to-end tests can send any text
// through DoorWrite and read back what the caller typed.
//
// The script (path in MXPROBE) has one step a line; "\xHH" in a text stands
// for the byte HH:
//   W<text>     DoorWrite(text)
//   S<text>     SendText(text) to the caller only
//   K<keys>     AskKey(keys, first key as the default)
//   I<n>        InputLine(n), shown back as "[line]"
//   R<n>        n keys with GetKey; their bytes are written to MXPROBEOUT
//   G           one key with GetKey
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "door/core/door_env.h"
#include "door/core/start_up.h"
#include "door/core/visit.h"

namespace {

std::string Unescape(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] == 'x') {
      out += static_cast<char>(std::stoi(s.substr(i + 2, 2), nullptr, 16));
      i += 3;
    } else {
      out += s[i];
    }
  }
  return out;
}

mx::LoopEnd RunScript(mx::Visit& v) {
  mx::DoorIo& io = v.Io();
  const char* script = std::getenv("MXPROBE");
  std::ifstream in(script ? script : "");
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    const std::string arg = Unescape(line.substr(1));
    switch (line[0]) {
      case 'W': io.DoorWrite(arg); break;
      case 'S': io.SendText(arg, false); break;
      case 'K': io.AskKey(arg, arg.empty() ? ' ' : arg[0]); break;
      case 'I': io.DoorWrite("[" + io.InputLine(std::stoi(arg), "", false) + "]"); break;
      case 'G': io.GetKey(false, false); break;
      case 'R': {
        std::string got;
        for (int n = std::stoi(arg); n > 0; --n) got += io.GetKey(false, false);
        const char* outPath = std::getenv("MXPROBEOUT");
        std::ofstream out(outPath ? outPath : "MXPROBE.OUT", std::ios::binary);
        out << got;
        break;
      }
      default: break;
    }
  }
  return mx::LoopEnd::Quit;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const mx::DoorEnv env = mx::SystemDoorEnv();
  return mx::RunDoor(args, env, RunScript);
}
