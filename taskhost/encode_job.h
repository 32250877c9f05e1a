#pragma once
// The encode job ("encode"): encodes the WAV source into the MP3 target at "speed" kbit/s (128 when 0),
// with the encoder's high-quality setting when "quality" is 1.

#include "taskhost/job.h"
#include "taskhost/job_steps.h"

namespace taskhost {

class EncodeJob : public Job {
 public:
  explicit EncodeJob(JobSteps& steps) : steps_(steps) {}
  void start(Worker& worker) override;

 private:
  JobSteps& steps_;
};

}  // namespace taskhost
