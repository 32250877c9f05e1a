#pragma once
// The burn jobs ("burnaudio", "burniso", "cdcopy"): fill the burn component's fields from the job record
// and click the matching start; the component then runs on the worker's timers. The job's progress is the component's, one bar
// from 0 to 1000 over preparation and writing, and its error code follows the component's status.

#include <memory>

#include "taskhost/brennvorstufe.h"

namespace taskhost {

class Worker;

class BurnJob {
 public:
  enum class Kind { Audio, Data, Copy };
  void start(Worker& worker, Kind kind);
  // A stop or a new job cancels a burn that is under way.
  void stop();
  brennvorstufe* component() { return component_.get(); }

 private:
  void load(Worker& worker);

  std::unique_ptr<brennvorstufe> component_;
};

}  // namespace taskhost
