/*
 * Builds one job object per job name once the worker exists, finds jobs through the name table,
 * and passes stops and unloads to every job and controller.
 */
#include "taskhost/jobs.h"

#include "taskhost/decode_job.h"
#include "taskhost/encode_job.h"
#include "taskhost/grab_job.h"
#include "taskhost/messages/job_table.h"
#include "taskhost/worker.h"

namespace taskhost {

void WorkerExecutors::attach(Worker& worker) {
  // Modules come first, then the steps that use them, then the jobs that hold the steps.
  modules_ = std::make_unique<Modules>(worker);
  steps_ = std::make_unique<JobSteps>(*modules_);
  jobs_["decode"] = std::make_unique<DecodeJob>(*steps_);
  jobs_["encode"] = std::make_unique<EncodeJob>(*steps_);
  jobs_["grabwav"] = std::make_unique<GrabJob>(*steps_, false);
  jobs_["grabmp3"] = std::make_unique<GrabJob>(*steps_, true);
  auto component = std::make_shared<BurnJob::Component>();
  auto burn = std::make_unique<BurnJob>(BurnJob::Kind::Audio, component);
  // The audio burn job's pointer is kept before its ownership moves into the map.
  burn_ = burn.get();
  jobs_["burnaudio"] = std::move(burn);
  jobs_["burniso"] = std::make_unique<BurnJob>(BurnJob::Kind::Data, component);
  jobs_["cdcopy"] = std::make_unique<BurnJob>(BurnJob::Kind::Copy, component);
}

Job* WorkerExecutors::job(const std::string& command) {
  const JobName* name = findJob(command);
  if (name == nullptr) return nullptr;
  // The table's own spelling is the map key, so a command written in any case finds its job.
  auto found = jobs_.find(std::string(name->name));
  return found != jobs_.end() ? found->second.get() : nullptr;
}

void WorkerExecutors::decode(Worker& worker) {
  if (Job* decoding = job("decode")) decoding->start(worker);
}

void WorkerExecutors::start(const std::string& command, Worker& worker) {
  worker.status().burnProgress = 0;
  if (Job* started = job(command)) started->start(worker);
}

void WorkerExecutors::closeAll(Worker& worker) {
  if (!steps_) return;
  // Counting the stop first makes every running follow loop end at its next check.
  steps_->countStop();
  modules_->encode.CloseEncode();
  modules_->grab.CloseGrab();
  for (auto& [name, each] : jobs_) each->stop(worker);
}

void WorkerExecutors::unload(Worker&) {
  if (!modules_) return;
  modules_->encode.unloadForm();
  modules_->grab.unloadForm();
}

}  // namespace taskhost
