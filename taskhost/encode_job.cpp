/*
 * Encodes files[0] into files[1] through the job steps at the requested rate, or 128 when it is 0,
 * then sets conversion progress to 1000.
 */
#include "taskhost/encode_job.h"

#include "taskhost/worker.h"

namespace taskhost {

void EncodeJob::start(Worker& worker) {
  const JobRequest& request = worker.request();
  worker.status().convertProgress = 0;
  steps_.encode(worker, "encode", steps_.run(), request.files[0], request.files[1],
                request.speed == 0 ? 128 : request.speed, request.quality, 0, 1000);
  worker.status().convertProgress = 1000;
}

}  // namespace taskhost
