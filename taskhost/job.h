#pragma once
// A job of the worker, one object per job name in the table of jobs (jobs.h): started when its name
// becomes the state, stopped when a stop or a new job arrives.

namespace taskhost {

class Worker;

class Job {
 public:
  virtual ~Job() = default;
  // Runs the job, or starts work that runs on the worker's timers.
  virtual void start(Worker& worker) = 0;
  // The job is being stopped; work it left running ends here.
  virtual void stop(Worker&) {}
};

}  // namespace taskhost
