#pragma once
// The burn jobs ("burnaudio", "burniso", "cdcopy"): fill the burn component's fields from the job record
// and click the matching start; the component then runs on the worker's timers. The job's progress is the
// component's, one bar from 0 to 1000 over preparation and writing, and its error code follows the
// component's status.

#include <memory>

#include "taskhost/brennvorstufe.h"
#include "taskhost/job.h"

namespace taskhost {

class BurnJob : public Job {
 public:
  enum class Kind { Audio, Data, Copy };
  // The burn jobs of a worker share its one burn component, made at the first burn job, so a worker
  // that never burns leaves no working folder.
  struct Component {
    std::unique_ptr<brennvorstufe> form;
  };
  BurnJob(Kind kind, std::shared_ptr<Component> component) : kind_(kind), component_(std::move(component)) {}

  void start(Worker& worker) override;
  // A stop or a new job cancels a burn that is under way.
  void stop(Worker& worker) override;
  brennvorstufe* component() { return component_->form.get(); }

 private:
  void load(Worker& worker);

  Kind kind_;
  std::shared_ptr<Component> component_;
};

}  // namespace taskhost
