#pragma once
// The table of jobs behind the dispatcher: one job object for each job name of the table of names
// (job_table.h); the three burn jobs share one burn component.

#include <map>
#include <memory>
#include <string>

#include "taskhost/burn_job.h"
#include "taskhost/executors.h"
#include "taskhost/job.h"
#include "taskhost/job_steps.h"
#include "taskhost/modules.h"

namespace taskhost {

class WorkerExecutors : public JobExecutors {
 public:
  // The jobs need the worker, which needs them: attach once both exist.
  void attach(Worker& worker);

  void decode(Worker& worker) override;
  void start(const std::string& command, Worker& worker) override;
  void closeAll(Worker& worker) override;
  void unload(Worker& worker) override;

  Modules& modules() { return *modules_; }
  BurnJob& burn() { return *burn_; }

 private:
  Job* job(const std::string& command);

  std::unique_ptr<Modules> modules_;
  std::unique_ptr<JobSteps> steps_;
  BurnJob* burn_ = nullptr;
  std::map<std::string, std::unique_ptr<Job>> jobs_;  // by job name as the table writes it
};

}  // namespace taskhost
