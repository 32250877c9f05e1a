#pragma once
// The router between the reader control's and the encoder's events and the grab and encode controllers,
// and the installation of the outside components the forms hold.

#include <functional>
#include <string>

#include "taskhost/encode_controller.h"
#include "taskhost/grab_controller.h"

namespace taskhost {

class Worker;

// Program and system folders, found once per process, each ending in "\".
struct SuitePaths {
  std::string programFolder;
  std::string systemFolder;
};
const SuitePaths& InitPaths();

class Modules {
 public:
  explicit Modules(Worker& worker) : worker_(worker), grab(worker, *this), encode(worker, *this) {}

  // Routes a message to the grab ("grab") or encode ("encode") controller; other targets do nothing.
  void ModuleCommand(const std::string& target, const std::string& command, const std::string& value = {},
                     const std::string& file = {}, const std::string& number = {}, const std::string& extra = {});
  // Makes the component present in the system folder and loads the form that holds it: 1 or -1.
  int InstallAndLoad(const std::string& fileName, const std::function<bool()>& load);

  Worker& worker() { return worker_; }

 private:
  Worker& worker_;

 public:
  GrabController grab;
  EncodeController encode;
};

}  // namespace taskhost
