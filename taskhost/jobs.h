#pragma once
// The executors behind the dispatcher: the decode job, and the grab and encode jobs that drive their
// controllers until the work is done or the job is stopped.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "taskhost/executors.h"
#include "taskhost/modules.h"

namespace taskhost {

// Error codes the status reports for jobs that end without their result; the conversion library's own
// codes are below 100.
enum JobError : int32_t {
  kErrorSourceMissing = 101,  // an encode's source never appeared
  kErrorNoTrack = 102,        // no reader, no readable disc, or a read the reader refused: nothing started
  kErrorGrabFailed = 103,     // the reader reported a failure
  kErrorNoResult = 104,       // the work ended but its target is missing (no encoder library, say)
  // Refusals and failures that leave the target as it was (nothing is deleted before its replacement exists):
  kErrorTargetIsSource = 105,    // the target names the source itself (other spelling, other case, a link)
  kErrorSourceUnreadable = 106,  // the encode's source is no plain file, cannot be read, or is no WAV it reads
  kErrorTargetUnwritable = 107,  // the target cannot be created: its folder is missing, or it is read-only
  kErrorDiskFull = 108,          // writing the target failed midway (the disk is full)
  kErrorUnsupportedFormat = 109, // the source has a channel count (or rate) the encoder does not take
};

class WorkerExecutors : public JobExecutors {
 public:
  // The executors need the worker, which needs them: attach once both exist.
  void attach(Worker& worker);

  void decode(Worker& worker) override;
  void start(const std::string& command, Worker& worker) override;
  void closeAll(Worker& worker) override;
  void unload(Worker& worker) override;

  Modules& modules() { return *modules_; }

 private:
  struct DecodeState {
    int32_t pairCount = 0;
    int32_t pairsDone = 0;
    int32_t fileProgress = 0;
    std::string currentTarget;
  };
  int32_t CountFiles(Worker& worker);
  void DecodeFile(Worker& worker, const std::string& source, const std::string& target, const std::string& jobName,
                  uint64_t run);
  // Whether the job begun when `run` stops had been counted is still the one running: its state alone
  // cannot tell, since a new job of the same kind takes the same state inside the old one's steps.
  bool stillRunning(Worker& worker, const std::string& command, uint64_t run) const;

  // Grabs a CD track into a WAV file; progress runs from `from` to `to` per mille. False when no WAV came.
  bool grab(Worker& worker, const std::string& command, uint64_t run, const std::string& track,
            const std::string& target, int32_t from, int32_t to);
  bool encode(Worker& worker, const std::string& command, uint64_t run, const std::string& source,
              const std::string& target, int32_t from, int32_t to);
  // Lets events run and reports until done() holds or the job is no longer the state.
  bool follow(Worker& worker, const std::string& command, uint64_t run, const std::function<bool()>& done,
              const std::function<int32_t()>& progress, int32_t from, int32_t to);

  std::unique_ptr<Modules> modules_;
  DecodeState decode_;
  uint64_t stops_ = 0;  // jobs stopped so far: every stop and every new job passes closeAll
};

}  // namespace taskhost
