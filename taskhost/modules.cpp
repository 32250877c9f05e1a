/*
 * Routes module messages to the grab or encode controller and installs a component by copying it
 * from the program folder into the system folder before loading its form. InitPaths finds both
 * folders once per process for InstallAndLoad.
 */
#include "taskhost/modules.h"

#include "common/basic.h"
#include "common/text.h"
#include "platform/events.h"
#include "platform/paths.h"
#include "taskhost/worker.h"

namespace taskhost {
namespace {

std::string withBackslash(std::string folder) {
  if (folder.empty() || folder.back() != '\\') folder += '\\';
  return folder;
}

}  // namespace

const SuitePaths& InitPaths() {
  static const SuitePaths paths = [] {
    SuitePaths found;
    // The system folder is cut to 200 characters, at its first NUL and of trailing blanks; if
    // nothing is left a fixed default is used, otherwise it is uppercased.
    std::string system(common::trimRightBlanks(common::cutAtNul(platform::systemFolder().substr(0, 200))));
    found.systemFolder = system.empty() ? "c:\\windows\\system\\" : common::upperCase(withBackslash(system));
    found.programFolder = withBackslash(platform::programFolder());
    return found;
  }();
  return paths;
}

// ---- routing

void Modules::ModuleCommand(const std::string& target, const std::string& command, const std::string& value,
                            const std::string& file, const std::string& number, const std::string& extra) {
  // Frame messages are logged only when the value's leading number divides by 3: "9" is logged,
  // "7" is not.
  bool quietFrame = common::equalsNoCase(command, "setframe") && common::leadingInt32(value) % 3 != 0;
  if (!quietFrame) worker_.Log("MKOM" + command + " " + value);
  if (common::equalsNoCase(target, "grab")) {
    grab.GrabControl(command, value, file, number, extra);
  } else if (common::equalsNoCase(target, "encode")) {
    encode.EncodeControl(command, value, file, number, extra);
  }
}

int Modules::InstallAndLoad(const std::string& fileName, const std::function<bool()>& load) {
  const SuitePaths& paths = InitPaths();
  worker_.channel().InstallRegFast(paths.programFolder + fileName, paths.systemFolder + fileName);
  // Three tries: after the fast install, after the full one, and once more after 100 ms; -1 only
  // if all three fail.
  if (load()) return 1;
  worker_.channel().InstallReg(paths.programFolder + fileName, paths.systemFolder + fileName);
  if (load()) return 1;
  platform::sleepMs(100);
  return load() ? 1 : -1;
}

}  // namespace taskhost
