#include "taskhost/decode_job.h"

#include "common/basic.h"
#include "common/text.h"
#include "platform/events.h"
#include "platform/files.h"
#include "taskhost/worker.h"

namespace taskhost {
namespace {

constexpr int kDecodeListLimit = 995;
constexpr char kDecode[] = "decode";

}  // namespace

int32_t DecodeJob::CountFiles(Worker& worker) {
  int32_t count = 0;
  while (count <= kDecodeListLimit && !worker.request().files[static_cast<size_t>(count)].empty()) ++count;
  worker.status().convertProgress = 0;
  pairsDone_ = 0;
  return count;
}

void DecodeJob::start(Worker& worker) {
  if (common::equalsNoCase(worker.status().state, kDecode)) return;
  worker.status().state = kDecode;
  const uint64_t run = steps_.run();
  int32_t n = CountFiles(worker);
  pairCount_ = common::roundToInt32(n / 2.0).value_or(0);
  worker.status().convertProgress = 0;
  for (int32_t i = 0; i < n; i += 2) {
    if (!steps_.stillRunning(worker, kDecode, run)) break;
    fileProgress_ = 0;
    DecodeFile(worker, worker.request().files[static_cast<size_t>(i)], worker.request().files[static_cast<size_t>(i + 1)],
               run);
    if (worker.ended()) return;
    pairsDone_ += 1;
  }
  worker.status().convertProgress = 1000;
}

void DecodeJob::DecodeFile(Worker& worker, const std::string& source, const std::string& target, uint64_t run) {
  worker.Log("decode2 " + source + " nach " + target);
  // A missing or empty source is skipped without a word; a pipe, a device or a folder goes on to the
  // conversion, which refuses it with its code without opening it.
  const bool missing = !platform::fileExists(source) && !platform::folderExists(source);
  const bool empty = platform::isRegularFile(source) && platform::fileLength(source).value_or(0) == 0;
  if (missing || empty || target.empty()) {
    fileProgress_ = 1000;
    return;
  }
  Channel& channel = worker.channel();
  if (platform::sameFile(source, target)) {
    channel.SoundSetError(kErrorTargetIsSource);
    fileProgress_ = 1000;
    return;
  }
  // The target is not deleted here: the conversion writes beside it and replaces it once complete.
  int32_t opened = channel.SoundPlay(source, target);
  if (opened == 2000) return worker.EndWorker();
  if (opened == 0) {
    fileProgress_ = 1000;
    return;
  }
  while (true) {
    platform::doEvents();
    worker.SendStatus();
    if (worker.ended()) return;
    if (!steps_.stillRunning(worker, kDecode, run)) {
      // Ending the conversion early removes its unfinished WAV; the target keeps what it held.
      channel.SoundSchritt(1000);
      fileProgress_ = 0;
      break;
    }
    for (int step = 0; step < 3; ++step) fileProgress_ = channel.SoundSchritt(0);
    if (pairCount_ > 0) {
      double p = pairsDone_ * 1000.0 / pairCount_ + static_cast<double>(fileProgress_) / pairCount_;
      if (auto rounded = common::roundToInt32(p); rounded && *rounded > worker.status().convertProgress)
        worker.status().convertProgress = *rounded;
    }
    if (fileProgress_ >= 1000) {
      channel.SoundSchritt(1000);
      fileProgress_ = 1000;
      break;
    }
  }
  platform::sleepMs(30);
}

}  // namespace taskhost
