#pragma once
// The audio burn job ("burnaudio"): fills the burn component's fields from the job record and clicks its
// start; the component then runs on the worker's timers. The job's progress is the component's, one bar
// from 0 to 1000 over preparation and writing, and its error code follows the component's status.

#include <memory>

#include "taskhost/brennvorstufe.h"
#include "taskhost/job.h"

namespace taskhost {

class BurnJob : public Job {
 public:
  void start(Worker& worker) override;
  // A stop or a new job cancels a burn that is under way.
  void stop(Worker& worker) override;
  brennvorstufe* component() { return component_.get(); }

 private:
  void load(Worker& worker);

  std::unique_ptr<brennvorstufe> component_;
};

}  // namespace taskhost
