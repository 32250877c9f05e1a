#include "taskhost/grab_job.h"

#include "platform/files.h"
#include "taskhost/worker.h"

namespace taskhost {

void GrabJob::start(Worker& worker) {
  const JobRequest& request = worker.request();
  worker.status().convertProgress = 0;
  const std::string command = toMp3_ ? "grabmp3" : "grabwav";
  const std::string source = request.files[0], target = request.files[1];
  const uint64_t run = steps_.run();
  if (!toMp3_) {
    steps_.grab(worker, command, run, source, target, request.quality, 0, 1000);
  } else {
    // The track goes into the worker's temporary file, which every stop deletes, and is encoded from there.
    const std::string wav = worker.tempFile();
    if (steps_.grab(worker, command, run, source, wav, request.quality, 0, 500))
      steps_.encode(worker, command, run, wav, target, request.speed == 0 ? 128 : request.speed, request.quality, 500,
                    1000);
    platform::deleteFile(wav);
  }
  worker.status().convertProgress = 1000;
}

}  // namespace taskhost
