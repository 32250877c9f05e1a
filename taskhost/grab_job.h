#pragma once
// The grab jobs: "grabwav" reads the CD track the source names ("Track05.cda") into the WAV target;
// "grabmp3" reads it into the worker's temporary file and encodes that to the MP3 target.

#include "taskhost/job.h"
#include "taskhost/job_steps.h"

namespace taskhost {

class GrabJob : public Job {
 public:
  GrabJob(JobSteps& steps, bool toMp3) : steps_(steps), toMp3_(toMp3) {}
  void start(Worker& worker) override;

 private:
  JobSteps& steps_;
  bool toMp3_;
};

}  // namespace taskhost
