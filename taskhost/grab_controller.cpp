#include "taskhost/grab_controller.h"

#include <algorithm>

#include "common/basic.h"
#include "common/text.h"
#include "platform/events.h"
#include "platform/files.h"
#include "taskhost/modules.h"
#include "taskhost/worker.h"

namespace taskhost {
namespace {

constexpr int64_t kGrabDeleteRetryMs = 2600;
constexpr int64_t kGrabRetryPauseMs = 10;  // retries pause briefly instead of spinning

// Deletes a file that a stopped component may still hold, for at most limitMs.
void deleteWithRetries(const std::string& path, int64_t pauseMs, int64_t limitMs) {
  uint32_t start = platform::tickCount();
  do {
    platform::sleepMs(pauseMs);
    platform::setAttributes(path, platform::kAttrNormal);
    platform::deleteFile(path);
  } while (platform::fileExists(path) && platform::tickCount() - start <= limitMs);
}

}  // namespace

void CdReaderForm::onEvent(void* context, int32_t event, int32_t value, const char*) {
  Modules& modules = static_cast<CdReaderForm*>(context)->modules_;
  if (event == kAcdActPosition) modules.ModuleCommand("grab", "setframe", std::to_string(value));
  if (event == kAcdFailure) {
    modules.grab.noteFailure(value);
    modules.ModuleCommand("grab", "fehler");
  }
  if (event == kAcdReadComplete) modules.ModuleCommand("grab", "fertig");
}

// ---- grabbing

void GrabController::GrabControl(const std::string& command, const std::string& value, const std::string& file,
                                 const std::string& number, const std::string&) {
  if (common::equalsNoCase(command, "init")) {
    init();
  } else if (common::equalsNoCase(command, "start")) {
    start(file, common::leadingInt32(number), common::leadingInt32(value));
  } else if (common::equalsNoCase(command, "setframe")) {
    if (auto position = common::roundToInt32(common::leadingNumber(value))) grabProgress_ = std::min(*position, 999);
  } else if (common::equalsNoCase(command, "fertig") || common::equalsNoCase(command, "fehler")) {
    failed_ = common::equalsNoCase(command, "fehler");
    grabTarget_.clear();
    CloseGrab();
    grabProgress_ = 1000;
  } else if (common::equalsNoCase(command, "close") || common::equalsNoCase(command, "stop")) {
    CloseGrab();
  }
}

void GrabController::init() {
  LoadCdForm();
  worker_.Log("ggg init");
}

void GrabController::start(const std::string& target, int32_t track, int32_t quality) {
  readingStarted_ = false;
  failed_ = false;
  failureCode_ = 0;
  LoadCdForm();
  CloseGrab();
  // The reader replaces the file once it has the disc, the track and a target that is not the disc
  // itself; until then the file stays as it is, so a read that cannot begin loses nothing. Clearing the
  // attributes lets it replace a read-only file.
  if (platform::fileExists(target)) platform::setAttributes(target, platform::kAttrNormal);
  worker_.Log("Init = " + std::to_string(form_.invoke(kAcdInitialise)));
  chooseDevice(track);
  form_.invoke(kAcdTrackValue, track);
  int32_t tracks = static_cast<int16_t>(form_.invoke(kAcdTrackCount));
  worker_.Log("CopyMode1 = " + std::to_string(form_.invoke(kAcdCopyMode, quality == 0 ? 1 : 2)));
  if (tracks >= 1 && tracks <= 101)
    readingStarted_ = form_.invoke(kAcdStartReading, track, std::string(common::trimBlanks(target))) == 0;
  // Only a file a reading writes is the grab's to remove; a close after a start that read nothing
  // must not delete what was there.
  grabTarget_ = readingStarted_ ? target : std::string();
}

// Device 1 unless the track is only on another one: up to three devices are compared by their track
// counts and the value of their first track.
int32_t GrabController::chooseDevice(int32_t track) {
  auto trackCount = [&] { return static_cast<int16_t>(form_.invoke(kAcdTrackCount)); };
  auto deviceCount = [&] { return static_cast<int16_t>(form_.invoke(kAcdDeviceCount)); };
  int32_t t1 = 0, t2 = 0, f1 = 0, f2 = 0;
  if (deviceCount() > 1) {
    form_.invoke(kAcdSelectDevice, 2);
    t2 = trackCount();
    if (t2 > 0) f2 = form_.invoke(kAcdTrackValue, 1);
  }
  form_.invoke(kAcdSelectDevice, 1);
  worker_.Log("trackanz1 = " + std::to_string(trackCount()));
  t1 = trackCount();
  if (t1 > 0) f1 = form_.invoke(kAcdTrackValue, 1);
  if (!(track > t1 || t2 > t1 || (f2 > 0 && f2 < f1))) return 1;
  if (deviceCount() <= 1) return 1;
  form_.invoke(kAcdSelectDevice, 2);
  worker_.Log("trackanz2 = " + std::to_string(trackCount()));
  if (!(track > trackCount() && deviceCount() > 2)) return 2;
  form_.invoke(kAcdSelectDevice, 3);
  if (track <= trackCount()) return 3;
  form_.invoke(kAcdSelectDevice, 1);
  return 1;
}

void GrabController::CloseGrab() {
  if (!grabTarget_.empty()) {
    platform::deleteFile(grabTarget_);  // the control may still hold it; the retries below remove it
    platform::sleepMs(10);
    form_.invoke(kAcdStopReading);
    platform::sleepMs(10);
    if (platform::fileExists(grabTarget_)) {
      platform::sleepMs(100);
      deleteWithRetries(grabTarget_, kGrabRetryPauseMs, kGrabDeleteRetryMs);
    }
  }
  grabProgress_ = 0;
  grabTarget_.clear();
}

void GrabController::LoadCdForm() {
  if (cdFormState_ != 1) cdFormState_ = modules_.InstallAndLoad("acd.ocx", [this] { return form_.load(); });
}

void GrabController::unloadForm() {
  form_.unload();
  cdFormState_ = 0;
}

}  // namespace taskhost
