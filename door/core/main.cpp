// mosslynx: the archive-viewer door. The BBS starts it for one caller with
// the path of the file to look into.
#include <string>
#include <vector>

#include "door/core/door_env.h"
#include "door/core/start_up.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const mx::DoorEnv env = mx::SystemDoorEnv();
  return mx::RunDoor(args, env);
}
