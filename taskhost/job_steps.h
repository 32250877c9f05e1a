#pragma once
// The steps the decode, grab and encode jobs share: knowing whether a job is still the running one,
// following a controller while letting events run, and grabbing or encoding one file through the
// controllers.

#include <cstdint>
#include <functional>
#include <string>

namespace taskhost {

class Worker;
class Modules;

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

class JobSteps {
 public:
  explicit JobSteps(Modules& modules) : modules_(modules) {}

  // Every stop and every new job counts one; a job remembers the count it began under.
  void countStop() { ++stops_; }
  uint64_t run() const { return stops_; }
  // Whether the job begun under `run` is still the one running: its state alone cannot tell, since a new
  // job of the same kind takes the same state inside the old one's steps.
  bool stillRunning(Worker& worker, const std::string& command, uint64_t run) const;

  // Grabs a CD track into a WAV file, checking the reading when quality is 1; progress runs from `from`
  // to `to` per mille. False when no WAV came.
  bool grab(Worker& worker, const std::string& command, uint64_t run, const std::string& track,
            const std::string& target, int32_t quality, int32_t from, int32_t to);
  // Encodes a WAV file at kbits kbit/s with the encoder's high-quality setting when quality is 1.
  bool encode(Worker& worker, const std::string& command, uint64_t run, const std::string& source,
              const std::string& target, int32_t kbits, int32_t quality, int32_t from, int32_t to);

 private:
  // Lets events run and reports until done() holds or the job is no longer the running one.
  bool follow(Worker& worker, const std::string& command, uint64_t run, const std::function<bool()>& done,
              const std::function<int32_t()>& progress, int32_t from, int32_t to);

  Modules& modules_;
  uint64_t stops_ = 0;
};

}  // namespace taskhost
