#pragma once
// The decode job ("decode"): converts the pairs "file000"/"file001", "file002"/"file003" ... one after
// the other through the conversion library. The dispatcher calls it on every pass while the command is
// "decode"; it runs once per job.

#include <cstdint>
#include <string>

#include "taskhost/job.h"
#include "taskhost/job_steps.h"

namespace taskhost {

class DecodeJob : public Job {
 public:
  explicit DecodeJob(JobSteps& steps) : steps_(steps) {}
  void start(Worker& worker) override;

 private:
  int32_t CountFiles(Worker& worker);
  void DecodeFile(Worker& worker, const std::string& source, const std::string& target, uint64_t run);

  JobSteps& steps_;
  int32_t pairCount_ = 0;
  int32_t pairsDone_ = 0;
  int32_t fileProgress_ = 0;
};

}  // namespace taskhost
