#include "taskhost/burn_job.h"

#include <algorithm>

#include "common/basic.h"

#include "taskhost/worker.h"

namespace taskhost {

// The component is made at the first burn job, so a worker that never burns leaves no working folder.
void BurnJob::load(Worker& worker) {
  if (component_) return;
  auto report = [this, &worker](int32_t) {
    worker.status().burnProgress = common::leadingInt32(component_->promille());
    // The status carries the conversion library's error code; a burn job reports its own through it.
    worker.channel().SoundSetError(component_->errorCode());
  };
  component_ = std::make_unique<brennvorstufe>(worker.channel(),
                                               brennvorstufe::Hooks{[&worker] { worker.SendStatus(); }, report});
}

void BurnJob::start(Worker& worker, Kind kind) {
  load(worker);
  const JobRequest& request = worker.request();
  brennvorstufe& burn = *component_;
  burn.lstfile = request.list;
  burn.speed = std::to_string(request.speed);
  burn.kopien = std::to_string(std::max(request.copies, 1));
  burn.test = request.simulation != 0;
  burn.onfly = request.onTheFly != 0;
  burn.cdtext = request.cdText != 0;
  burn.cdtitel = request.title;
  switch (kind) {
    case Kind::Audio:
      burn.audio_Click();
      break;
    case Kind::Data:
      burn.ISObrennen_Click();
      break;
    case Kind::Copy:
      burn.kopieren_Click();
      break;
  }
}

void BurnJob::stop() {
  if (component_ && component_->running()) component_->cancel_Click();
}

}  // namespace taskhost
