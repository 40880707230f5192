#pragma once
// A door home directory of the test's own: the program, the default prompt
// store and a first-run configuration, so each test's door reads its files
// from a place no other test touches.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "shared/door_config.h"
#include "support/caller_harness.h"

namespace mx::test {

class DoorHome {
 public:
  explicit DoorHome(const std::filesystem::path& program) {
    namespace fs = std::filesystem;
    program_ = dir_.path() / program.filename();
    fs::copy_file(program, program_);
    fs::copy_file(fs::path(MX_HOME_DIR) / "MXTEXT.DAT", dir_.path() / "MXTEXT.DAT");
    DoorConfig config;
    setDefaultConfig(config, ConfigPlace{dir_.path().string(), dir_.path().string(), ""});
    EXPECT_TRUE(saveConfig(config, dir_.path().string()));
  }
  const std::filesystem::path& program() const { return program_; }
  std::filesystem::path operator/(const std::string& name) const { return dir_ / name; }

 private:
  NodeDir dir_;  // a scratch directory, removed afterwards
  std::filesystem::path program_;
};

// door_probe on a node with DOOR.SYS and an empty archive, running `script`
// (see tests/programs/door_probe.cpp); `adjust` changes the session's
// options before it starts (the caller's terminal, the environment).
struct Probe {
  explicit Probe(const std::string& script, DoorSys sys = {},
                 const std::function<void(DoorOptions&)>& adjust = {}) {
    node.Write("DOOR.SYS", sys.Text(node));
    node.Write("PROBE.TXT", script);
    DoorOptions o;
    o.program = home.program();
    node.Write("FILE.ZIP", "PK\x05\x06" + std::string(18, '\0'));
    o.args = {"FILE.ZIP"};
    o.workingDirectory = node.path();
    o.env = {{"MXPROBE", (node / "PROBE.TXT").string()}, {"MXPROBEOUT", (node / "PROBE.OUT").string()}};
    if (adjust) adjust(o);
    session = std::make_unique<DoorSession>(o);
  }
  DoorHome home{MX_PROBE_PROGRAM};
  NodeDir node;
  std::unique_ptr<DoorSession> session;
};

}  // namespace mx::test
