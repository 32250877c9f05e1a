/*
 * Runs the grab and encode steps of the conversion jobs. Each step starts a controller, then
 * follow polls it while events run, maps its per-mille progress into the job's range, and quits
 * once the job is no longer the running one. A job is known by its state together with the stop
 * count taken when it began, so a stop or a new job of the same kind ends the old job's loop.
 */
#include "taskhost/job_steps.h"

#include <algorithm>

#include "common/basic.h"
#include "common/text.h"
#include "outside/acd/acd.h"
#include "outside/qmxmp3enc/qmxmp3enc.h"
#include "platform/events.h"
#include "platform/files.h"
#include "taskhost/modules.h"
#include "taskhost/worker.h"

namespace taskhost {
namespace {

constexpr int64_t kFollowPauseMs = 20;

// Raises the job's progress, never lowering it, and keeps 1000 for the end of the job.
void raiseProgress(Worker& worker, int32_t progress) {
  int32_t& current = worker.status().convertProgress;
  // Progress of 1000 is held to 999, so only the job itself marks the end, and a lower value never
  // replaces a higher one.
  current = std::max(current, std::min(progress, 999));
}

// The job's code for what the encoder library reports; 0 when it reports nothing.
int32_t encodeFailure(int32_t encoderError) {
  switch (encoderError) {
    case kMp3encSourceUnreadable: return kErrorSourceUnreadable;
    case kMp3encUnsupportedFormat: return kErrorUnsupportedFormat;
    case kMp3encTargetUnwritable: return kErrorTargetUnwritable;
    case kMp3encWriteFailed: return kErrorDiskFull;
    case kMp3encTargetIsSource: return kErrorTargetIsSource;
    default: return 0;
  }
}

}  // namespace

bool JobSteps::stillRunning(Worker& worker, const std::string& command, uint64_t run) const {
  // The state is compared without case, and the stop count differs once countStop has run after
  // this job began.
  return common::equalsNoCase(worker.status().state, command) && stops_ == run && !worker.ended();
}

bool JobSteps::follow(Worker& worker, const std::string& command, uint64_t run, const std::function<bool()>& done,
                      const std::function<int32_t()>& progress, int32_t from, int32_t to) {
  while (stillRunning(worker, command, run)) {
    platform::doEvents();
    worker.SendStatus();
    // Events run by doEvents may have stopped the job, so it is checked again before progress is
    // written.
    if (!stillRunning(worker, command, run)) break;
    int32_t share = std::clamp(progress(), 0, 1000);
    // From 500 to 1000 with a share of 400, the progress is 500 + 500 * 400 / 1000 = 700.
    raiseProgress(worker, from + (to - from) * share / 1000);
    if (done()) return true;
    platform::sleepMs(kFollowPauseMs);
  }
  return false;
}

bool JobSteps::grab(Worker& worker, const std::string& command, uint64_t run, const std::string& track,
                    const std::string& target, int32_t quality, int32_t from, int32_t to) {
  GrabController& grabber = modules_.grab;
  std::string_view name = track;
  // Only the last six characters are read, and a name of six characters or fewer is read whole.
  int32_t number = common::leadingInt32(name.substr(name.size() > 6 ? name.size() - 6 : 0));  // Track05.cda: 5
  grabber.init();
  grabber.start(target, number, quality);
  if (!grabber.readingStarted()) {
    grabber.CloseGrab();
    worker.channel().SoundSetError(kErrorNoTrack);
    return false;
  }
  bool finished = follow(
      worker, command, run, [&] { return grabber.grabProgress() == 1000; }, [&] { return grabber.grabProgress(); },
      from, to);
  if (!finished) return false;  // stopped: the close that came with the stop removed the partial file
  if (grabber.failed())
    worker.channel().SoundSetError(grabber.failureCode() == kAcdTargetIsSource ? kErrorTargetIsSource : kErrorGrabFailed);
  return !grabber.failed() && platform::fileExists(target);
}

bool JobSteps::encode(Worker& worker, const std::string& command, uint64_t run, const std::string& source,
                      const std::string& target, int32_t kbits, int32_t quality, int32_t from, int32_t to) {
  EncodeController& encoder = modules_.encode;
  encoder.LoadEncodeForm();
  encoder.start(source, target, kbits, quality);
  // Progress already at 1000 right after start means the encoder did not begin: its refusal code
  // is reported, or kErrorSourceMissing when it gave none.
  if (encoder.encodeProgress() == 1000) {
    worker.channel().SoundSetError(encoder.refusal() != 0 ? encoder.refusal() : kErrorSourceMissing);
    return false;
  }
  bool finished = follow(
      worker, command, run, [&] { return encoder.encodeProgress() == 1000; },
      [&] { return encoder.form().GetProgress(); }, from, to);
  if (!finished) return false;
  // A target that was there before stays when the encode fails, so only the encoder can tell a failure.
  if (int32_t failure = encodeFailure(encoder.form().GetError())) {
    worker.channel().SoundSetError(failure);
    return false;
  }
  if (!platform::fileExists(target)) {
    worker.channel().SoundSetError(kErrorNoResult);
    return false;
  }
  return true;
}

}  // namespace taskhost
