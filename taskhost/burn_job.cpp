#include "taskhost/burn_job.h"

#include <algorithm>

#include "common/basic.h"

#include "taskhost/worker.h"

namespace taskhost {

void BurnJob::load(Worker& worker) {
  if (component_->form) return;
  auto progress = [component = component_.get(), &worker](int32_t) {
    worker.status().burnProgress = common::leadingInt32(component->form->promille());
    // The status carries the conversion library's error code; a burn job reports its own through it.
    worker.channel().SoundSetError(component->form->errorCode());
    // The end of the job is reported as soon as the component is through with it.
    if (worker.status().burnProgress >= 1000) platform::raise(kStatusDueSignal);
  };
  component_->form = std::make_unique<brennvorstufe>(
      worker.channel(), brennvorstufe::Hooks{[&worker] { worker.SendStatus(); }, progress, [&worker] { worker.ReportStatus(); }});
}

void BurnJob::start(Worker& worker) {
  load(worker);
  const JobRequest& request = worker.request();
  brennvorstufe& burn = *component_->form;
  burn.lstfile = request.list;
  burn.speed = std::to_string(request.speed);
  burn.kopien = std::to_string(std::max(request.copies, 1));
  burn.test = request.simulation != 0;
  burn.onfly = request.onTheFly != 0;
  burn.cdtext = request.cdText != 0;
  burn.cdtitel = request.title;
  switch (kind_) {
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

void BurnJob::stop(Worker&) {
  if (component_->form && component_->form->running()) component_->form->cancel_Click();
}

}  // namespace taskhost
